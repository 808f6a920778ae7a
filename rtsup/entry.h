// Program entry: the start-up of every layer, in order, then the main routine.
#pragma once

namespace rtsup::detail {

// Runs every start-up step up to the main routine. Tests call it to get a
// fresh layer over a fake platform.
void start_up(int argc, char** argv);

}  // namespace rtsup::detail
