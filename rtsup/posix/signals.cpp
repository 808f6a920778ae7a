// Signals and traps on POSIX. SIGPIPE and SIGXFSZ are ignored: the write
// fails with EPIPE or EFBIG instead. SIGINT, SIGTERM, SIGHUP, SIGQUIT, and a
// SIGFPE that another process sends, are the ending events; a SIGFPE that
// the program's own arithmetic raises is its trap, with the x87 words the
// kernel saved with it.
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>

#include "platform_calls.h"

namespace rtsup::detail::os {
namespace {

constexpr int kSignalStatusBase = 128;  // the status a shell shows for a death by a signal

// Ended by SIGFPE only when another process sent it.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

TrapHandler trap_handler;
EndingHandler ending_handler;

using Action = void (*)(int, siginfo_t*, void*);

void set_handler(int signal, Action action) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_sigaction = action;
  // No SA_RESTART: a write blocked on a full pipe returns to its loop. Not
  // blocked in its own handler: a second signal there ends the program.
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(signal, &sa, nullptr);
}

bool ignored(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
}

void set_disposition(int signal, void (*disposition)(int)) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = disposition;
  sigaction(signal, &sa, nullptr);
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

// The x87 status and control words as the kernel saved them with the
// signal, where the machine has an x87.
void read_x87_words(const void* context, ArithmeticTrap& trap) {
#if defined(__x86_64__)
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (!uc || !uc->uc_mcontext.fpregs) return;
  trap.status_word = uc->uc_mcontext.fpregs->swd;
  trap.control_word = uc->uc_mcontext.fpregs->cwd;
  trap.has_x87_words = true;
#elif defined(__i386__)
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (!uc || !uc->uc_mcontext.fpregs) return;
  trap.status_word = static_cast<std::uint16_t>(uc->uc_mcontext.fpregs->sw);
  trap.control_word = static_cast<std::uint16_t>(uc->uc_mcontext.fpregs->cw);
  trap.has_x87_words = true;
#else
  (void)context;
  (void)trap;
#endif
}

void on_ending_signal(int signal, siginfo_t*, void*) {
  ending_handler(signal);
}

void on_sigfpe(int signal, siginfo_t* info, void* context) {
  if (raised_by_arithmetic(info)) {
    ArithmeticTrap trap{};
    trap.integer_division = info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF;
    if (!trap.integer_division) read_x87_words(context, trap);
    trap_handler(trap);
  }
  if (!ending_handler) end_by_event(signal);
  ending_handler(signal);
}

}  // namespace

int ignore_broken_pipes() {
  const bool inherited = ignored(SIGPIPE);
  set_disposition(SIGPIPE, SIG_IGN);
  return inherited ? 0 : SIGPIPE;
}

void ignore_file_size_limit() {
  set_disposition(SIGXFSZ, SIG_IGN);
}

void catch_traps(TrapHandler trap) {
  trap_handler = trap;
  set_handler(SIGFPE, on_sigfpe);
}

void catch_endings(EndingHandler ending) {
  ending_handler = ending;
  for (int s : kEndingSignals)
    if (!ignored(s)) set_handler(s, on_ending_signal);
}

void restore_endings() {
  for (int s : kEndingSignals) set_disposition(s, SIG_DFL);
  set_disposition(SIGFPE, SIG_DFL);
}

void end_by_event(int event) {
  set_disposition(event, SIG_DFL);
  ::kill(::getpid(), event);
  // Should the signal not end the process, the status says what did.
  ::_exit(kSignalStatusBase + event);
}

}  // namespace rtsup::detail::os
