// The statement record: the one statement a program has begun, and the
// statement calls of rtsup.h that drive it.
#pragma once

#include <variant>

#include "diagnostics.h"
#include "edit_output.h"
#include "free_input.h"
#include "free_output.h"
#include "units.h"

namespace rtsup::detail {

// The statement begun last: its operation and connection, and the state of
// the statement while it is open (between its begin and its end).
struct Statement {
  Operation operation;     // none before the first statement
  Connection* connection;  // lives for the whole run, so it outlasts the statement
  std::variant<std::monostate, FreeOutput, FreeInput, EditOutput> state;
};

// Start-up: no statement yet.
void start_statements();

// The context of the statement begun last, for a report made from outside
// the statements.
IoContext last_statement_context();

}  // namespace rtsup::detail
