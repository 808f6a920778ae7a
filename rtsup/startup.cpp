// Start-up, the exit routines and termination.
#include "startup.h"

#include "arith.h"
#include "diagnostics.h"
#include "units.h"

namespace rtsup::detail {

ProcessState process;

namespace {

void (*exit_routines[kExitRoutines])();
std::size_t exit_count;
bool terminating;
int final_status;
// How often the routine now running has been entered again by a failure
// inside it; a routine that cannot get past its failure is given up.
std::size_t reentries;
constexpr std::size_t kMaxReentries = kUnitSlots + 2;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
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

}  // namespace

bool add_exit_routine(void (*routine)()) {
  if (exit_count == kExitRoutines) return false;
  exit_routines[exit_count++] = routine;
  return true;
}

void terminate(int status) {
  if (!terminating) {
    terminating = true;
    final_status = status;
    reentries = 0;
  } else {
    if (final_status == 0) final_status = status;
    ++reentries;
  }
  // A failure inside a routine comes back here while the routine is still on
  // the table: it is entered again and resumes where it stopped, since it
  // marks what it has finished before doing the work that may fail.
  while (exit_count > 0) {
    if (reentries > kMaxReentries) {
      --exit_count;
      reentries = 0;
      continue;
    }
    exit_routines[exit_count - 1]();
    --exit_count;
    reentries = 0;
  }
  platform.exit(final_status);
}

void terminate_now(int status) {
  platform.exit(status);
}

void start_up(int argc, char** argv) {
  exit_count = 0;
  terminating = false;
  final_status = 0;
  statement_context = StatementContext{StatementKind::none, nullptr, 0};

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

std::size_t split_command_tail(const char* tail, std::size_t length, char* out) {
  std::size_t end = 0;
  while (end < length && tail[end] != '\r' && tail[end] != '\0') ++end;
  std::size_t count = 0, i = 0;
  while (true) {
    while (i < end && is_blank(tail[i])) ++i;
    if (i == end) break;
    bool quoted = false;
    while (i < end && (quoted || !is_blank(tail[i]))) {
      if (tail[i] == '\\') {
        std::size_t n = 0;
        while (i < end && tail[i] == '\\') ++n, ++i;
        if (i < end && tail[i] == '"') {
          for (std::size_t k = 0; k < n / 2; ++k) *out++ = '\\';
          if (n % 2 == 1) {
            *out++ = '"';
          } else {
            quoted = !quoted;
          }
          ++i;
        } else {
          for (std::size_t k = 0; k < n; ++k) *out++ = '\\';
        }
      } else if (tail[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        *out++ = tail[i++];
      }
    }
    *out++ = '\0';
    ++count;
  }
  return count;
}

}  // namespace rtsup::detail

int rtsup::run_program(int argc, char** argv, int (*main_routine)()) {
  detail::start_up(argc, argv);
  detail::terminate(main_routine());
}
