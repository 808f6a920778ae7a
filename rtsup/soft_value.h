// The software form's values inside the elementary kernels: the software
// extended type unpacked, with the kernels' operations on it.
//
// Each operation rounds exactly as SoftExtended's does, to the same bits, so
// a kernel computes the same results on these values as on SoftExtended or
// on the x87. What it leaves out is what the kernels do not need: the
// classes of every operand (a kernel's values are finite) and the exception
// flags (the frames discard them; none of the exceptions that stop a
// program can arise there but the tangent's division at a pole, which goes
// the SoftExtended way and traps as it does). A result outside the normal
// range (a denormal or an overflow) is rounded by the software type's own
// edge rounding.
//
// Values come in from SoftExtended finite, zero or denormal (SoftExtended's
// form runs the kernel for anything else) and go back packed.
#pragma once

#include <bit>
#include <cstdint>

#include "extended_ops.h"
#include "rtsup/soft_extended.h"
#include "rtsup/uint128.h"

namespace rtsup::kernels {

// significand x 2^(exponent - bias - 63) with the significand's top bit set
// (a denormal's value normalized, its exponent below 1), or a zero:
// significand 0 and an exponent below every other. An infinity (only ever
// a result) has the exponent of the infinities.
struct SoftValue {
  std::uint64_t significand;
  std::int32_t exponent;
  std::uint32_t negative;  // 0 or 1

  constexpr SoftValue() : significand(0), exponent(kZeroExponent), negative(0) {}
  constexpr SoftValue(std::uint64_t s, std::int32_t e, std::uint32_t n)
      : significand(s), exponent(e), negative(n) {}
  // Literals of the kernels (0.5L, 2.0L): through the software type, so
  // every host reads them alike.
  constexpr SoftValue(long double v) : SoftValue(from(SoftExtended(v))) {}

  static constexpr std::int32_t kZeroExponent = -(1 << 20);

