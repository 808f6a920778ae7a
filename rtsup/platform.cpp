// The write loops over whichever platform table is in force.
#include "platform.h"

namespace rtsup::detail {

bool write_counted(int fd, const char* p, std::size_t n, std::size_t& done, long& error) {
  done = 0;
  while (done < n) {
    const long r = retry_interrupted([&] { return platform.write(fd, p + done, n - done); });
    if (r <= 0) {
      error = r;
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool write_fully(int fd, const char* p, std::size_t n) {
  std::size_t done = 0;
  long error = 0;
  return write_counted(fd, p, n, done, error);
}

}  // namespace rtsup::detail
