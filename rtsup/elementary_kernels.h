// The numerical kernels of the elementary functions, written once over the
// extended type T: the x87's long double or SoftExtended. They use only T's
// own correctly rounded + - * /, its comparisons and the exact operations of
// extended_ops.h, so both forms run the same operations on the same bits and
// give the same results by construction. None uses the host's maths library
// or any wider type.
//
// Where a result needs more than 64 bits on the way, it is carried as an
// unevaluated sum hi + lo of two extended values, built with the exact
// sums and products below (Dekker's and Knuth's): these hold as long as no
// intermediate leaves the normal range, which each kernel's range keeps.
//
// The exponential and log10 are computed in integers instead
// (exp_log_kernel.h); pow's general path takes its exponential from there.
//
// The rules around the kernels (argument classes, bounds, errors, the
// control word) are elementary.cpp's; a kernel takes an argument the rules
// have let through and raises no error of its own, except the tangent's
// division at an exact pole, which is the rule.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "elementary_tables.h"
#include "exp_log_kernel.h"
#include "extended_ops.h"
#include "soft_value.h"

namespace rtsup::kernels {

// Each kernel is compiled into the function that calls it: called, the
// x87 form would pass its argument and result through memory in ten-byte
// stores and loads, which cost more than the arithmetic around them.
#define RTSUP_KERNEL [[gnu::always_inline]] inline

template <class T>
constexpr T infinity() {
  return make<T>({kExponentMask, kIntegerBit});
}

template <class T>
struct Parts {
  T hi, lo;
};

namespace detail {

// Splits a into a head of 32 significant bits and an exact rest (Veltkamp).
template <class T>
RTSUP_KERNEL Parts<T> split(T a) {
  const T splitter = make<T>({kBias + 32, 0x8000000080000000});  // 2^32 + 1
  const T t = a * splitter;
  const T head = t - (t - a);
  return {head, a - head};
}

// a + b exactly; |a| >= |b| or a = 0.
template <class T>
RTSUP_KERNEL Parts<T> fast_two_sum(T a, T b) {
  const T s = a + b;
  return {s, b - (s - a)};
}

// a + b exactly, for any order of magnitude.
template <class T>
RTSUP_KERNEL Parts<T> two_sum(T a, T b) {
  const T s = a + b;
  const T v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}

// The software form's values give a b exactly straight from the product of
// their significands: the same two values as the split product below, which
// Dekker showed to be the rounded product and its exact error whenever no
// part leaves the normal range.
template <class T>
RTSUP_KERNEL bool exact_product(T a, T b, Parts<T>& p) {
  if constexpr (std::is_same_v<T, SoftValue>) {
    if (!value::exact_product_fits(a, b)) return false;
    const value::ExactProduct e = value::exact_product(a, b);
    p = {e.hi, e.lo};
    return true;
  }
  return false;
}

// a b exactly, with b also given split into two halves of 32 bits.
template <class T>
RTSUP_KERNEL Parts<T> two_product(T a, T b, Parts<T> b_split) {
  if (Parts<T> exact; exact_product(a, b, exact)) return exact;
  const T p = a * b;
  const Parts<T> as = split(a);
  const T e =
      ((as.hi * b_split.hi - p) + as.hi * b_split.lo + as.lo * b_split.hi) + as.lo * b_split.lo;
  return {p, e};
}

template <class T>
RTSUP_KERNEL Parts<T> two_product(T a, T b) {
  if (Parts<T> exact; exact_product(a, b, exact)) return exact;
  return two_product(a, b, split(b));
}

// (hi + lo)^2 and (hi + lo) b, to about 2^-124 relative: the head's
// product exact, its error and the tail's terms summed into the new tail.
template <class T>
RTSUP_KERNEL Parts<T> square(Parts<T> a) {
  const Parts<T> p = two_product(a.hi, a.hi);
  return {p.hi, p.lo + T(2.0L) * (a.hi * a.lo)};
}

template <class T>
RTSUP_KERNEL Parts<T> multiply(Parts<T> a, T b, Parts<T> b_split) {
  const Parts<T> p = two_product(a.hi, b, b_split);
  return {p.hi, p.lo + a.lo * b};
}

// a / b for sums of two parts, b renormalized: the quotient through the
// reciprocal of b's head (one division), corrected by the exact remainder.
template <class T>
RTSUP_KERNEL Parts<T> divide(Parts<T> a, Parts<T> b) {
  const T y = T(1.0L) / b.hi;
  const T q = a.hi * y;
  const Parts<T> p = two_product(q, b.hi);
  const T remainder = (((a.hi - p.hi) - p.lo) + a.lo) - q * b.lo;
  return fast_two_sum(q, remainder * y);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The tables, as values of T; the parts of 53 bits or fewer in Narrow<T>.

template <class T>
struct TrigEntry {
  T a;                             // the value at the step
  Narrow<T> a_lo, b_head, b_tail;  // its rest, and the derivative
};

template <class T>
struct LogEntry {
  Narrow<T> g, t_hi, t_lo;  // G, and -ln G
};

namespace detail {

template <class T, std::size_t N, std::size_t M, class Entry>
constexpr std::array<Entry, N> typed(const Bits (&bits)[N][M], Entry (*make_entry)(const Bits*)) {
  std::array<Entry, N> entries{};
  for (std::size_t i = 0; i < N; ++i) entries[i] = make_entry(bits[i]);
  return entries;
}

template <class T>
inline constexpr auto kTrig = typed<T>(
    tables::kTrig, +[](const Bits* b) constexpr {
      return TrigEntry<T>{make<T>(b[0]), make_narrow<T>(b[1]), make_narrow<T>(b[2]),
                          make_narrow<T>(b[3])};
    });
template <class T>
inline constexpr auto kLog = typed<T>(
    tables::kLog, +[](const Bits* b) constexpr {
      return LogEntry<T>{make_narrow<T>(b[0]), make_narrow<T>(b[1]), make_narrow<T>(b[2])};
    });
}  // namespace detail

// ---------------------------------------------------------------------------
// sin, cos, tan
//
// The argument is reduced against pi held to 64 bits, pi64, exactly: x = N
// pi64/128 + r with N the integer nearest x 128/pi64 and |r| <= pi64/256
// (plus a rounding of N). The step pi64/128 is held in three parts of 27,
// 27 and 10 bits, so that N times each is exact for N < 2^37 (|x| <= 2^31),
// and each difference is exact: x minus the first product by Sterbenz's
// lemma, and then the exact results are multiples of 2^-70 below 2^-6.
// N mod 256 picks the value at N pi64/128 by the quadrant rule and its
// derivative from the table; the function is A cos r + B sin r.

template <class T>
struct Reduction {
  T r;
  std::int32_t n;  // the low bits of the multiple
};

namespace detail {

template <class T>
RTSUP_KERNEL Reduction<T> reduce_steps(T x) {
  namespace t = tables;
  constexpr T kPerStep = make<T>(t::kStepsPerHalfPi);
  constexpr T s1 = make<T>(t::kTrigStep[0]), s2 = make<T>(t::kTrigStep[1]);
  constexpr T s3 = make<T>(t::kTrigStep[2]);
  const T shifted = x * kPerStep + kShifter<T>;
  const T nf = shifted - kShifter<T>;
  return {((x - nf * s1) - nf * s2) - nf * s3, low_bits(shifted, nf)};
}

// What every entry needs from r: r as a 32-bit head and an exact rest,
// cos r - 1 to r^8 and sin r - r to r^9 (first neglected terms below
// 2^-80 and 2^-85 of r for |r| <= 0.0124).
template <class T>
struct Series {
  T head, tail, cos_m1, sin_m;
};

template <class T>
RTSUP_KERNEL Series<T> series(T r) {
  namespace t = tables;
  constexpr T s3 = make<T>(t::kSinSeries[0]), s5 = make<T>(t::kSinSeries[1]);
  constexpr T s7 = make<T>(t::kSinSeries[2]), s9 = make<T>(t::kSinSeries[3]);
  constexpr T c4 = make<T>(t::kCosSeries[0]), c6 = make<T>(t::kCosSeries[1]);
  constexpr T c8 = make<T>(t::kCosSeries[2]);
  const T r2 = r * r;
  const T r4 = r2 * r2;
  const T cos_m1 = r2 * (T(-0.5L) + r2 * c4 + r4 * (c6 + r2 * c8));
  const T sin_m = (r2 * r) * (s3 + r2 * s5 + r4 * (s7 + r2 * s9));
  const Parts<T> rs = split(r);
  return {rs.hi, rs.lo, cos_m1, sin_m};
}

// A cos r + B sin r as hi + lo. A + B_head r_head is summed exactly (|A| is
// at least |B r| wherever A is not 0), so a small result near a multiple of
// the step keeps its relative accuracy; the rest is below 2^-6 of it.
template <class T>
RTSUP_KERNEL Parts<T> at_step(const TrigEntry<T>& e, T r, const Series<T>& s) {
  const T b = T(e.b_head);
  const Parts<T> head = fast_two_sum(e.a, b * s.head);
  const T rest =
      ((T(e.a_lo) + b * s.tail) + T(e.b_tail) * (r + s.sin_m)) + (e.a * s.cos_m1 + b * s.sin_m);
  return {head.hi, head.lo + rest};
}

// The entry of the multiple N + 64 quarter_turns. Its quadrant is the
// nearest multiple of pi64/2: on the boundary step (j = -32) an argument
// below the boundary (r < 0) belongs to the quadrant before, at j = +32.
template <class T>
RTSUP_KERNEL const TrigEntry<T>& trig_entry(std::int32_t n, std::uint32_t quarter_turns, T r) {
  constexpr std::uint32_t kQuarter = tables::kTrigSteps / 4;
  const std::uint32_t k = static_cast<std::uint32_t>(n) + quarter_turns * kQuarter;
  if ((k & (kQuarter - 1)) == kQuarter / 2 && r < T(0.0L)) {
    return kTrig<T>[tables::kTrigSteps + (k / kQuarter) % 4];
  }
  return kTrig<T>[k % tables::kTrigSteps];
}

template <class T>
RTSUP_KERNEL T sin_or_cos(T x, std::uint32_t quarter_turns) {
  const Reduction<T> red = reduce_steps(x);
  const Series<T> s = series(red.r);
  const Parts<T> v = at_step(trig_entry<T>(red.n, quarter_turns, red.r), red.r, s);
  return v.hi + v.lo;
}

}  // namespace detail

template <class T>
RTSUP_KERNEL T sin(T x) {
  return detail::sin_or_cos(x, 0);
}

// cos x is the sine a quarter period on.
template <class T>
RTSUP_KERNEL T cos(T x) {
  return detail::sin_or_cos(x, 1);
}

// sin x / cos x = (A + B t) / (A' + B' t) with t = tan r, for the entries of
// N and N + 64, the sine's and the cosine's: each sum as hi + lo, the head
// A + B_head r_head exact as in at_step; the quotient of the two rounded
// once. At an exact pole the denominator is exactly 0 and the division by
// it raises the division by zero; elsewhere |r| >= 2^-70 keeps |tan| below
// 2^71.
template <class T>
RTSUP_KERNEL T tan(T x) {
  using namespace detail;
  namespace t = tables;
  constexpr T t3 = make<T>(t::kTanSeries[0]), t5 = make<T>(t::kTanSeries[1]);
  constexpr T t7 = make<T>(t::kTanSeries[2]), t9 = make<T>(t::kTanSeries[3]);
  constexpr T t11 = make<T>(t::kTanSeries[4]);
  const Reduction<T> red = reduce_steps(x);
  const T r = red.r;
  const T r2 = r * r;
  const T r4 = r2 * r2;
  const T tan_m = (r2 * r) * ((t3 + r2 * t5) + r4 * ((t7 + r2 * t9) + r4 * t11));
  const Parts<T> rs = split(r);
  const T tail = rs.lo + tan_m;  // t = r_head + tail
  const T tangent = r + tan_m;
  auto sum = [&](const TrigEntry<T>& e) {
    const T b = T(e.b_head);
    const Parts<T> head = fast_two_sum(e.a, b * rs.hi);
    return Parts<T>{head.hi, head.lo + ((T(e.a_lo) + b * tail) + T(e.b_tail) * tangent)};
  };
  const Parts<T> num = sum(trig_entry<T>(red.n, 0, r));
  const Parts<T> d = sum(trig_entry<T>(red.n, 1, r));
  // The quotient's head to 32 bits, so that its products with the
  // denominator's 32-bit halves are exact and the remainder is exact to
  // far below the last place: one division, by the renormalized head.
  const Parts<T> den = fast_two_sum(d.hi, d.lo);
  const Parts<T> ds = split(den.hi);
  const T y = T(1.0L) / den.hi;
  const T q = split(num.hi * y).hi;
  const T remainder = ((num.hi - q * ds.hi) - q * (ds.lo + den.lo)) + num.lo;
  return q + remainder * y;
}

// x = n pi64/2 + r exactly, |r| <= pi64/4 plus a rounding of n, for |x| <=
// 2^31: pi64/2 in two parts of 32 bits, n times each exact.
template <class T>
RTSUP_KERNEL Reduction<T> reduce_quadrants(T x) {
  namespace t = tables;
  constexpr T kPerQuadrant = make<T>(t::kHalfPiReciprocal);
  constexpr T q1 = make<T>(t::kHalfPi[0]), q2 = make<T>(t::kHalfPi[1]);
  const T shifted = x * kPerQuadrant + kShifter<T>;
  const T nf = shifted - kShifter<T>;
  return {(x - nf * q1) - nf * q2, low_bits(shifted, nf)};
}

// ---------------------------------------------------------------------------
// The logarithm of pow
//
// x = 2^e m with m in [0.75, 1.5); m = (1 + j/256)(1 + r) with G, the
// reciprocal of 1 + j/256 to 24 bits, from the table: m G is exact in two
// halves of m, and r = m G - 1 exact as a sum of two parts, |r| <= 2^-8.5.
// ln x = e ln2 + ln(1/G) + ln(1 + r); e ln2_hi + ln(1/G)_hi is exact (both
// on a grid of 2^-49, the sum below 2^14), and near x = 1 (e = 0, j = 0,
// G = 1) the whole result is r and its series, so it keeps its relative
// accuracy there.

namespace detail {

// x = 2^e m as the tables take it: e, the index of j, and r = m G - 1
// exactly as hi + lo.
template <class T>
struct LogArgument {
  Parts<T> r;
  int e;
  std::size_t index;
};

template <class T>
RTSUP_KERNEL LogArgument<T> log_argument(const T& x) {
  // The halves of m's significand are read as integers times these: m in
  // [1, 1.5) is the significand times 2^-63, m in [0.75, 1) times 2^-64.
  static constexpr Narrow<T> kHalfScale[2][2] = {
      {make_narrow<T>({kBias - 31, kIntegerBit}), make_narrow<T>({kBias - 63, kIntegerBit})},
      {make_narrow<T>({kBias - 32, kIntegerBit}), make_narrow<T>({kBias - 64, kIntegerBit})}};
  constexpr std::uint64_t kThreeHalves = 0xC000000000000000;
  constexpr int kSteps = 256;
  const std::uint64_t sig = significand_of(x);
  const int upper = sig >= kThreeHalves ? 1 : 0;
  const int e = (sign_exponent_of(x) & kExponentMask) - kBias + upper;
  // j = m 256 rounded: the significand's top bits
  const int j = static_cast<int>(((sig >> (54 + upper)) + 1) >> 1) - kSteps;
  const auto index = static_cast<std::size_t>(j - tables::kLogFirst);
  const T m_head = from_integer<T>(static_cast<std::int64_t>(sig >> 32)) * T(kHalfScale[upper][0]);
  const T m_tail =
      from_integer<T>(static_cast<std::int64_t>(sig & 0xFFFFFFFF)) * T(kHalfScale[upper][1]);
  const T g = T(kLog<T>[index].g);
  return {two_sum(m_head * g - T(1.0L), m_tail * g), e, index};
}

// ln x for a positive normal x, as hi + lo, to about 2^-80 relative (the
// square of r exact), as pow needs for exponents up to 2^14 / |ln x|.
template <class T>
RTSUP_KERNEL Parts<T> log_parts(const T& x) {
  namespace t = tables;
  constexpr T kLn2Hi = make<T>(t::kLn2Hi), kLn2Lo = make<T>(t::kLn2Lo);
  constexpr T l3 = make<T>(t::kLogSeries[0]), l4 = make<T>(t::kLogSeries[1]);
  constexpr T l5 = make<T>(t::kLogSeries[2]), l6 = make<T>(t::kLogSeries[3]);
  constexpr T l7 = make<T>(t::kLogSeries[4]), l8 = make<T>(t::kLogSeries[5]);
  constexpr T l9 = make<T>(t::kLogSeries[6]);
  const LogArgument<T> a = log_argument(x);
  const LogEntry<T>& entry = kLog<T>[a.index];
  const Parts<T> r = a.r;
  const T ef = from_integer<T>(a.e);
  const T head = ef * kLn2Hi + T(entry.t_hi);
  const T lows = ef * kLn2Lo + T(entry.t_lo);
  const T rh = r.hi;
  const T r2 = rh * rh;
  // ln(1 + r) - r + r^2/2 = r^3 (l3 + r l4 + ... + r^6 l9)
  const T odd = (l3 + rh * l4) + r2 * (l5 + rh * l6);
  const T high = (l7 + rh * l8) + r2 * l9;
  const T cubic = (r2 * rh) * (odd + (r2 * r2) * high);
  // |head| >= |r| wherever head is not 0: fast_two_sum is exact.
  const Parts<T> s = fast_two_sum(head, rh);
  const Parts<T> sq = two_product(rh, rh);
  const T half_sq_tail = T(-0.5L) * sq.lo - rh * r.lo;
  const T lo = s.lo + (T(-0.5L) * sq.hi + ((r.lo + lows) + (half_sq_tail + cubic)));
  return fast_two_sum(s.hi, lo);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// pow

// b^n for 1 <= n < 2^31 by squaring and multiplying, as sums of two parts
// (a relative error near 2^-124 a step), and its reciprocal for a negative
// exponent; rounded once. Every intermediate power must stay within
// 2^(+-16000), which the caller's bound on |n| log2|b| keeps.
template <class T>
RTSUP_KERNEL T pow_integral(T b, std::uint32_t n, bool negative_exponent) {
  using namespace detail;
  const Parts<T> bs = split(b);
  int bit = 30 - std::countl_zero(n);  // below the top one
  Parts<T> acc{b, T(0.0L)};
  if (bit >= 0) {  // the first square, of b itself
    acc = two_product(b, b, bs);
    if ((n >> bit--) & 1) acc = multiply(acc, b, bs);
  }
  for (; bit >= 0; --bit) {
    acc = square(acc);
    if ((n >> bit) & 1) acc = multiply(acc, b, bs);
  }
  if (negative_exponent) acc = divide(Parts<T>{T(1.0L), T(0.0L)}, fast_two_sum(acc.hi, acc.lo));
  return acc.hi + acc.lo;
}

// b^e = e^(e ln b) for b > 0 normal: ln b to about 2^-80, e ln b exact as
// a sum of two parts, and the exponential of both parts. Far beyond the
// exponential's range the result is infinity or 0 straight away, before a
// split of e could overflow.
template <class T>
RTSUP_KERNEL T pow_general(T b, T e) {
  using namespace detail;
  constexpr T kFarBeyond = T(32768.0L);
  const Parts<T> l = log_parts(b);
  if (l.hi == T(0.0L)) return T(1.0L);
  const T y = e * l.hi;
  if (y > kFarBeyond) return infinity<T>();
  if (y < -kFarBeyond) return T(0.0L);
  const Parts<T> p = two_product(e, l.hi);
  const Parts<T> yn = fast_two_sum(p.hi, p.lo + e * l.lo);
  if (yn.hi > T(kExpOverflowArgument)) return infinity<T>();
  if (yn.hi < T(kExpUnderflowArgument)) return T(0.0L);
  return exp_with_tail(yn.hi, yn.lo);
}

#undef RTSUP_KERNEL

}  // namespace rtsup::kernels
