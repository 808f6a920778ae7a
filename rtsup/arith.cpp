// The floating-point environment: control word, exception trap, store to single.
#include "arith.h"

#include <ucontext.h>

#include <csignal>

#include "diagnostics.h"
#include "rtsup/rtsup.h"

namespace rtsup::detail {
namespace {

// Both an unmasked x87 exception and an integer division by zero arrive as
// SIGFPE. The x87 status word saved with the signal tells the kind.
void on_sigfpe(int, siginfo_t* info, void* context) {
  if (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF) {
    report_fatal(FatalError::integer_divide_by_zero);
  }
  std::uint16_t status = 0, control = kControlWord;
  if (const auto* uc = static_cast<const ucontext_t*>(context); uc && uc->uc_mcontext.fpregs) {
    status = uc->uc_mcontext.fpregs->swd;
    control = uc->uc_mcontext.fpregs->cwd;
  }
  // The handler runs with a fresh, fully masked x87 state; the diagnostic and
  // the closing of the units use no floating point anyway.
  report_fp_exception(exception_kind(status, control));
}

}  // namespace

FpKind exception_kind(std::uint16_t status_word, std::uint16_t control_word) {
  // Flags of exceptions that are masked do not trap; only unmasked ones count.
  const std::uint16_t flags = status_word & ~control_word & kExceptionFlags;
  const bool stack_fault = (status_word & kFlagStackFault) && (flags & kFlagInvalid);
  if (stack_fault)
    return (status_word & kFlagC1) ? FpKind::stack_overflow : FpKind::stack_underflow;
  if (flags & kFlagInvalid) return FpKind::invalid;
  if (flags & kFlagZeroDivide) return FpKind::divide_by_zero;
  if (flags & kFlagOverflow) return FpKind::overflow;
  if (flags & kFlagUnderflow) return FpKind::underflow;
  if (flags & kFlagInexact) return FpKind::inexact;
  return FpKind::unemulated;
}

void start_floating_point() {
  struct sigaction sa {};
  sa.sa_sigaction = on_sigfpe;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGFPE, &sa, nullptr);
  clear_exceptions();
  load_control_word(kControlWord);
}

}  // namespace rtsup::detail

float rtsup::store(extended v) {
  // fstps rounds to single under the control word; an overflow is pending
  // until the next waiting instruction, so fwait delivers it here, before
  // the caller can use the result.
  float r;
  asm volatile("fstps %0\n\tfwait" : "=m"(r) : "t"(v) : "st");
  return r;
}
