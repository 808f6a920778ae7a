// The elementary kernels, gathered for elementary.cpp. exp and log10
// (exp_log_kernel.h) and sin, cos and tan (trig_kernel.h) are computed in
// integers. What is written here is pow's: its integral powers and the
// logarithm of its general path, over the extended type T (the x87's long
// double or SoftValue). These use only T's own correctly rounded + - * /,
// its comparisons and the exact operations of extended_ops.h, so both forms
// run the same operations on the same bits and give the same results by
// construction. None uses the host's maths library or any wider type.
//
// Where a result needs more than 64 bits on the way, it is carried as an
// unevaluated sum hi + lo of two extended values, built with the exact
// sums and products below (Dekker's and Knuth's): these hold as long as no
// intermediate leaves the normal range, which each kernel's range keeps.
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
#include "trig_kernel.h"

namespace rtsup::kernels {

// pow's kernels are compiled into the function that calls them: called, the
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
inline constexpr auto kLog = typed<T>(
    tables::kLog, +[](const Bits* b) constexpr {
      return LogEntry<T>{make_narrow<T>(b[0]), make_narrow<T>(b[1]), make_narrow<T>(b[2])};
    });
}  // namespace detail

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