  // A finite SoftExtended value (denormals included) or an infinity.
  static constexpr SoftValue from(SoftExtended x) {
    const std::uint64_t s = x.significand();
    const auto n = static_cast<std::uint32_t>(x.negative());
    if (x.biased_exponent() != 0) return {s, x.biased_exponent(), n};
    if (s == 0) return {0, kZeroExponent, n};
    const int shift = std::countl_zero(s);
    return {s << shift, 1 - shift, n};
  }
};

constexpr SoftExtended to_soft_extended(SoftValue v) {
  const auto sign = static_cast<std::uint16_t>(v.negative << 15);
  if (v.significand == 0) return SoftExtended::from_bits(sign, 0);
  if (v.exponent >= 1) {
    return SoftExtended::from_bits(static_cast<std::uint16_t>(sign | v.exponent), v.significand);
  }
  // A denormal, whose bits below its place are zero: it was rounded there.
  return SoftExtended::from_bits(sign, v.significand >> (1 - v.exponent));
}

namespace value {

inline constexpr std::int32_t kBias = SoftExtended::kBias;
inline constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;

constexpr SoftValue zero(std::uint32_t negative) {
  return {0, SoftValue::kZeroExponent, negative};
}

// Rounding beyond the normal range: the software type's own, from the
// unrounded significand; its flags reach the environment as any
// operation's would.
[[gnu::noinline]] constexpr SoftValue round_edge(std::uint32_t negative, std::int32_t exponent,
                                                 wide::U128 sig) {
  return SoftValue::from(soft::deliver(soft::round_pack_edge(negative != 0, exponent, sig, 0)));
}

// hi:lo / 2^127 x 2^(exponent - bias), hi's top bit set, to nearest even:
// lo holds what lies below the last place, its lowest bit sticky.
[[gnu::always_inline]] constexpr SoftValue round(std::uint32_t negative, std::int32_t exponent,
                                                 std::uint64_t hi, std::uint64_t lo) {
  if (exponent < 1 || exponent >= SoftExtended::kMaxExponent - 1) {
    return round_edge(negative, exponent, {hi, lo});
  }
  // Up when lo is above half a unit, or half with hi odd: exactly when
  // lo + (hi odd) + (half - 1) carries.
  std::uint64_t below;
  const std::uint64_t up = __builtin_add_overflow(lo, (kHalf - 1) + (hi & 1), &below);
  const std::uint64_t r = hi + up;
  const std::uint64_t carried = r < hi;  // all ones rounded up: 2^64
  return {r | carried << 63, exponent + static_cast<std::int32_t>(carried), negative};
}

// The order of the magnitudes: a zero's exponent is below all others.
[[gnu::always_inline]] constexpr bool magnitude_less(SoftValue a, SoftValue b) {
  return a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand);
}

// |big| - |small| for |big| >= |small| > 0 within a place of each other,
// where all but a few bits may cancel: exact, then normalized.
[[gnu::always_inline]] constexpr SoftValue subtract_close(SoftValue big, std::uint64_t a,
                                                          std::uint64_t b) {
  const std::uint64_t low = 0 - b;
  const std::uint64_t high = big.significand - a - (b != 0);
  if (high == 0) {
    if (low == 0) return zero(0);  // exact cancellation is +0
    const int shift = std::countl_zero(low);
    return round(big.negative, big.exponent - 64 - shift, low << shift, 0);
  }
  const int shift = std::countl_zero(high);
  return round(big.negative, big.exponent - shift, high << shift | low >> 1 >> (63 - shift),
               low << shift);
}

[[gnu::always_inline]] constexpr SoftValue add(SoftValue a, SoftValue b) {
  const bool swap = magnitude_less(a, b);
  const SoftValue big = swap ? b : a, small = swap ? a : b;
  // A zero's exponent is below all others: a zero beside anything else
  // ends at the next test, and only two zeros meet here.
  if (big.significand == 0) return zero(a.negative & b.negative);  // only -0 + -0 is -0
  const auto d = static_cast<std::uint32_t>(big.exponent - small.exponent);
  // Below a quarter of the larger one's last unit the smaller one cannot
  // move the rounded sum, which is the larger one.
  if (d > 65) return big;
  // The smaller significand aligned to the larger one's: the word beside
  // it (hi) and the word below its last place (lo), whose lowest bit is
  // sticky where a bit falls out.
  std::uint64_t hi, lo;
  const std::uint64_t m = small.significand;
  if (d < 64) {
    hi = m >> d;
    lo = d == 0 ? 0 : m << (64 - d);
  } else {
    hi = 0;
    lo = d == 64 ? m : (m >> 1) | (m & 1);
  }
  if (big.negative == small.negative) {
    const std::uint64_t sum = big.significand + hi;
    if (sum >= hi) return round(big.negative, big.exponent, sum, lo);
    // Carried: one place down, the bit shifted out kept sticky.
    return round(big.negative, big.exponent + 1, sum >> 1 | kHalf, sum << 63 | lo >> 1 | (lo & 1));
  }
  // The difference keeps its top bit, or loses one place, unless the two
  // are within a place of each other.
  if (d <= 1) return subtract_close(big, hi, lo);
  const std::uint64_t low = 0 - lo;
  const std::uint64_t high = big.significand - hi - (lo != 0);
  if (high >> 63) return round(big.negative, big.exponent, high, low);
  return round(big.negative, big.exponent - 1, high << 1 | low >> 63, low << 1);
}

// The product of two non-zero significands, normalized, before rounding.
struct Product {
  std::uint64_t hi, lo;
  std::int32_t exponent;
};
[[gnu::always_inline]] constexpr Product product(SoftValue a, SoftValue b) {
  const wide::U128 p = wide::multiply(a.significand, b.significand);  // in [2^126, 2^128)
  const std::int32_t e = a.exponent + b.exponent - kBias;
  if (p.hi >> 63) return {p.hi, p.lo, e + 1};
  return {p.hi << 1 | p.lo >> 63, p.lo << 1, e};
}

[[gnu::always_inline]] constexpr SoftValue multiply(SoftValue a, SoftValue b) {
  const std::uint32_t negative = a.negative ^ b.negative;
  if (a.significand == 0 || b.significand == 0) return zero(negative);
  const Product p = product(a, b);
  return round(negative, p.exponent, p.hi, p.lo);
}

[[gnu::always_inline]] constexpr SoftValue divide(SoftValue a, SoftValue b) {
  // A zero divisor raises the division by zero as the software type does.
  if (b.significand == 0) {
    return SoftValue::from(soft::deliver(soft::divide(to_soft_extended(a), to_soft_extended(b))));
  }
  const std::uint32_t negative = a.negative ^ b.negative;
  if (a.significand == 0) return zero(negative);
  // The quotient's significand as the software type forms it.
  const soft::SignificandQuotient q = soft::divide_significands(a.significand, b.significand);
  return round(negative, a.exponent - b.exponent + kBias - q.down, q.quotient, q.below);
}

constexpr bool less(SoftValue a, SoftValue b) {
  if (a.negative != b.negative) {
    return a.negative != 0 && (a.significand | b.significand) != 0;  // -0 == +0
  }
  return a.negative ? magnitude_less(b, a) : magnitude_less(a, b);
}

constexpr bool equal(SoftValue a, SoftValue b) {
  if (a.significand == 0 && b.significand == 0) return true;
  return a.significand == b.significand && a.exponent == b.exponent && a.negative == b.negative;
}

// a b as the rounded product and its exact error, both from one product of
// the significands: what Dekker's product of split halves gives as long as
// no part of it leaves the normal range, which the window here keeps (it
// holds the kernels' values with room). Outside it, zeros included, the
// caller runs the split product itself.
inline constexpr std::int32_t kExactLow = 256;
inline constexpr std::int32_t kExactHigh = SoftExtended::kMaxExponent - 256;

[[gnu::always_inline]] constexpr bool exact_product_fits(SoftValue a, SoftValue b) {
  const auto inside = [](std::int32_t e) {
    return static_cast<std::uint32_t>(e - kExactLow) <=
           static_cast<std::uint32_t>(kExactHigh - kExactLow);
  };
  return a.significand != 0 && b.significand != 0 && inside(a.exponent) && inside(b.exponent) &&
         inside(a.exponent + b.exponent - kBias);
}

struct ExactProduct {
  SoftValue hi, lo;
};

[[gnu::always_inline]] constexpr ExactProduct exact_product(SoftValue a, SoftValue b) {
  const std::uint32_t negative = a.negative ^ b.negative;
  const Product p = product(a, b);
  const std::uint64_t up = soft::round_up(p.hi, p.lo);
  const std::uint64_t r = p.hi + up;
  const std::uint64_t carried = r < p.hi;
  const SoftValue hi{r | carried << 63, p.exponent + static_cast<std::int32_t>(carried), negative};
  // The error: the low word below the kept bits, or its complement when
  // the product was rounded up, with the opposite sign.
  const std::uint64_t rest = up ? 0 - p.lo : p.lo;
  if (rest == 0) return {hi, zero(0)};  // an exact product's error is +0
  const int shift = std::countl_zero(rest);
  return {hi, {rest << shift, p.exponent - 64 - shift, negative ^ static_cast<std::uint32_t>(up)}};
}

}  // namespace value

