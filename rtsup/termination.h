// Termination: the exit routines and the end of the process. Every layer may
// register a routine or end the program here; this file knows none of them.
#pragma once

#include <cstddef>

namespace rtsup::detail {

inline constexpr std::size_t kExitRoutines = 32;

// Empties the table and forgets an earlier termination: a fresh run.
void start_termination();

// Appends a routine to run at termination, last registered first. Returns
// false when the table is full.
//
// A failure reported while a routine runs ends up in `terminate` again, which
// enters the same routine again: a routine records what it has finished
// before each step that may fail, so that it then resumes after that step.
bool add_exit_routine(void (*routine)());

// Runs the exit routines and ends the process with `status`. A failure raised
// while the routines run lands here again: it is not repeated, the remaining
// routines carry on, and the first failure's status is kept.
[[noreturn]] void terminate(int status);
// Runs the exit routines as `terminate` does, then ends the process by the
// host's `event` as its default action does, so that the parent sees the
// death by it. A failure reported while the routines run (or before, when
// this comes during termination) keeps its status instead.
[[noreturn]] void terminate_by_event(int event);
// Ends the process at once, without the exit routines.
[[noreturn]] void terminate_now(int status);

}  // namespace rtsup::detail
