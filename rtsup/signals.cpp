// The handlers of the signals that end the program, and of SIGFPE.
#include "signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include "arith.h"
#include "platform.h"
#include "units.h"

namespace rtsup::detail {
namespace {

// The signals that end the program after the buffers are written. SIGFPE is
// among them only when another process sent it.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGFPE};

// Set by the first ending signal. A second one that arrives while the first
// one's work waits (a FIFO whose reader has stopped reading) ends the
// program at once: its action is the default by then, or, if it slipped in
// before that, this flag sends it there.
std::atomic<int> ending_signal_taken;
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

void on_ending_signal(int signal, siginfo_t*, void*) {
  if (ending_signal_taken.exchange(1)) end_by_signal(signal);
  const int saved_errno = errno;
  for (int s : kEndingSignals) platform.set_signal(s, SignalAction::default_action, nullptr);
  // A buffer being written when the signal came is left to that write, which
  // ends the program when it is done; the interrupted code then goes on.
  if (!write_buffers_on_signal(signal)) {
    errno = saved_errno;
    return;
  }
  end_by_signal(signal);
}

// Only the kernel gives a signal a positive code, and for SIGFPE only for a
// fault of the instruction that raised it. A SIGFPE from kill, sigqueue or
// tkill carries the code of that call (SI_USER, SI_QUEUE, SI_TKILL), which
// are all below 1.
bool raised_by_arithmetic(const siginfo_t* info) {
  if (!info || info->si_code <= 0) return false;
  switch (info->si_code) {
    case FPE_INTDIV:
    case FPE_INTOVF:
    case FPE_FLTDIV:
    case FPE_FLTOVF:
    case FPE_FLTUND:
    case FPE_FLTRES:
    case FPE_FLTINV:
    case FPE_FLTSUB:
      return true;
    default:
      return false;
  }
}

void on_sigfpe(int signal, siginfo_t* info, void* context) {
  if (raised_by_arithmetic(info)) report_arithmetic_trap(info->si_code, context);
  on_ending_signal(signal, info, context);
}

}  // namespace

bool ignore_broken_pipes() {
  return platform.set_signal(SIGPIPE, SignalAction::ignore, nullptr) == 1;
}

void start_signals() {
  ending_signal_taken = 0;
  ignore_broken_pipes();
  platform.set_signal(SIGFPE, SignalAction::handle, on_sigfpe);
  for (int s : kEndingSignals) {
    if (s == SIGFPE) continue;
    if (platform.set_signal(s, SignalAction::handle, on_ending_signal) == 1)
      platform.set_signal(s, SignalAction::ignore, nullptr);
  }
}

}  // namespace rtsup::detail
