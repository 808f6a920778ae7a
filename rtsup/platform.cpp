// Platform helpers that do not depend on which table is in force.
#include "platform.h"

#include <cerrno>

namespace rtsup::detail {

bool write_fully(int fd, const char* p, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const long r = platform.write(fd, p + done, n - done);
    if (r > 0) {
      done += static_cast<std::size_t>(r);
    } else if (r != -EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace rtsup::detail
