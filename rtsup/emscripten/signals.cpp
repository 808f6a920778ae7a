// Signals and traps on WebAssembly: there are none to catch. No signal
// reaches a program here (node ends it on Ctrl-C by its own default), a write
// to a pipe without a reader fails with EPIPE, and the extended arithmetic is
// the software type's, which raises its exceptions itself. An integer
// division by zero is a trap of the WebAssembly machine, which ends the
// module; the programs divide no integers.
#include <unistd.h>

#include "platform_calls.h"

namespace rtsup::detail::os {

void ignore_broken_pipes() {}

void catch_traps(TrapHandler) {}

void catch_endings(EndingHandler) {}

void restore_endings() {}

void end_by_event(int event) {
  constexpr int kEventStatusBase = 128;  // the status a shell shows for a death by a signal
  ::_exit(kEventStatusBase + event);
}

}  // namespace rtsup::detail::os
