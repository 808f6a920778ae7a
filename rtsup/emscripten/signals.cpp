// Signals and traps on WebAssembly: there are none to catch. No signal
// reaches a program here (node ends it on Ctrl-C by its own default), and
// the extended arithmetic is the software type's, which raises its
// exceptions itself. An integer division by zero is a trap of the
// WebAssembly machine, which ends the module; the programs divide no
// integers.
#include <signal.h>
#include <unistd.h>

#include "platform_calls.h"

namespace rtsup::detail::os {

// A write to a pipe without a reader fails with EPIPE (node ignores the
// signal). The console's broken pipe then ends the program as on POSIX,
// quietly and with the status a shell shows for SIGPIPE. Whether the program
// was started with the signal ignored cannot be learnt from node.
int ignore_broken_pipes() {
  return SIGPIPE;
}

// No size limit ends a process here: a write past what the file system
// takes fails.
void ignore_file_size_limit() {}

void catch_traps(TrapHandler) {}

void catch_endings(EndingHandler) {}

void restore_endings() {}

void end_by_event(int event) {
  constexpr int kEventStatusBase = 128;  // the status a shell shows for a death by a signal
  ::_exit(kEventStatusBase + event);
}

}  // namespace rtsup::detail::os
