// Implicit connection of a unit number at its first use.
#pragma once

#include <cstdint>

#include "units.h"

namespace rtsup::detail {

// Connects unit `number` for a statement of `direction`: the next program
// argument or the file-name prompt gives the name; device names select the
// console, standard error, the printer, the null device or the serial port;
// any other name is a disk file, used or created for output, required to
// exist for input. Failures end the program.
void connect_unit(std::int32_t number, Direction direction);

// Empties an existing disk file that was just connected, or was last used by
// an input statement, at the point its data has been consumed to, and marks
// the connection positioned for writing.
void prepare_for_writing(Connection& c);

// Start-up: the file-name queue at the first program argument.
void start_connections();

}  // namespace rtsup::detail
