// What the POSIX family's files share, and the families built on POSIX
// calls (emscripten/) with them.
#pragma once

#include <fcntl.h>

#include <cerrno>

#include "platform.h"

namespace rtsup::detail::posix {

// The layer's failure for a failed call's errno: its negative, with the
// names the layer does not use mapped onto those it does.
inline int failure(int error) {
  // A quota exceeded is a full disk for this user: nothing more can be written.
  if (error == EDQUOT) error = ENOSPC;
  return -error;
}

// The flags of open(2) for a mode. No byte translation exists on POSIX. A
// terminal named as a unit's file must not become the program's
// controlling terminal.
inline int open_flags(OpenMode mode) {
  const int flags = O_CLOEXEC | O_NOCTTY;
  switch (mode) {
    case OpenMode::existing:
      return flags | O_RDWR;
    case OpenMode::create_exclusive:
      return flags | O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::write_only:
      return flags | O_WRONLY;
    case OpenMode::read_only:
      return flags | O_RDONLY;
  }
  return flags | O_RDONLY;
}

}  // namespace rtsup::detail::posix