constexpr SoftValue operator-(SoftValue a) {
  return {a.significand, a.exponent, a.negative ^ 1};
}
[[gnu::always_inline]] constexpr SoftValue operator+(SoftValue a, SoftValue b) {
  return value::add(a, b);
}
[[gnu::always_inline]] constexpr SoftValue operator-(SoftValue a, SoftValue b) {
  return value::add(a, -b);
}
[[gnu::always_inline]] constexpr SoftValue operator*(SoftValue a, SoftValue b) {
  return value::multiply(a, b);
}
[[gnu::always_inline]] constexpr SoftValue operator/(SoftValue a, SoftValue b) {
  return value::divide(a, b);
}
constexpr bool operator<(SoftValue a, SoftValue b) {
  return value::less(a, b);
}
constexpr bool operator>(SoftValue a, SoftValue b) {
  return value::less(b, a);
}
constexpr bool operator==(SoftValue a, SoftValue b) {
  return value::equal(a, b);
}

template <>
struct Form<SoftValue> {
  static constexpr SoftValue make(Bits b) {
    return SoftValue::from(SoftExtended::from_bits(b.sign_exponent, b.significand));
  }
  using Narrow = SoftValue;
  static constexpr SoftValue make_narrow(Bits b) { return make(b); }
  // Of a normal value.
  static std::uint64_t significand(const SoftValue& x) { return x.significand; }
  static std::uint16_t sign_exponent(const SoftValue& x) {
    return static_cast<std::uint16_t>(x.negative << 15 | static_cast<std::uint32_t>(x.exponent));
  }
  static SoftValue from_integer(std::int64_t n) {
    if (n == 0) return {};
    const bool negative = n < 0;
    const std::uint64_t m =
        negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const int shift = std::countl_zero(m);
    return {m << shift, kBias + 63 - shift, static_cast<std::uint32_t>(negative)};
  }
};

}  // namespace rtsup::kernels
