// The floating-point environment of the programs.
#pragma once

#include <cstdint>

#include "diagnostics.h"
#include "platform.h"
#include "rtsup/config.h"
#include "rtsup/x87_words.h"

namespace rtsup::detail {

// Sets the control word and clears the flags: the x87's, or the same words
// in the software type's environment.
void start_floating_point();

// The programs' control word in force and the flags clear, in the calling
// thread (each thread has an environment of its own, as on the x87).
void set_program_environment();

// The diagnostic of a trap that the program's own arithmetic raised, as the
// platform caught it: R6003 for an integer division by zero, else the
// floating-point exception that the x87 status saved with the trap names.
// The software type raises no hardware trap for floating point: its
// operations trap through soft::trap, which reports the same diagnostics.
[[noreturn]] void report_arithmetic_trap(const ArithmeticTrap& trap);

// The diagnostic kind for the exception flags of a status word, by the fixed
// priority: stack underflow, stack overflow, square root, (unnamed), invalid,
// divide by zero, overflow, underflow, inexact, else unemulated.
FpKind exception_kind(std::uint16_t status_word, std::uint16_t control_word);

#if !RTSUP_SOFT_EXTENDED
inline std::uint16_t read_control_word() {
  std::uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
inline void load_control_word(std::uint16_t cw) {
  asm volatile("fldcw %0" : : "m"(cw));
}
inline void clear_exceptions() {
  asm volatile("fnclex");
}
// Reading the status word costs a few cycles; clearing the flags, which
// waits for the unit, costs about as much as an exponential.
inline std::uint16_t read_status_word() {
  std::uint16_t sw;
  asm volatile("fnstsw %0" : "=a"(sw));
  return sw;
}
#endif

}  // namespace rtsup::detail
