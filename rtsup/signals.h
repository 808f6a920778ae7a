// The events that end the program from outside, and the arithmetic's traps.
// An ending event (Ctrl-C, a request to terminate, the terminal hung up,
// quit, a SIGFPE that another process sends) writes what is buffered for the
// disk-file units and then ends the program by that same event, without the
// exit routines. A trap of the program's own arithmetic is its diagnostic.
// (A broken pipe is ignored from the start, so that the write that meets it
// fails; the unit layer says what that failure is.)
#pragma once

namespace rtsup::detail {

// Start-up, once the unit layer is there. An event that the program was
// started with ignored stays ignored, as a program run in the background
// expects.
void start_signals();

}  // namespace rtsup::detail
