// Program entry: the one place that starts every layer, above all of them.
#include "entry.h"

#include "arith.h"
#include "platform.h"
#include "process.h"
#include "rtsup/rtsup.h"
#include "statement.h"
#include "termination.h"
#include "units.h"

namespace rtsup::detail {
namespace {

// NO87 with a value that is not empty after leading blanks: the value and
// CR LF go to standard output before anything else.
void announce_no87(const char* value) {
  while (*value == ' ') ++value;
  std::size_t n = 0;
  while (value[n]) ++n;
  if (n == 0) return;
  // Nothing is connected yet, so a failure here cannot be reported; it is ignored.
  if (write_fully(kStdout, value, n)) write_fully(kStdout, "\r\n", 2);
}

}  // namespace

void start_up(int argc, char** argv) {
  start_termination();
  start_statements();

  process.argument_count = argc > 1 ? argc - 1 : 0;
  process.arguments = argc > 1 ? argv + 1 : argv + argc;

  start_floating_point();
  const char* no87 = platform.getenv("NO87");
  process.no87 = no87 != nullptr;
  if (no87) announce_no87(no87);

  for (int fd = 0; fd < kInheritedHandles; ++fd) {
    const int r = platform.query_device(fd);
    process.is_device[fd] = r == 1;
    process.handle_open[fd] = r >= 0;
  }

  start_units();
}

}  // namespace rtsup::detail

int rtsup::run_program(int argc, char** argv, int (*main_routine)()) {
  detail::start_up(argc, argv);
  detail::terminate(main_routine());
}
