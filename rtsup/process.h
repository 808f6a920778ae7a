// What start-up learned of the process: the class of each inherited handle,
// NO87 and the program arguments. Filled once by start-up, read by the layers.
#pragma once

#include "platform.h"

namespace rtsup::detail {

struct ProcessState {
  bool is_device[kInheritedHandles];  // each inherited handle, asked once at start-up
  bool handle_open[kInheritedHandles];
  bool no87;  // NO87 is in the environment: floating point emulated
  // The program was started with the broken-pipe signal ignored: its parent
  // asks to be told of a broken pipe as of any failed write.
  bool broken_pipe_ignored;
  int argument_count;  // program arguments after the program name
  char** arguments;
};
extern ProcessState process;

}  // namespace rtsup::detail
