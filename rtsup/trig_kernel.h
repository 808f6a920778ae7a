// sin, cos and tan, evaluated in integers.
//
// The argument is reduced against pi held to 64 bits, pi64 = P 2^-62,
// exactly: x = N pi64/128 + r with N the integer nearest x 128/pi64. For
// |x| >= 2^-7 x lies on the grid of 2^-70 and so does N pi64/128 = 2 N P
// 2^-70, so r is exact as |r| 2^70, which is below 2^64; below 2^-7 N is 0
// and r is x itself. N gives the nearest multiple n of pi64/2, by the
// quadrant rule, and y = x - n pi64/2 = j pi64/128 + r with |j| <= 32; by
// symmetry the value is +-sin or +-cos of i pi64/128 + r' with i = |j| and
// r' = +-r. For i >= 1 that is A cos r' + B sin r' with A, B from a table
// of 128-bit fractions; at i = 0 it is sin r' or cos r' alone, computed in a
// relative form (r's significand and exponent) so that a small result
// keeps its accuracy. The series of sin r, cos r and tan r run on 64-bit
// fractions of w = (r 2^6)^2.
//
// The extended type T appears only at the entry (the argument's fields)
// and at the exit (one rounding of the integer result to 64 bits), and in
// the tangent's exact pole, whose division by an exact zero is the rule's
// division-by-zero exception: every form computes the same bits.
#pragma once

#include <bit>
#include <cstdint>

#include "extended_ops.h"
#include "fixed_point.h"
#include "trig_tables.h"

