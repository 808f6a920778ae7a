// The console on Windows: its character set, and typed-ahead input.
#include "platform_calls.h"
#include "win32.h"

namespace rtsup::detail::os {

const char* locale_codeset() {
  // The console shows code page 866 characters whatever its own code page,
  // so the layer writes it the bytes as they are.
  return "CP866";
}

int discard_input(int fd) {
  // Only a console holds typed-ahead lines.
  const HANDLE h = win32::console_of(fd);
  if (!h) return 0;
  return FlushConsoleInputBuffer(h) ? 0 : win32::last_failure();
}

}  // namespace rtsup::detail::os
