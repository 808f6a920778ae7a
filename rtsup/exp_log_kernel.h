// The exponential and log10, evaluated in integers: fixed-point values in
// 64-bit words and two-word values. T, the extended type, appears only where
// the argument's fields are read and where the result, rounded once from
// its integer form, is packed; so every form of T runs the same integer code
// and gives the same bits.
#pragma once

#include <cstdint>

#include "exp_log_tables.h"
#include "fixed_point.h"

namespace rtsup::kernels {

#define RTSUP_KERNEL [[gnu::always_inline]] inline

// ---------------------------------------------------------------------------
// exp
//
// x = N ln2/256 + r with N = floor(x 256/ln2) and 0 <= r < ln2/256, both in
// fixed point at 2^-112: x exactly (for |x| >= 2^-49; below, its bits under
// 2^-112 go), N ln2/256 to 2^-89, so r is good to far below 2^-80. e^x =
// 2^(N/256) e^r: 2^(j/256), j = N mod 256, from the table to 2^-127; e^r =
// 1 + r + r^2/2 + q, q = r^3 (1/6 + r/24 + ... + r^4/5040) in 64-bit words
// (the first term left out, r^8/8!, is below 2^-83); their product rounded
// once to 64 bits, 2^(N div 256) the exponent, or the denormal place where
// the result lies below the normal range.

// Beyond these e^x is above the largest extended value or below half the
// smallest denormal: the results are infinity and zero.
inline constexpr int kExpOverflowArgument = 11357;    // ln 2^16384 = 11356.52...
inline constexpr int kExpUnderflowArgument = -11400;  // ln 2^-16446 = -11399.5...

namespace detail {

namespace xt = exp_log_tables;

// Below this (unbiased) exponent |x| < 2^-65 and e^x rounds to 1.
inline constexpr int kExpOneBelow = -65;
// From this one on |x| >= 2^14: e^x is infinity or zero.
inline constexpr int kExpBeyond = 14;
// x 2^112 for |x| < 2^14: the significand shifted by the exponent plus this.
inline constexpr int kExpPointShift = 49;
// Below this exponent |x| 256/ln2 < 1.
inline constexpr int kExpFirstStep = -9;

template <class T>
RTSUP_KERNEL T one() {
  return fixed::pack<T>(false, kBias, kIntegerBit);
}
template <class T>
RTSUP_KERNEL T infinite() {
  return fixed::pack<T>(false, kExponentMask, kIntegerBit);
}

// |v| 2^112 in two's complement, the bits below 2^-112 dropped.
RTSUP_KERNEL fixed::U128 exp_fixed(const fixed::Unpacked& v) {
  const int shift = v.exponent + kExpPointShift;
  fixed::U128 m{0, 0};
  if (shift >= 0) {
    m = wide::shift_left(fixed::U128{0, v.significand}, shift);
  } else if (shift > -64) {
    m.lo = v.significand >> -shift;
  }
  return fixed::negate_if(m, fixed::sign_mask(v.negative));
}

// e^(x + tail) for kExpOneBelow <= x's exponent < kExpBeyond, |tail| below
// a unit of x's last place (or none).
template <class T>
RTSUP_KERNEL T exp_fixed_point(const fixed::Unpacked& x, const fixed::Unpacked* tail) {
  using fixed::multiply_high;
  using fixed::U128;
  // floor(|x| 256/ln2): the significand's product with 256/ln2 rounded up,
  // read at the exponent; below 2^-9 it is 0. The sum with the tail and the
  // rounding of the constant move it by a step at most, which the remainder
  // below corrects.
  // The product is |x| 256/ln2 2^(54 - exponent) in its high word.
  std::int64_t n = 0;
  if (x.exponent >= kExpFirstStep) {
    n = static_cast<std::int64_t>(multiply_high(x.significand, xt::kExpStepsPerUnit) >>
                                  (54 - x.exponent));
  }
  n ^= -static_cast<std::int64_t>(x.negative);  // -n - 1 for a negative x
  U128 point = exp_fixed(x);
  if (tail != nullptr) point = wide::add(point, exp_fixed(*tail));
  // r = x - N ln2/256, in two's complement.
  U128 r = wide::subtract(point, fixed::multiply_signed(n, xt::kExpStep));
  if (fixed::is_negative(r)) {
    --n;
    r = wide::add(r, xt::kExpStep);
  } else if (!wide::less(r, xt::kExpStep)) {
    ++n;
    r = wide::subtract(r, xt::kExpStep);
  }
  // r 2^72 < 2^63.5 for the series.
  const std::uint64_t u = r.hi << 24 | r.lo >> 40;
  // q = r^3 h, h = (c3 + r c4) + r^2 ((c5 + r c6) + r^2 c7) at 2^66: the
  // coefficients at scales of their own (see the table's comment), each
  // product shifted to its sum's; the pairs side by side.
  const U128 square = wide::multiply(u, u);  // r^2 2^144
  const std::uint64_t z = square.hi;         // r^2 2^80
  const std::uint64_t low = xt::kExpSeries[0] + (multiply_high(u, xt::kExpSeries[1]) >> 10);
  std::uint64_t high = xt::kExpSeries[2] + (multiply_high(u, xt::kExpSeries[3]) >> 11);
  high += multiply_high(z, xt::kExpSeries[4]) >> 22;  // at 2^70
  const std::uint64_t h = low + (multiply_high(z, high) >> 20);
  const std::uint64_t cube = multiply_high(z, u);  // r^3 2^88
  const std::uint64_t q = multiply_high(cube, h);  // q 2^90
  // e^r - 1 = r + r^2/2 + q, times 2^128.
  const U128 e_r = wide::add(wide::add(wide::shift_left(r, 16), wide::shift_right(square, 17)),
                             wide::shift_left(U128{0, q}, 38));
  const U128 t = xt::kExp2[static_cast<std::size_t>(n & (xt::kExpSteps - 1))];
  const U128 y = wide::add(t, multiply_high(t, e_r));  // 2^(j/256) e^r times 2^127, in [1, 2)
  const std::int32_t biased = static_cast<std::int32_t>(n >> 8) + kBias;  // floor(N/256)
  if (biased >= 1) {
    const fixed::Rounded s = fixed::round_top(y);
    const std::int32_t e = biased + s.carried;
    return e < kExponentMask ? fixed::pack<T>(false, e, s.significand) : infinite<T>();
  }
  // A denormal's significand is y 2^(biased - 65): y's high word shifted
  // right by 1 - biased, rounded at its place.
  const int shift = 1 - biased;
  if (shift > 64) return fixed::pack_denormal<T>(false, 0);
  const std::uint64_t kept = shift == 64 ? 0 : y.hi >> shift;
  return fixed::pack_denormal<T>(false, kept + ((y.hi >> (shift - 1)) & 1));
}

// e^(x + tail) for any finite x and a tail as above.
template <class T>
RTSUP_KERNEL T exp_unpacked(const fixed::Unpacked& x, const fixed::Unpacked* tail) {
  if (x.exponent < kExpOneBelow) return one<T>();
  if (x.exponent >= kExpBeyond)
    return x.negative ? fixed::pack_denormal<T>(false, 0) : infinite<T>();
  return exp_fixed_point<T>(x, tail);
}

}  // namespace detail

// e^x for any finite x.
template <class T>
RTSUP_KERNEL T exp(const T& x) {
  return detail::exp_unpacked<T>(fixed::unpack(x), nullptr);
}

// e^x for |x| < 2^13, far inside the bounds.
template <class T>
RTSUP_KERNEL T exp_inside(const T& x) {
  const fixed::Unpacked v = fixed::unpack(x);
  if (v.exponent < detail::kExpOneBelow) return detail::one<T>();
  return detail::exp_fixed_point<T>(v, nullptr);
}

// e^(x + tail), |tail| at most half a unit of x's last place: pow's
// exponential of a product held as two parts.
template <class T>
RTSUP_KERNEL T exp_with_tail(const T& x, const T& tail) {
  const fixed::Unpacked t = fixed::unpack(tail);
  return detail::exp_unpacked<T>(fixed::unpack(x), &t);
}

// ---------------------------------------------------------------------------
// log10
//
// x = 2^e m with m in [0.75, 1.5); j = m 256 rounded, G the reciprocal of 1 +
// j/256 to 24 bits from the table, and r = m G - 1 exactly, at 2^-88, |r| <=
// 2^-8.58. log10 x = e log10 2 - log10 G + log10(1 + r), summed at 2^-112 and
// rounded once, with r/ln 10 = m (G/ln 10) - 1/ln 10 from the table's G/ln 10
// and, for a = |r| and z = a^2,
//   log10(1 + r) - r/ln 10 = -z h2 + sign(r) a z h3,
//   h2 = (1/2 + z (1/4 + z (1/6 + z/8)))/ln 10, h3 = (1/3 + z (1/5 + z/7))/ln 10,
// the first term left out, a^9/(9 ln 10), below 2^-71 of the result (2^-75
// near 1). Near x = 1 (e = 0, j = 0, G = 1, r = m - 1 and |r| <= 2^-9) the
// result is r (1/ln 10 - sign(r) a h2 + z h3), a product with r's own
// significand, as accurate relatively however small r is.

namespace detail {

// log10 x for a positive normal x.
template <class T>
RTSUP_KERNEL T log10_unpacked(const fixed::Unpacked& x) {
  using fixed::multiply_high;
  using fixed::U128;
  constexpr std::uint64_t kThreeHalves = 0xC000000000000000;
  constexpr int kSteps = 256;
  const int upper = x.significand >= kThreeHalves ? 1 : 0;
  const int e = x.exponent + upper;
  const int j = static_cast<int>(((x.significand >> (54 + upper)) + 1) >> 1) - kSteps;
  const xt::Log10Entry& entry = xt::kLog10[static_cast<std::size_t>(j - xt::kLog10First)];
  // m G at 2^-88: m is the significand times 2^-63 (2^-64 from 1.5 on), G
  // the table's integer times 2^-24.
  const U128 one{std::uint64_t{1} << 24, 0};
  const U128 mg = wide::multiply(x.significand, entry.g << (1 - upper));
  const U128 d = wide::subtract(mg, one);  // r 2^88
  const bool below = fixed::is_negative(d);
  const std::uint64_t below_mask = fixed::sign_mask(below);
  const U128 a = fixed::negate_if(d, below_mask);   // |r| 2^88
  const std::uint64_t u = a.hi << 48 | a.lo >> 16;  // |r| 2^72
  const std::uint64_t z = multiply_high(u, u);      // z 2^80
  // Both series at the coefficients' scales (see the table's comment).
  std::uint64_t even = xt::kLog10Even[2] + (multiply_high(z, xt::kLog10Even[3]) >> 17);
  const std::uint64_t h4 = xt::kLog10Even[1] + (multiply_high(z, even) >> 16);  // h4 2^67
  const std::uint64_t odd = xt::kLog10Odd[1] + (multiply_high(z, xt::kLog10Odd[2]) >> 17);
  const std::uint64_t h3 = xt::kLog10Odd[0] + (multiply_high(z, odd) >> 17);  // h3 2^66
  if (e == 0 && j == 0) {
    if (a == U128{0, 0}) return fixed::pack_denormal<T>(false, 0);  // log10 1 = +0
    // k = 1/ln 10 - sign(r) (a/(2 ln 10) + a z h4) + z h3, times 2^120.
    const U128 half =
        wide::add(wide::shift_left(multiply_high(a, xt::kInvLn10), 31),
                  wide::shift_left(U128{0, multiply_high(u, multiply_high(z, h4))}, 29));
    const U128 zh3 = wide::shift_left(U128{0, multiply_high(z, h3)}, 38);
    const U128 k = wide::add(
        wide::add(wide::shift_right(xt::kInvLn10, 8), fixed::negate_if(half, ~below_mask)), zh3);
    // |r| (its 64 bits at most, normalized) times k.
    const int za = wide::leading_zeros(a);
    const std::uint64_t ra = wide::shift_left(a, za).hi;
    const U128 p = wide::add(wide::multiply(ra, k.hi), U128{0, multiply_high(ra, k.lo)});
    const int zp = wide::leading_zeros(p);
    const fixed::Rounded s = fixed::round_top(wide::shift_left(p, zp));
    return fixed::pack<T>(below, kBias + 47 - za - zp + s.carried, s.significand);
  }
  // r/ln 10 2^112 = m G/ln 10 - 1/ln 10, and the series, z h2 at 2^-82 and
  // a z h3 at 2^-90.
  const U128 mgi = wide::add(wide::multiply(x.significand, entry.g_inv.hi),
                             U128{0, multiply_high(x.significand, entry.g_inv.lo)});
  const U128 linear =
      wide::subtract(wide::shift_right(mgi, 15 + upper), wide::shift_right(xt::kInvLn10, 16));
  // z h2 at 2^-82: z's cut and the product's leave it up to 1.9 units low,
  // one unit added centres the error.
  const std::uint64_t h2 = xt::kLog10Even[0] + (multiply_high(z, h4) >> 17);  // h2 2^66
  const std::uint64_t zh2 = multiply_high(z, h2) + 1;
  const std::uint64_t azh3 = multiply_high(multiply_high(z, u), h3);
  const U128 series =
      wide::subtract(fixed::negate_if(wide::shift_left(U128{0, azh3}, 22), below_mask),
                     wide::shift_left(U128{0, zh2}, 30));
  // e log10 2 - log10 G + log10(1 + r), at 2^-112 in two's complement.
  U128 v = wide::add(wide::add(fixed::multiply_signed(e, xt::kLog10Of2), entry.t),
                     wide::add(linear, series));
  const bool negative = fixed::is_negative(v);
  v = fixed::negate_if(v, fixed::sign_mask(negative));
  // |v| >= 2^-10.2 2^112: its high word is never 0.
  const fixed::Normalized s = fixed::round_normalized(v);
  return fixed::pack<T>(negative, kBias + 15 - s.shift + s.rounded.carried, s.rounded.significand);
}

}  // namespace detail

// log10 x for a positive normal x.
template <class T>
RTSUP_KERNEL T log10(const T& x) {
  return detail::log10_unpacked<T>(fixed::unpack(x));
}

#undef RTSUP_KERNEL

}  // namespace rtsup::kernels
