// The signals of the program's environment. A broken pipe is ignored, so that
// the write that meets it fails and is reported as any refused write.
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, and a SIGFPE that another process sends,
// write what is buffered for the disk-file units and then end the program by
// that same signal, without the exit routines. A SIGFPE raised by the
// program's own arithmetic is its diagnostic.
#pragma once

namespace rtsup::detail {

// Start-up, once the unit layer is there: the actions of those signals. A
// signal that the program was started with ignored stays ignored, as a
// program run in the background expects.
void start_signals();

// SIGPIPE ignored, from the program's first write on. Returns true when it
// was ignored already.
bool ignore_broken_pipes();

}  // namespace rtsup::detail
