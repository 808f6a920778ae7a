// What an elementary kernel that works in integers needs of the extended
// type T: an argument's fields at the entry, and at the exit one value
// packed from an integer result rounded once. Everything between is plain
// integer arithmetic on 64-bit words and two-word values (rtsup/uint128.h),
// the same code for every form of T, so every form gives the same bits.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "extended_ops.h"
#include "rtsup/uint128.h"
#include "soft_value.h"

namespace rtsup::kernels::fixed {

using wide::U128;

// significand x 2^(exponent - 63), the integer bit the significand's top
// one for a normal value. A zero or a denormal has an exponent below -16382
// (the x87's and SoftExtended's denormals come as they are, the unpacked
// values' normalized): the kernels take both for tiny, never for their bits.
struct Unpacked {
  std::uint64_t significand;
  std::int32_t exponent;
  bool negative;
};

template <class T>
[[gnu::always_inline]] inline Unpacked unpack(const T& x) {
  if constexpr (std::is_same_v<T, SoftValue>) {
    return {x.significand, x.exponent - kBias, x.negative != 0};
  } else {
    const std::uint16_t se = sign_exponent_of(x);
    return {significand_of(x), (se & kExponentMask) - kBias, (se & kSignBit) != 0};
  }
}

// A normal value (1 <= biased <= 0x7FFE, significand's top bit set) or,
// with biased 0x7FFF and the integer bit alone, an infinity.
template <class T>
[[gnu::always_inline]] inline T pack(bool negative, std::int32_t biased,
                                     std::uint64_t significand) {
  if constexpr (std::is_same_v<T, SoftValue>) {
    return SoftValue{significand, biased, static_cast<std::uint32_t>(negative)};
  } else {
    const auto sign = static_cast<std::uint16_t>(negative ? kSignBit : 0);
    return make<T>({static_cast<std::uint16_t>(sign | biased), significand});
  }
}

// A denormal's significand, already rounded at its place: at most 2^63, which
// is the smallest normal value; 0 is a zero.
template <class T>
[[gnu::always_inline]] inline T pack_denormal(bool negative, std::uint64_t significand) {
  if constexpr (std::is_same_v<T, SoftValue>) {
    if (significand == 0) return value::zero(negative);
    const int shift = std::countl_zero(significand);
    return SoftValue{significand << shift, 1 - shift, static_cast<std::uint32_t>(negative)};
  } else {
    const auto sign = static_cast<std::uint16_t>(negative ? kSignBit : 0);
    const auto biased = static_cast<std::uint16_t>(significand >> 63);
    return make<T>({static_cast<std::uint16_t>(sign | biased), significand});
  }
}

// The high word of a b.
[[gnu::always_inline]] constexpr std::uint64_t multiply_high(std::uint64_t a, std::uint64_t b) {
  return wide::multiply(a, b).hi;
}

// The top 128 bits of the 192-bit product a b, the low word's share cut.
[[gnu::always_inline]] constexpr U128 multiply_high(U128 a, std::uint64_t b) {
  return wide::add(wide::multiply(a.hi, b), {0, multiply_high(a.lo, b)});
}

// The high two words of a b, less at most 2 units of the lower one: the
// product of the low words and the carries into the high ones are left out.
[[gnu::always_inline]] constexpr U128 multiply_high(U128 a, U128 b) {
  const U128 high = wide::multiply(a.hi, b.hi);
  const std::uint64_t m1 = multiply_high(a.hi, b.lo), m2 = multiply_high(a.lo, b.hi);
  return wide::add(high, wide::add(U128{0, m1}, U128{0, m2}));
}

[[gnu::always_inline]] constexpr bool is_negative(U128 x) {
  return (x.hi >> 63) != 0;
}

// All ones where `negative`, else 0.
[[gnu::always_inline]] constexpr std::uint64_t sign_mask(bool negative) {
  return 0 - static_cast<std::uint64_t>(negative);
}

// -x where mask is all ones, x where it is 0; without a branch, since the
// kernels' signs come as they may.
[[gnu::always_inline]] constexpr U128 negate_if(U128 x, std::uint64_t mask) {
  return wide::add(U128{x.hi ^ mask, x.lo ^ mask}, U128{0, mask & 1});
}

// a where `first`, else b; without a branch, as above.
[[gnu::always_inline]] constexpr U128 select(bool first, U128 a, U128 b) {
  const std::uint64_t mask = sign_mask(first);
  return {b.hi ^ ((a.hi ^ b.hi) & mask), b.lo ^ ((a.lo ^ b.lo) & mask)};
}

// n c modulo 2^128 for a signed n: the unsigned product of n's word, less c's
// low word one word up where n is negative.
[[gnu::always_inline]] constexpr U128 multiply_signed(std::int64_t n, U128 c) {
  const auto w = static_cast<std::uint64_t>(n);
  const U128 p = wide::multiply(w, c.lo);
  return wide::add(p, U128{w * c.hi - (c.lo & sign_mask(n < 0)), 0});
}

// x rounded to its top 64 bits, x's top bit set: to nearest, half up (the
// kernels' results are never exact halves); `carried` is set where the
// significand rounded up to the next power of two, then 2^63.
struct Rounded {
  std::uint64_t significand;
  std::int32_t carried;
};
[[gnu::always_inline]] constexpr Rounded round_top(U128 x) {
  const std::uint64_t r = x.hi + (x.lo >> 63);
  const std::uint64_t carried = r < x.hi;
  return {r | carried << 63, static_cast<std::int32_t>(carried)};
}

// x 2^shift rounded as round_top, for x's high word not 0: shifted by less
// than a word, without the branches of a general shift.
struct Normalized {
  Rounded rounded;
  int shift;
};
[[gnu::always_inline]] constexpr Normalized round_normalized(U128 x) {
  const int shift = std::countl_zero(x.hi);
  const U128 top{x.hi << shift | (x.lo >> 1) >> (63 - shift), x.lo << shift};
  return {round_top(top), shift};
}

// The extended value of sign `negative` and magnitude v 2^(exponent - 127),
// for v != 0 and a normal result: normalized and rounded once to the 64-bit
// significand, packed; on the x87 by assemble, whose loads are
// forwarded from its stores (the trigonometric kernels stalled on pack's
// ten-byte load, 50 ns a sine against 26; exp and log10 did not).
template <class T>
[[gnu::always_inline]] inline T to_extended(bool negative, int exponent, U128 v) {
  // Within a word of the top mostly: there one word's shift does.
  const int shift = wide::leading_zeros(v);
  v = shift < 64 ? U128{v.hi << shift | v.lo >> 1 >> (63 - shift), v.lo << shift}
                 : U128{v.lo << (shift - 64), 0};
  exponent -= shift;
  // round_top's, but with a branch for the rare carry: the exponent is then
  // known before the rounding's sum, which the x87's assembly waits for.
  std::uint64_t significand = v.hi + (v.lo >> 63);
  if (significand == 0) {  // all ones, rounded up to the next power of two
    significand = kIntegerBit;
    ++exponent;
  }
  if constexpr (std::is_same_v<T, SoftValue>) {
    return pack<T>(negative, kBias + exponent, significand);
  } else {
    const int sign = negative ? kSignBit : 0;
    return assemble<T>({static_cast<std::uint16_t>(sign | (kBias + exponent)), significand});
  }
}

}  // namespace rtsup::kernels::fixed
