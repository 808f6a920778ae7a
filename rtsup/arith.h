// The floating-point environment of the programs.
#pragma once

#include <cstdint>

#include "diagnostics.h"
#include "platform.h"
#include "rtsup/config.h"

namespace rtsup::detail {

// x87 control word of the whole run: 64-bit significand, round to nearest,
// affine infinity; invalid operation, division by zero and overflow unmasked,
// denormal operand, underflow and inexact masked.
inline constexpr std::uint16_t kControlWord = 0x1332;
// Inside the elementary functions overflow is masked too.
inline constexpr std::uint16_t kFunctionControlWord = kControlWord | 0x0008;

// x87 status word exception flags.
inline constexpr std::uint16_t kFlagInvalid = 0x0001;
inline constexpr std::uint16_t kFlagZeroDivide = 0x0004;
inline constexpr std::uint16_t kFlagOverflow = 0x0008;
inline constexpr std::uint16_t kFlagUnderflow = 0x0010;
inline constexpr std::uint16_t kFlagInexact = 0x0020;
inline constexpr std::uint16_t kFlagStackFault = 0x0040;
inline constexpr std::uint16_t kFlagC1 = 0x0200;
inline constexpr std::uint16_t kExceptionFlags = 0x003F;
// The exceptions that end a program: their flags never stay set.
inline constexpr std::uint16_t kFatalFlags = kFlagInvalid | kFlagZeroDivide | kFlagOverflow;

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
// operations trap through soft_extended_trap, which reports the same
// diagnostics.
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
