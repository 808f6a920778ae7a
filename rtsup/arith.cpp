// The floating-point environment: control word, the trap's diagnostic, store
// to single.
#include "arith.h"

#include <ucontext.h>

#include <csignal>

#include "diagnostics.h"
#include "rtsup/rtsup.h"

namespace rtsup::detail {

void report_arithmetic_trap(int code, const void* context) {
  if (code == FPE_INTDIV || code == FPE_INTOVF) report_fatal(FatalError::integer_divide_by_zero);
  // The x87 status word saved with the signal tells the kind.
  std::uint16_t status = 0, control = kControlWord;
  if (const auto* uc = static_cast<const ucontext_t*>(context); uc && uc->uc_mcontext.fpregs) {
    status = uc->uc_mcontext.fpregs->swd;
    control = uc->uc_mcontext.fpregs->cwd;
  }
  // The handler runs with a fresh, fully masked x87 state; the diagnostic and
  // the closing of the units use no floating point anyway.
  report_fp_exception(exception_kind(status, control));
}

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
