// The terminal on WebAssembly: the set it shows, and typed-ahead input.
#include "platform_calls.h"

namespace rtsup::detail::os {

bool terminal_shows_cp866() {
  // Node's terminal and the page's show the set the locale names.
  return false;
}

// Node offers no way to drop what a terminal holds typed ahead, and the
// page's typed lines end with the run.
int discard_input(int) {
  return 0;
}

}  // namespace rtsup::detail::os
