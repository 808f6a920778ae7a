// Choosing the connection for a statement, and the implicit connection of a
// unit number at its first use.
#pragma once

#include "rtsup/rtsup.h"
#include "units.h"

namespace rtsup::detail {

// Output statements: the connection for the unit, with its new record open.
// A unit number that is not connected is connected first: the next program
// argument or the file-name prompt gives the name; device names select the
// console, standard error, the printer, the null device or the serial port;
// any other name is a disk file, used or created. An existing disk file is
// emptied at its first output statement. Failures end the program.
Connection& begin_output(Unit u);

// Input statements: the connection for the unit, connecting it as above (a
// disk file must then exist), with the output pending on it settled.
Connection& begin_input(Unit u);

// Start-up: the file-name queue at the first program argument.
void start_connections();

}  // namespace rtsup::detail
