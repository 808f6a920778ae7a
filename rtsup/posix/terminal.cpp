// The terminal on POSIX: the locale's character set, and typed-ahead input.
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform_calls.h"
#include "posix.h"

namespace rtsup::detail::os {

const char* locale_codeset() {
  // The locale is taken up only to be asked its character set; the layer
  // itself then goes on in the C locale, so no byte it makes depends on it.
  static char name[64];
  name[0] = '\0';
  if (std::setlocale(LC_CTYPE, "")) {
    std::strncat(name, ::nl_langinfo(CODESET), sizeof name - 1);
    std::setlocale(LC_CTYPE, "C");
  }
  return name;
}

int discard_input(int fd) {
  // A background job leaves the terminal's input alone: what is there was
  // typed for the job in the foreground (and the call would stop this one).
  const pid_t foreground = ::tcgetpgrp(fd);
  if (foreground >= 0 && foreground != ::getpgrp()) return 0;
  return ::tcflush(fd, TCIFLUSH) < 0 ? posix::failure(errno) : 0;
}

}  // namespace rtsup::detail::os
