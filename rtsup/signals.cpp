// The handler of the events that end the program from outside.
#include "signals.h"

#include <atomic>
#include <cerrno>

#include "arith.h"
#include "platform.h"
#include "units.h"

namespace rtsup::detail {
namespace {

// Set by the first ending event. A second one that arrives while the first
// one's work waits (a FIFO whose reader has stopped reading) ends the
// program at once: its action is the default by then, or, if it slipped in
// before that, this flag sends it there.
std::atomic<int> ending_event_taken;
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

void on_ending_event(int event) {
  if (ending_event_taken.exchange(1)) platform.end_by_event(event);
  const int saved_errno = errno;
  platform.restore_endings();
  end_units_by_event(event);
  // A block being written when the event came was left to that write, which
  // ends the program when it is done: the interrupted code goes on.
  errno = saved_errno;
}

}  // namespace

void start_signals() {
  ending_event_taken = 0;
  platform.catch_traps(report_arithmetic_trap);
  platform.catch_endings(on_ending_event);
}

}  // namespace rtsup::detail
