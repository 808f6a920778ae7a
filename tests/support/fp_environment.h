// The floating-point environment of the build's arithmetic, for tests that
// look at it: the x87's control and status words, or the same words in the
// software type's environment. Also the fields of an extended value.
#pragma once

#include <cstdint>
#include <cstring>

#include "arith.h"
#include "rtsup/rtsup.h"
#include "rtsup/soft_extended.h"

namespace rtsup::test {

#if RTSUP_SOFT_EXTENDED
// The exception masks of the control word in force.
inline std::uint16_t control_settings() {
  return soft::environment.control;
}
// The exception flags raised and not cleared.
inline std::uint16_t exception_flags() {
  return soft::environment.status & x87::kExceptionFlags;
}
// Clears the flags and puts `control` in force.
inline void set_environment(std::uint16_t control) {
  soft::environment = {control, 0};
}
// What a process starts with, before start-up changes it.
inline constexpr std::uint16_t kHostDefault = x87::kControlWord;
#else
// Bit 6 of the control word is reserved and may read as set.
inline constexpr std::uint16_t kReservedBit = 0x0040;
inline std::uint16_t control_settings() {
  return detail::read_control_word() & ~kReservedBit;
}
inline std::uint16_t exception_flags() {
  std::uint16_t sw;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw & x87::kExceptionFlags;
}
inline void set_environment(std::uint16_t control) {
  detail::clear_exceptions();
  detail::load_control_word(control);
}
inline constexpr std::uint16_t kHostDefault = 0x037F;  // all masked
#endif

// Sign and biased exponent, and the 64-bit significand with its integer bit.
struct ExtendedFields {
  std::uint16_t sign_exponent;
  std::uint64_t significand;
};

inline ExtendedFields fields_of(extended x) {
#if RTSUP_SOFT_EXTENDED
  return {x.sign_exponent(), x.significand()};
#else
  ExtendedFields f{};
  std::memcpy(&f.significand, &x, sizeof f.significand);
  std::memcpy(&f.sign_exponent, reinterpret_cast<const char*>(&x) + sizeof f.significand,
              sizeof f.sign_exponent);
  return f;
#endif
}

// The host's long double holds every extended value exactly: for printing
// and for error bounds.
inline long double host(extended x) {
  return static_cast<long double>(x);
}

}  // namespace rtsup::test