namespace rtsup::kernels {

// Compiled into the caller, as every kernel (see elementary_kernels.h).
#define RTSUP_TRIG_KERNEL [[gnu::always_inline]] inline

// x = n pi64/2 + r exactly, |r| <= pi64/4 plus a rounding of n, for |x| <=
// 2^31: what the emulated sine and cosine build on.
template <class T>
struct Reduction {
  T r;
  std::int32_t n;  // the low bits of the multiple
};

namespace trig {

using fixed::multiply_high;
using fixed::U128;
namespace t = trig_tables;

// Below 2^-33 sin x and tan x round to x and cos x to 1: x^2/6 is below
// 2^-68 of x.
inline constexpr int kTinyExponent = -33;
// From 2^-7 on x lies on the grid of 2^-70 (kGridBits), and N pi64/128 does
// too; below it (and up to pi64/256) N is 0.
inline constexpr int kGridBits = 70;
inline constexpr int kFirstGridExponent = -7;
inline constexpr std::uint32_t kQuarter = 64;  // steps in pi64/2

// |x| = significand 2^(exponent - 63); a zero or a denormal is tiny.
using Argument = fixed::Unpacked;

template <class T>
RTSUP_TRIG_KERNEL Argument argument(const T& x) {
  return fixed::unpack(x);
}

// An encoding without the integer bit above the denormals (an unnormal)
// has no value: T's own operation on it raises the invalid operation, as
// every operation of the type does.
RTSUP_TRIG_KERNEL bool unsupported(const Argument& a) {
  return (a.significand & kIntegerBit) == 0;
}

// x = N pi64/128 + r, for 2^-33 <= |x| <= 2^31.
struct Steps {
  std::uint32_t step;  // N modulo 2^32, N of x's sign
  bool negative;       // r < 0 (an exact zero is +0)
  bool on_grid;        // magnitude = |r| 2^70; else r = x and magnitude is its significand
  std::uint64_t magnitude;
};

RTSUP_TRIG_KERNEL Steps reduce(const Argument& a) {
  if (a.exponent < kFirstGridExponent) return {0, a.negative, false, a.significand};
  // N = x 128/pi64 rounded: the high word of the significand times 128/pi64
  // 2^58 is that times 2^(57 - exponent), to 2^-27 of a step. N is nearest
  // but within 2^-26 of a step from a half, where either neighbour keeps
  // |r| 2^70 below 2^64. x 2^70 is the significand 0 to 38 places up.
  const std::uint64_t p = wide::multiply(a.significand, t::kStepsPerUnit).hi;
  const std::uint64_t n = ((p >> (56 - a.exponent)) + 1) >> 1;
  const int up = a.exponent - kFirstGridExponent;
  const U128 x70{a.significand >> 1 >> (63 - up), a.significand << up};
  const U128 d = wide::subtract(x70, wide::shift_left(wide::multiply(n, t::kPi64), 1));
  const bool below = (d.hi >> 63) != 0;
  const std::uint64_t mask = fixed::sign_mask(below);
  const std::uint64_t magnitude = (d.lo ^ mask) - mask;
  const auto sign = static_cast<std::uint32_t>(fixed::sign_mask(a.negative));
  const auto step = (static_cast<std::uint32_t>(n) ^ sign) - sign;
  return {step, magnitude != 0 && below != a.negative, true, magnitude};
}

// Where y = x - n pi64/2 falls: y = j pi64/128 + r, reflected to i = |j|
// and r' = r for j >= 0, -r below.
struct Place {
  int i;                   // 0..32
  std::uint32_t quadrant;  // n modulo 4
  bool flipped;            // j < 0
  bool negative;           // r' < 0
};

RTSUP_TRIG_KERNEL Place place(const Steps& s, std::uint32_t quarter_turns) {
  const std::uint32_t k = s.step + quarter_turns * kQuarter + kQuarter / 2;
  std::uint32_t quadrant = k / kQuarter;
  int j = static_cast<int>(k % kQuarter) - static_cast<int>(kQuarter / 2);
  // The boundary step belongs to the quadrant above it (j = -32) but for an
  // argument below the boundary, which belongs to the one before (j = 32),
  // and for one on it (+-pi64/4, the only one a value can hold), whose
  // nearest multiples tie: the even one of x's own.
  const bool tie_down = s.magnitude == 0 && ((s.step + kQuarter / 2) / kQuarter) % 2 != 0;
  if (j == -static_cast<int>(kQuarter / 2) && (s.negative || tie_down)) {
    j = -j;
    --quadrant;
  }
  const bool flipped = j < 0;
  return {flipped ? -j : j, quadrant % 4, flipped, s.negative != flipped};
}

// The series, by Horner's rule on 64-bit fractions; the coefficients carry
// their powers of 2^-12.
// (r - sin r) / r^3 times 2^66.
RTSUP_TRIG_KERNEL std::uint64_t sin_series(std::uint64_t w) {
  const std::uint64_t* c = t::kSinSeries;
  std::uint64_t p = c[2] - multiply_high(w, c[3]);
  p = c[1] - multiply_high(w, p);
  return c[0] - multiply_high(w, p);
}
// r^2/2 - (1 - cos r) times 2^92: r^4 (1/24 - ...) from its series in
// 2^68, times w^2.
RTSUP_TRIG_KERNEL std::uint64_t cos_tail(std::uint64_t w) {
  const std::uint64_t* c = t::kCosSeries;
  const std::uint64_t p = c[0] - multiply_high(w, c[1] - multiply_high(w, c[2]));
  return multiply_high(w, multiply_high(w, p));
}
// (tan r - r) / r^3 times 2^65.
RTSUP_TRIG_KERNEL std::uint64_t tan_series(std::uint64_t w) {
  const std::uint64_t* c = t::kTanSeries;
  std::uint64_t p = c[3] + multiply_high(w, c[4]);
  p = c[2] + multiply_high(w, p);
  p = c[1] + multiply_high(w, p);
  return c[0] + multiply_high(w, p);
}

// The step's sine and cosine, i >= 1, times 2^128.
struct Step {
  U128 s, c;
};
RTSUP_TRIG_KERNEL Step step(int i) {
  const std::uint64_t* e = t::kSinCos[i - 1];
  return {{e[0], e[1]}, {e[2], e[3]}};
}

// sin(theta + r') (or cos) for theta = i pi64/128, i >= 1, and |r'| =
// magnitude 2^-70, times 2^128:
//   sin(theta + r') = S + sgn(r') C |sin r'| - S (1 - cos r')
//   cos(theta + r') = C - sgn(r') S |sin r'| - C (1 - cos r')
// The result is above pi64/256 and at least half of the first term; each
// other term is held to 2^-75 of it or better.
RTSUP_TRIG_KERNEL U128 at_step(const Place& p, std::uint64_t magnitude, bool cosine) {
  const Step e = step(p.i);
  const U128 a = fixed::select(cosine, e.c, e.s);
  const U128 b = fixed::select(cosine, e.s, e.c);
  // r'^2 2^140 exactly, w its high word; (1 - cos r') 2^141 = r'^2 2^140 -
  // its tail; r' - sin r' = sm 2^-85.
  const U128 square = wide::multiply(magnitude, magnitude);
  const std::uint64_t w = square.hi;
  const std::uint64_t tail = cos_tail(w);
  const U128 one_minus_cos = wide::subtract(square, {tail >> 15, tail << 49});
  const U128 rus = wide::multiply(magnitude, multiply_high(w, sin_series(w)));
  const std::uint64_t sm = rus.hi << 1 | rus.lo >> 63;
  const U128 a_cos = wide::subtract(a, wide::shift_right(multiply_high(a, one_minus_cos), 13));
  const U128 b_sin = wide::subtract(wide::shift_right(multiply_high(b, magnitude), 6),
                                    wide::shift_right(wide::multiply(b.hi, sm), 21));
  return wide::add(a_cos, fixed::negate_if(b_sin, fixed::sign_mask(p.negative != cosine)));
}

// r in a relative form, for the values at i = 0: |r| = m 2^(exponent -
// 63), m's top bit set (m = 0 for an exact zero), r^2 2^128 and w.
struct Relative {
  std::uint64_t m;
  int exponent;
  U128 square;
  std::uint64_t w;
};

RTSUP_TRIG_KERNEL Relative relative(const Steps& s, const Argument& a) {
  if (s.on_grid && s.magnitude == 0) return {0, 0, {0, 0}, 0};
  // r^2 2^128 = m^2 2^(2 exponent + 2), exponent in [-33, -7]
  const int shift = s.on_grid ? std::countl_zero(s.magnitude) : 0;
  const std::uint64_t m = s.on_grid ? s.magnitude << shift : a.significand;
  const int exponent = s.on_grid ? kFirstGridExponent - shift : a.exponent;
  const U128 square = s.on_grid ? wide::shift_right(wide::multiply(s.magnitude, s.magnitude), 12)
                                : wide::shift_right(wide::multiply(m, m), -2 * exponent - 2);
  return {m, exponent, square, wide::shift_right(square, 52).lo};  // w = r^2 2^76
}

template <class T>
RTSUP_TRIG_KERNEL T sin_or_cos(const T& x, std::uint32_t quarter_turns) {
  const Argument a = argument(x);
  if (a.exponent < kTinyExponent) return quarter_turns == 0 ? x : T(1.0L);
  if (unsupported(a)) return x - x;
  const Steps s = reduce(a);
  const Place p = place(s, quarter_turns);
  const bool cosine = (p.quadrant & 1) != 0;
  const bool negative = (p.quadrant >> 1 != 0) != (p.flipped && !cosine);
  if (p.i != 0) return fixed::to_extended<T>(negative, -1, at_step(p, s.magnitude, cosine));
  const Relative r = relative(s, a);
  if (cosine) {
    const std::uint64_t tail = cos_tail(r.w);
    const U128 one_minus_cos =
        wide::subtract(wide::shift_right(r.square, 1), {tail >> 28, tail << 36});
    if (one_minus_cos == U128{0, 0}) return negative ? T(-1.0L) : T(1.0L);
    return fixed::to_extended<T>(negative, -1, wide::subtract({0, 0}, one_minus_cos));
  }
  if (r.m == 0) return T(0.0L);  // an exact zero is +0, as an exact difference is
  // |sin r| = |r| (1 - t), t 2^130 from the whole square (w alone would hold
  // a small r's square to too few bits)
  const U128 t = multiply_high(r.square, sin_series(r.w));
  return fixed::to_extended<T>(
      negative != p.negative, r.exponent,
      wide::subtract({r.m, 0}, wide::shift_right(multiply_high(t, r.m), 2)));
}

// a / b for two-word values a, b > 0: q with a/b = q 2^(exponent - 127),
// to about 2^-90 of it. The quotient's first word by one division by b's
// head, the rest of b taken into the exact remainder; the remainder's
// quotient needs only some 30 bits, by the heads' top words (a quotient of
// 32 bits divides faster). Neither step branches.
struct Quotient {
  U128 q;
  int exponent;
};

RTSUP_TRIG_KERNEL Quotient divide(U128 a, U128 b) {
  const int la = wide::leading_zeros(a), lb = wide::leading_zeros(b);
  const U128 n = wide::shift_right(wide::shift_left(a, la), 1);  // n.hi < 2^63 <= d.hi
  const U128 d = wide::shift_left(b, lb);
  const wide::Division q1 = wide::divide(n, d.hi);
  // n 2^64 - q1 d = remainder 2^64 - q1 d.lo, within (-2d, d)
  const U128 have{q1.remainder, 0};
  const U128 owe = wide::multiply(q1.quotient, d.lo);
  const std::uint64_t short_of = fixed::sign_mask(wide::less(have, owe));
  const U128 rest = fixed::negate_if(wide::subtract(have, owe), short_of);
  const std::uint64_t q2 = rest.hi / (d.hi >> 32) << 30;
  // n 2^126 / d = q1 2^62 +- q2
  const U128 head{q1.quotient >> 2, q1.quotient << 62};
  return {wide::add(head, fixed::negate_if({0, q2}, short_of)), lb - la + 2};
}

}  // namespace trig

template <class T>
RTSUP_TRIG_KERNEL T sin(const T& x) {
  return trig::sin_or_cos(x, 0);
}

// cos x is the sine a quarter period on.
template <class T>
RTSUP_TRIG_KERNEL T cos(const T& x) {
  return trig::sin_or_cos(x, 1);
}

// tan y = sin y / cos y for an even quadrant, -cos y / sin y for an odd
// one. For i >= 1 both divided by cos r': (S + sgn(r') C t) / (C - sgn(r') S t)
// with t = |tan r'|, each sum positive and held to 2^-76 of it; the quotient
// by one division of two-word values. At i = 0 the value is tan r' or its
// reciprocal, in the relative form; an exact pole (r = 0 in an odd quadrant)
// divides by an exact zero.
template <class T>
RTSUP_TRIG_KERNEL T tan(const T& x) {
  using namespace trig;
  const Argument a = argument(x);
  if (a.exponent < kTinyExponent) return x;
  if (unsupported(a)) return x - x;
  const Steps s = reduce(a);
  const Place p = place(s, 0);
  const bool odd = (p.quadrant & 1) != 0;
  const bool negative = odd != p.flipped;
  if (p.i != 0) {
    const Step e = step(p.i);
    // t = |r'| + tm 2^-84, tm = |r'| u with u 2^141 from the whole square
    // r'^2 2^140 (as at i = 0); and the sums times 2^127
    const U128 square = wide::multiply(s.magnitude, s.magnitude);
    const U128 u = multiply_high(square, tan_series(square.hi));
    const std::uint64_t tm = wide::shift_right(multiply_high(u, s.magnitude), 63).lo;
    const auto times_t = [&](U128 f) {
      return wide::add(wide::shift_right(multiply_high(f, s.magnitude), 7),
                       wide::shift_right(wide::multiply(f.hi, tm), 21));
    };
    const std::uint64_t below = fixed::sign_mask(p.negative);
    const U128 sine = wide::add(wide::shift_right(e.s, 1), fixed::negate_if(times_t(e.c), below));
    const U128 cosine =
        wide::add(wide::shift_right(e.c, 1), fixed::negate_if(times_t(e.s), ~below));
    const Quotient q = divide(fixed::select(odd, cosine, sine), fixed::select(odd, sine, cosine));
    return fixed::to_extended<T>(negative, q.exponent, q.q);
  }
  const Relative r = relative(s, a);
  if (r.m == 0) {
    if (odd) return T(1.0L) / (x - x);  // the pole
    return T(0.0L);
  }
  // |tan r| = |r| (1 + u), as v 2^(exponent + 1 - 127)
  const U128 u = multiply_high(r.square, tan_series(r.w));  // as t above, times 2^129
  const U128 v = wide::add({r.m >> 1, r.m << 63}, wide::shift_right(multiply_high(u, r.m), 2));
  if (!odd) return fixed::to_extended<T>(negative != p.negative, r.exponent + 1, v);
  const Quotient q = divide({kIntegerBit, 0}, v);
  return fixed::to_extended<T>(negative != p.negative, q.exponent - (r.exponent + 1), q.q);
}

// The emulated sine and cosine's reduction, from the same steps: r = j
// pi64/128 + r_steps, exact in 64 bits (x's grid is 2^-64 or finer only
// where n = 0 and r = x).
template <class T>
RTSUP_TRIG_KERNEL Reduction<T> reduce_quadrants(const T& x) {
  using namespace trig;
  const Argument a = argument(x);
  if (a.exponent < kTinyExponent) return {x, 0};
  if (unsupported(a)) return {x - x, 0};
  const Steps s = reduce(a);
  if (!s.on_grid) return {x, 0};
  const Place p = place(s, 0);
  // r 2^70 = j 2P + r_steps 2^70, signed
  const U128 jp = wide::shift_left(wide::multiply(static_cast<std::uint64_t>(p.i), t::kPi64), 1);
  const U128 r70 = wide::add(fixed::negate_if(jp, fixed::sign_mask(p.flipped)),
                             fixed::negate_if({0, s.magnitude}, fixed::sign_mask(s.negative)));
  const auto n = static_cast<std::int32_t>(p.quadrant);
  if (r70 == U128{0, 0}) return {T(0.0L), n};
  const bool negative = (r70.hi >> 63) != 0;
  return {fixed::to_extended<T>(negative, 127 - kGridBits,
                                fixed::negate_if(r70, fixed::sign_mask(negative))),
          n};
}

#undef RTSUP_TRIG_KERNEL

}  // namespace rtsup::kernels
