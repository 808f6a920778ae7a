// The one rounding of the software extended type: every operation hands its
// exact result to round_pack, normal and tiny results alike.
//
// The result comes as a 128-bit significand whose top bit is the integer bit
// and whose low 64 bits hold what lies below the last place (at least the
// rounding bit and a sticky bit), with the exponent unbounded. It is rounded
// to 64 bits, to nearest with ties to even, and packed with the flags the
// rounding raises.
#pragma once

#include <cstdint>

#include "rtsup/soft/format.h"
#include "rtsup/uint128.h"
#include "rtsup/x87_words.h"

namespace rtsup::soft {

// An operation's value and the exception flags it raises.
struct Result {
  SoftExtended value;
  std::uint16_t flags;
};

inline constexpr std::uint64_t kHalfUnit = std::uint64_t{1} << 63;  // in the low 64 bits

// Whether hi:lo, cut after hi, rounds up: to nearest, ties to even.
constexpr std::uint64_t round_up(std::uint64_t hi, std::uint64_t lo) {
  return static_cast<std::uint64_t>(lo > kHalfUnit) |
         (static_cast<std::uint64_t>(lo == kHalfUnit) & hi);
}

// Results that overflow or may be tiny, away from the fast path.
[[gnu::noinline]] constexpr Result round_pack_edge(bool negative, int exponent, wide::U128 sig,
                                                   std::uint16_t flags) {
  const std::uint16_t sign = sign_of(negative);
  std::uint64_t r = sig.hi + round_up(sig.hi, sig.lo);
  int e = exponent;
  if (r == 0) {  // carried out of the significand
    r = SoftExtended::kIntegerBit;
    ++e;
  }
  if (e >= SoftExtended::kMaxExponent) {
    return {infinity(negative),
            static_cast<std::uint16_t>(flags | x87::kFlagOverflow | x87::kFlagInexact)};
  }
  if (e >= 1) {
    return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), r),
            static_cast<std::uint16_t>(flags | (sig.lo ? x87::kFlagInexact : 0))};
  }
  // Tiny: denormalize from the unrounded value and round once there.
  const wide::U128 d = wide::shift_right_sticky(sig, 1 - exponent);
  r = d.hi + round_up(d.hi, d.lo);  // d < 2^127: no carry out
  if (d.lo) flags |= x87::kFlagUnderflow | x87::kFlagInexact;
  // Rounding up into the integer bit gives the smallest normal.
  return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | (r >> 63)), r), flags};
}

// Rounds value = sig / 2^127 x 2^(exponent - bias), sig's top bit set, to a
// 64-bit significand. Tininess is judged after rounding, as the x87 does,
// but rounding at 64 bits with the exponent unbounded: a result that rounds
// up to the smallest normal there is not tiny. With underflow masked only a
// tiny and inexact result raises underflow.
constexpr Result round_pack(bool negative, int exponent, wide::U128 sig, std::uint16_t flags) {
  // Below the top exponent even a carry cannot overflow.
  if (exponent < 1 || exponent >= SoftExtended::kMaxExponent - 1) {
    return round_pack_edge(negative, exponent, sig, flags);
  }
  std::uint64_t r = sig.hi + round_up(sig.hi, sig.lo);
  int e = exponent;
  if (r == 0) {
    r = SoftExtended::kIntegerBit;
    ++e;
  }
  return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign_of(negative) | e), r),
          static_cast<std::uint16_t>(flags | (sig.lo ? x87::kFlagInexact : 0))};
}

}  // namespace rtsup::soft
