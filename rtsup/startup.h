// Start-up and termination: the program frame around the main routine.
#pragma once

#include <cstddef>

#include "platform.h"

namespace rtsup::detail {

inline constexpr std::size_t kExitRoutines = 32;

// Appends a routine to run at termination, last registered first.
// Returns false when the table is full.
bool add_exit_routine(void (*routine)());

// Runs the exit routines and ends the process with `status`. A failure raised
// while the routines run lands here again: it is not repeated, the remaining
// routines carry on, and the first failure's status is kept.
[[noreturn]] void terminate(int status);
// Ends the process at once, without the exit routines.
[[noreturn]] void terminate_now(int status);

// The state of the process that start-up records.
struct ProcessState {
  bool is_device[kInheritedHandles];  // each inherited handle, asked once at start-up
  bool handle_open[kInheritedHandles];
  bool no87;           // NO87 is in the environment: floating point emulated
  int argument_count;  // program arguments after the program name
  char** arguments;
};
extern ProcessState process;

// Runs every start-up step up to the main routine. Tests call it to get a
// fresh layer over a fake platform.
void start_up(int argc, char** argv);

// Splits a raw command tail (ending at CR, a zero byte or `length`) into
// arguments by the quoting and backslash rules of the command line. Writes the
// argument bytes, each followed by a zero byte, into `out`, which needs
// `length + 1` bytes at most; returns the number of arguments.
std::size_t split_command_tail(const char* tail, std::size_t length, char* out);

}  // namespace rtsup::detail
