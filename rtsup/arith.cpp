// The floating-point environment: control word, the trap's diagnostic, store
// to single.
#include "arith.h"

#include <cstdlib>

#include "diagnostics.h"
#include "rtsup/rtsup.h"
#include "rtsup/soft_extended.h"

namespace rtsup::detail {

namespace {

// The status and control words in force when a floating-point trap fired.
struct TrapState {
  std::uint16_t status, control;
};

#if RTSUP_SOFT_EXTENDED
// The software type's environment; the host's own floating point runs
// masked and raises no trap.
TrapState trap_state(const ArithmeticTrap&) {
  return {soft::environment.status, soft::environment.control};
}
#else
// The x87 status word saved with the trap tells the kind.
TrapState trap_state(const ArithmeticTrap& trap) {
  if (trap.has_x87_words) return {trap.status_word, trap.control_word};
  return {0, x87::kControlWord};
}
#endif

// The software type's trap: the same diagnostic as the hardware's.
void report_soft_trap(std::uint16_t status) {
  report_fp_exception(exception_kind(status, soft::environment.control));
}

}  // namespace

void report_arithmetic_trap(const ArithmeticTrap& trap) {
  if (trap.integer_division) report_fatal(FatalError::integer_divide_by_zero);
  const TrapState s = trap_state(trap);
  // The handler runs with a fresh, fully masked x87 state; the diagnostic and
  // the closing of the units use no floating point anyway.
  report_fp_exception(exception_kind(s.status, s.control));
}

FpKind exception_kind(std::uint16_t status_word, std::uint16_t control_word) {
  // Flags of exceptions that are masked do not trap; only unmasked ones count.
  const std::uint16_t flags = status_word & ~control_word & x87::kExceptionFlags;
  const bool stack_fault = (status_word & x87::kFlagStackFault) && (flags & x87::kFlagInvalid);
  if (stack_fault)
    return (status_word & x87::kFlagC1) ? FpKind::stack_overflow : FpKind::stack_underflow;
  if (flags & x87::kFlagInvalid) return FpKind::invalid;
  if (flags & x87::kFlagZeroDivide) return FpKind::divide_by_zero;
  if (flags & x87::kFlagOverflow) return FpKind::overflow;
  if (flags & x87::kFlagUnderflow) return FpKind::underflow;
  if (flags & x87::kFlagInexact) return FpKind::inexact;
  return FpKind::unemulated;
}

void set_program_environment() {
#if RTSUP_SOFT_EXTENDED
  soft::environment = {x87::kControlWord, 0};
#else
  clear_exceptions();
  load_control_word(x87::kControlWord);
#endif
}

void start_floating_point() {
  set_program_environment();
}

}  // namespace rtsup::detail

namespace rtsup::soft {

TrapHandler trap_handler = detail::report_soft_trap;

void trap(std::uint16_t status) {
  trap_handler(status);
  std::abort();  // a handler that returned would let the program use the result
}

}  // namespace rtsup::soft

#if RTSUP_SOFT_EXTENDED
float rtsup::store(extended v) {
  // Rounds in software; an overflow traps inside, before anything returns.
  return v.to_float();
}
#else
float rtsup::store(extended v) {
  // fstps rounds to single under the control word; an overflow is pending
  // until the next waiting instruction, so fwait delivers it here, before
  // the caller can use the result.
  float r;
  asm volatile("fstps %0\n\tfwait" : "=m"(r) : "t"(v) : "st");
  return r;
}
#endif
