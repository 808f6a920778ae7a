// What start-up learned of the process: the class of each inherited handle,
// NO87 and the program arguments. Filled once by start-up, read by the layers.
#pragma once

#include "platform.h"

namespace rtsup::detail {

struct ProcessState {
  bool is_device[kInheritedHandles];  // each inherited handle, asked once at start-up
  bool handle_open[kInheritedHandles];
  bool no87;  // NO87 is in the environment: floating point emulated
  // The host's event that ends the program when the console's reader has
  // gone; 0 for none (the program was started with it ignored, and its
  // parent asks to be told of a broken pipe as of any failed write).
  int broken_pipe_event;
  int argument_count;  // program arguments after the program name
  char** arguments;
};
extern ProcessState process;

}  // namespace rtsup::detail
