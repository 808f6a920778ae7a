// The terminal on POSIX: typed-ahead input.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform_calls.h"
#include "posix.h"

namespace rtsup::detail::os {

bool terminal_shows_cp866() {
  // A terminal shows the set of its locale.
  return false;
}

int discard_input(int fd) {
  // A background job leaves the terminal's input alone: what is there was
  // typed for the job in the foreground (and the call would stop this one).
  const pid_t foreground = ::tcgetpgrp(fd);
  if (foreground >= 0 && foreground != ::getpgrp()) return 0;
  return ::tcflush(fd, TCIFLUSH) < 0 ? posix::failure(errno) : 0;
}

}  // namespace rtsup::detail::os
