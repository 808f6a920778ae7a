// Fixed-point helpers of the elementary kernels: values held in 64-bit words
// and two-word integers (rtsup/uint128.h), and the one step where such a
// value becomes an extended value. A kernel whose working values are these
// runs the same integer operations in every form of the extended type, so
// its results have the same bits by construction.
#pragma once

#include <cstdint>

#include "extended_ops.h"
#include "rtsup/uint128.h"

namespace rtsup::kernels::fixed {

using wide::U128;

// The high word of a b: the product of two 64-bit fractions, cut.
constexpr std::uint64_t multiply_high(std::uint64_t a, std::uint64_t b) {
  return wide::multiply(a, b).hi;
}

// The top 128 bits of the 192-bit product a b, the low word's share cut.
constexpr U128 multiply_high(U128 a, std::uint64_t b) {
  return wide::add(wide::multiply(a.hi, b), {0, multiply_high(a.lo, b)});
}

// The top 128 bits of the 256-bit product a b, the low words' product left
// out: below it by at most 2 units.
constexpr U128 multiply_high(U128 a, U128 b) {
  const U128 top = wide::multiply(a.hi, b.hi);
  return wide::add(wide::add(top, {0, multiply_high(a.hi, b.lo)}), {0, multiply_high(a.lo, b.hi)});
}

// All ones where `negative`, else 0.
constexpr std::uint64_t sign_mask(bool negative) {
  return 0 - static_cast<std::uint64_t>(negative);
}

// -x where mask is all ones, x where it is 0; without a branch, since the
// kernels' signs come as they may.
constexpr U128 negate_if(U128 x, std::uint64_t mask) {
  return wide::add(U128{x.hi ^ mask, x.lo ^ mask}, U128{0, mask & 1});
}

// a where `first`, else b; without a branch, as above.
constexpr U128 select(bool first, U128 a, U128 b) {
  const std::uint64_t mask = sign_mask(first);
  return {b.hi ^ ((a.hi ^ b.hi) & mask), b.lo ^ ((a.lo ^ b.lo) & mask)};
}

// The extended value of sign `negative` and magnitude v 2^(exponent - 127),
// for v != 0 and a normal result: normalized and rounded once to the 64-bit
// significand, to nearest. v approximates the exact value far below its last
// place, so a tie, which no exact value near it could make, is rounded up.
template <class T>
[[gnu::always_inline]] inline T to_extended(bool negative, int exponent, U128 v) {
  // Within a word of the top mostly: there one word's shift does.
  const int shift = wide::leading_zeros(v);
  v = shift < 64 ? U128{v.hi << shift | v.lo >> 1 >> (63 - shift), v.lo << shift}
                 : U128{v.lo << (shift - 64), 0};
  exponent -= shift;
  std::uint64_t significand = v.hi + (v.lo >> 63);
  if (significand == 0) {  // all ones, rounded up to the next power of two
    significand = kIntegerBit;
    ++exponent;
  }
  const int sign = negative ? kSignBit : 0;
  return assemble<T>({static_cast<std::uint16_t>(sign | (kBias + exponent)), significand});
}

}  // namespace rtsup::kernels::fixed
