// Platform helpers that do not depend on which table is in force.
#include "platform.h"

#include <cerrno>

namespace rtsup::detail {

bool write_counted(int fd, const char* p, std::size_t n, std::size_t& done, long& error) {
  done = 0;
  while (done < n) {
    const long r = platform.write(fd, p + done, n - done);
    if (r > 0) {
      done += static_cast<std::size_t>(r);
    } else if (r != -EINTR) {
      // A result of 0 also lands here, so a descriptor that takes nothing cannot keep the loop
      // spinning.
      error = r;
      return false;
    }
  }
  // `error` is left untouched on this path, also when `n` is 0 and nothing is written.
  return true;
}

bool write_fully(int fd, const char* p, std::size_t n) {
  std::size_t done = 0;
  long error = 0;
  return write_counted(fd, p, n, done, error);
}

void end_by_signal(int signal) {
  constexpr int kSignalStatusBase = 128;
  // Must precede the raise, which would otherwise run an installed handler or be ignored.
  platform.set_signal(signal, SignalAction::default_action, nullptr);
  platform.raise_signal(signal);
  // Reached when the raise returns, as with a blocked signal; signal 2 gives status 130.
  platform.exit(kSignalStatusBase + signal);
}

}  // namespace rtsup::detail
