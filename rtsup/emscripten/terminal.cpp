// The terminal on WebAssembly: typed-ahead input.
#include "platform_calls.h"

namespace rtsup::detail::os {

// Node offers no way to drop what a terminal holds typed ahead, and the
// page's typed lines end with the run.
int discard_input(int) {
  return 0;
}

}  // namespace rtsup::detail::os
