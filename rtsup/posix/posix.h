// What the POSIX family's files share, and the families built on POSIX
// calls (emscripten/) with them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "platform.h"

namespace rtsup::detail::posix {

// The layer's failure for a failed call's errno: its negative, with the
// names the layer does not use mapped onto those it does.
inline int failure(int error) {
  // A quota exceeded is a full disk for this user, and a file grown to the
  // process's size limit (or the file system's) is full for this process:
  // nothing more can be written.
  if (error == EDQUOT || error == EFBIG) error = ENOSPC;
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

// What a file's status says it is, as the layer tells files apart.
inline FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          S_ISREG(st.st_mode)    ? FileType::regular
          : S_ISFIFO(st.st_mode) ? FileType::fifo
                                 : FileType::other};
}

}  // namespace rtsup::detail::posix
