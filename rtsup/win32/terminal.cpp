// The console on Windows: the characters it shows, and typed-ahead input.
#include "platform_calls.h"
#include "win32.h"

namespace rtsup::detail::os {

bool terminal_shows_cp866() {
  // The console's writes go out as code page 866 characters whatever its
  // own code page (files.cpp), so the layer writes it the bytes as they are.
  return true;
}

int discard_input(int fd) {
  // Only a console holds typed-ahead lines.
  const HANDLE h = win32::console_of(fd);
  if (!h) return 0;
  return FlushConsoleInputBuffer(h) ? 0 : win32::last_failure();
}

}  // namespace rtsup::detail::os
