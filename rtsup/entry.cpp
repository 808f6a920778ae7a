// Program entry: the one place that starts every layer, above all of them.
#include "entry.h"

#include <cerrno>
#include <cstring>

#include "arith.h"
#include "connect.h"
#include "options.h"
#include "platform.h"
#include "process.h"
#include "rtsup/rtsup.h"
#include "signals.h"
#include "statement.h"
#include "termination.h"
#include "units.h"
#include "usage.h"

namespace rtsup::detail {
namespace {

// A process that cannot make its standard descriptors safe ends here.
constexpr int kStartFailureStatus = 255;

// Each of the standard descriptors that the program was started without gets
// the null device, opened for reading only, before anything else is opened:
// no file of a unit can then take its number and receive what was meant for
// that stream (a diagnostic in unit 1's file). Reading it is the end of the
// input; writing it fails as writing the closed descriptor did, so which of
// them was closed changes nothing else. Without the null device the run
// cannot be made safe and ends at once.
void reserve_standard_descriptors() {
  for (int fd = kStdin; fd <= kStderr; ++fd) {
    if (platform.check_open(fd) != -EBADF) continue;
    // The lower ones are all open, so the open takes this one.
    const int r = platform.open(kNullDevice, OpenMode::read_only);
    if (r == fd) continue;
    if (r >= 0) platform.close(r);
    terminate_now(kStartFailureStatus);
  }
}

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

// An option or a wrong command line, before anything is started: the text
// on standard output, or the usage error on standard error, and the end.
// A reader of the text that has gone ends the program by the host's default
// action for a broken pipe, as it ends any program in a pipeline; only a
// program started with that ignored sees the failed write, and says so.
[[noreturn]] void answer_command_line(const CommandLine& line, const ProgramAbout& about) {
  char text[kUsageMax];
  if (line.action != CommandLineAction::help && line.action != CommandLineAction::version) {
    write_fully(kStderr, text, format_usage_error(text, about, line));
    platform.exit(kUsageErrorStatus);
  }
  const std::size_t n = line.action == CommandLineAction::help ? format_usage(text, about)
                                                               : format_version(text, about);
  std::size_t done = 0;
  long error = 0;
  if (write_counted(kStdout, text, n, done, error)) platform.exit(0);
  static constexpr char kFailed[] = ": cannot write to standard output\n";
  write_fully(kStderr, about.name, std::strlen(about.name));
  write_fully(kStderr, kFailed, sizeof kFailed - 1);
  platform.exit(1);
}

}  // namespace

void start_up(int argc, char** argv) {
  reserve_standard_descriptors();
  // A broken pipe is a failed write from the first write on (NO87's).
  process.broken_pipe_event = platform.ignore_broken_pipes();
  // A file at the size limit is a full device, not the end of the program.
  platform.ignore_file_size_limit();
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
  start_connections();
  start_signals();
}

}  // namespace rtsup::detail

int rtsup::run_program(int argc, char** argv, int (*main_routine)(), const ProgramAbout& about) {
  // On a host that hands a program its command line whole, the arguments
  // split again where the C library's split loses characters.
  detail::platform.program_arguments(argc, argv);
  const detail::CommandLine line =
      detail::parse_command_line(argc > 0 ? argc : 1, argv, about.file_names);
  if (line.action != detail::CommandLineAction::run) detail::answer_command_line(line, about);
  detail::start_up(line.file_names + 1, argv);
  detail::terminate(main_routine());
}
