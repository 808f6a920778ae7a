// The exit routines and the end of the process.
#include "termination.h"

#include "platform.h"

namespace rtsup::detail {
namespace {

void (*exit_routines[kExitRoutines])();
std::size_t exit_count;
bool terminating;
int final_status;
int final_event;  // the event that ends the process instead of final_status, 0 for none
// How often the routine now running has been entered again by a failure
// inside it. Each entry resumes past the step that failed, so a routine that
// keeps failing this often without finishing is broken: it is given up so
// that the program still ends.
std::size_t reentries;
constexpr std::size_t kReentryLimit = 1000;

[[noreturn]] void run_exit_routines() {
  // A failure inside a routine comes back here while the routine is still on
  // the table: it is entered again and resumes where it stopped.
  while (exit_count > 0) {
    if (reentries > kReentryLimit) {
      --exit_count;
      reentries = 0;
      continue;
    }
    exit_routines[exit_count - 1]();
    --exit_count;
    reentries = 0;
  }
  if (final_event != 0 && final_status == 0) platform.end_by_event(final_event);
  platform.exit(final_status);
}

}  // namespace

void start_termination() {
  exit_count = 0;
  terminating = false;
  final_status = 0;
  final_event = 0;
  reentries = 0;
}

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
  run_exit_routines();
}

void terminate_by_event(int event) {
  if (!terminating) {
    terminating = true;
    final_status = 0;
    final_event = event;
    reentries = 0;
  } else {
    // A failure already reported keeps its status; a normal end becomes the
    // death by the event.
    if (final_status == 0 && final_event == 0) final_event = event;
    ++reentries;
  }
  run_exit_routines();
}

void terminate_now(int status) {
  platform.exit(status);
}

}  // namespace rtsup::detail
