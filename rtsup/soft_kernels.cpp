// Kernels of the elementary functions for the software extended type.
//
// exp, sin, cos and tan, the functions of the programs' inner loops, work in
// double-double arithmetic (about 106 bits) on the host's doubles alone: the
// argument is split exactly into two doubles, reduced (against ln 2 / 256 in
// four parts, or against pi/2 held to 225 bits in 256-bit integers), the
// reduced function comes from a table and a short series, and the
// double-double result is rounded once to 64 bits by the software type's own
// addition. Plain double operations are IEEE everywhere (contraction is off),
// so these give the same bits on every host.
//
// log10 and pow, and the exact remainders, convert their arguments exactly
// to binary128, call the host's binary128 function (long double where it is
// binary128, the compiler's quad library elsewhere) and round once.
#include "soft_kernels.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "rtsup/bit_cast.h"
#include "soft_kernel_tables.h"

#if LDBL_MANT_DIG != 113
#if __has_include(<quadmath.h>)
#include <quadmath.h>
#else
// The quad library's functions used here, for a compiler that does not see
// GCC's header (clang).
extern "C" {
__float128 sinq(__float128);
__float128 cosq(__float128);
__float128 tanq(__float128);
__float128 log10q(__float128);
__float128 powq(__float128, __float128);
__float128 remquoq(__float128, __float128, int*);
__float128 fmodq(__float128, __float128);
}
#endif
#endif

namespace rtsup::detail::soft_kernels {
namespace {

#if LDBL_MANT_DIG == 113
using Quad = long double;
Quad q_sin(Quad x) {
  return sinl(x);
}
Quad q_cos(Quad x) {
  return cosl(x);
}
Quad q_tan(Quad x) {
  return tanl(x);
}
Quad q_log10(Quad x) {
  return log10l(x);
}
Quad q_pow(Quad b, Quad e) {
  return powl(b, e);
}
Quad q_remquo(Quad x, Quad y, int* n) {
  return remquol(x, y, n);
}
Quad q_fmod(Quad x, Quad y) {
  return fmodl(x, y);
}
#else
using Quad = __float128;
Quad q_sin(Quad x) {
  return sinq(x);
}
Quad q_cos(Quad x) {
  return cosq(x);
}
Quad q_tan(Quad x) {
  return tanq(x);
}
Quad q_log10(Quad x) {
  return log10q(x);
}
Quad q_pow(Quad b, Quad e) {
  return powq(b, e);
}
Quad q_remquo(Quad x, Quad y, int* n) {
  return remquoq(x, y, n);
}
Quad q_fmod(Quad x, Quad y) {
  return fmodq(x, y);
}
#endif
Quad quad(SoftExtended x) {
  return wide::to_host_order<Quad>(soft::to_binary128(x));
}
SoftExtended rounded(Quad q) {
  return soft::from_binary128(wide::from_host_order(q));
}

// ---------------------------------------------------------------------------
// Double-double arithmetic. Every step is exact (two_sum, two_product) or
// loses at most a few units of 2^-106 relative, as long as a sum does not
// cancel, which the kernels below arrange.

using DD = DoubleDouble;

// a + b exactly, as the rounded sum and its error.
DD two_sum(double a, double b) {
  const double s = a + b;
  const double v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}
// The same for |a| >= |b| (or a = 0).
DD fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b exactly (Dekker's product: no fused multiply-add, the same on
// every host). |a|, |b| below 2^996 or so.
DD two_product(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ta = kSplitter * a, tb = kSplitter * b;
  const double ah = ta - (ta - a), al = a - ah;
  const double bh = tb - (tb - b), bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD add(DD a, DD b) {
  const DD s = two_sum(a.hi, b.hi);
  const DD t = two_sum(a.lo, b.lo);
  const DD u = fast_two_sum(s.hi, s.lo + t.hi);
  return fast_two_sum(u.hi, u.lo + t.lo);
}
DD add(DD a, double b) {
  const DD s = two_sum(a.hi, b);
  return fast_two_sum(s.hi, s.lo + a.lo);
}
DD multiply(DD a, DD b) {
  const DD p = two_product(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
DD multiply(DD a, double b) {
  const DD p = two_product(a.hi, b);
  return fast_two_sum(p.hi, p.lo + a.lo * b);
}
DD negate(DD a) {
  return {-a.hi, -a.lo};
}
DD divide(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  const DD r = add(a, negate(multiply(b, q1)));
  const double q2 = r.hi / b.hi;
  const DD r2 = add(r, negate(multiply(b, q2)));
  return add(fast_two_sum(q1, q2), r2.hi / b.hi);
}

constexpr int kDoubleBias = 1023;
constexpr std::uint64_t kIntegerBit = SoftExtended::kIntegerBit;
constexpr int kDoubleFraction = 52;

// A double as an extended value: exact (doubles are a subset).
SoftExtended from_double(double d) {
  const auto bits = rtsup::bit_cast<std::uint64_t>(d);
  const std::uint16_t sign = (bits >> 63) ? SoftExtended::kSignBit : std::uint16_t{0};
  const auto e = static_cast<int>((bits >> kDoubleFraction) & 0x7FF);
  std::uint64_t f = bits & ((std::uint64_t{1} << kDoubleFraction) - 1);
  if (e == 0 && f == 0) return SoftExtended::from_bits(sign, 0);
  int exponent = e - kDoubleBias + SoftExtended::kBias;
  if (e == 0) {  // a denormal double: normalize
    const int shift = std::countl_zero(f) - (63 - kDoubleFraction);
    f <<= shift;
    exponent = 1 - kDoubleBias + SoftExtended::kBias - shift;
  }
  const std::uint64_t s = (f | std::uint64_t{1} << kDoubleFraction) << (63 - kDoubleFraction);
  return SoftExtended::from_bits(static_cast<std::uint16_t>(sign | exponent), s);
}

// hi + lo times 2^scale, rounded once to 64 bits (a result below the normal
// range is rounded a second time, to its denormal place; one beyond the
// range is an infinity). No flags.
SoftExtended rounded(DD v, int scale) {
  SoftExtended r = soft::add(from_double(v.hi), from_double(v.lo), false).value;
  if (scale == 0 || soft::classify(r) != soft::Class::normal) return r;
  const int e = r.biased_exponent() + scale;
  if (e >= 1 && e < SoftExtended::kMaxExponent) {
    return SoftExtended::from_bits(
        static_cast<std::uint16_t>((r.sign_exponent() & SoftExtended::kSignBit) | e),
        r.significand());
  }
  // Out of the range: the software multiplication by powers of two does
  // the overflow or the denormalization.
  constexpr int kStep = 16000;
  int left = scale;
  while (left != 0) {
    const int n = left > kStep ? kStep : left < -kStep ? -kStep : left;
    const SoftExtended power = SoftExtended::from_bits(
        static_cast<std::uint16_t>(SoftExtended::kBias + n), SoftExtended::kIntegerBit);
    r = soft::multiply(r, power).value;
    left -= n;
  }
  return r;
}

// A finite extended value split exactly into two doubles: the top 53 bits
// of its significand and the other 11. Values below the double range become
// zero, which only the callers' tiny-argument paths meet.
DD split(SoftExtended x) {
  const int e = x.biased_exponent() - SoftExtended::kBias - 63;  // x = s 2^e
  const std::uint64_t s = x.significand();
  constexpr std::uint64_t kLow = (std::uint64_t{1} << 11) - 1;
  const double hi = std::ldexp(static_cast<double>(s & ~kLow), e);
  const double lo = std::ldexp(static_cast<double>(s & kLow), e);
  return x.negative() ? DD{-hi, -lo} : DD{hi, lo};
}

// ---------------------------------------------------------------------------
// exp: x = k ln2/256 + r with |r| <= ln2/512, e^x = 2^(k/256) e^r.

// e^r for |r| <= ln2/512: the Taylor series to r^10 (the next term is below
// 2^-117), the terms from r^5 on in plain doubles.
DD exp_reduced(DD r) {
  const double t = r.hi;
  double tail = kInverseFactorial[10].hi;
  for (int n = 9; n >= 5; --n) tail = kInverseFactorial[n].hi + t * tail;
  DD p = add(kInverseFactorial[4], t * tail);
  for (int n = 3; n >= 0; --n) p = add(kInverseFactorial[n], multiply(p, r));
  return p;
}

// Below this magnitude e^x rounds to 1 (its distance to 1 is far below half
// a unit) and the split would lose x.
constexpr double kExpTiny = 0x1p-200;

SoftExtended exp_kernel(SoftExtended x) {
  const DD xs = split(x);
  if (std::fabs(xs.hi) < kExpTiny) return SoftExtended(1.0L);
  const double k = std::nearbyint(xs.hi * kExpStepsPerUnit);  // |k| < 2^24
  // x - k ln2/256: the first product is exact and so is its difference with
  // x's top part; each later part is exact or a double-double product.
  DD r = two_sum(xs.hi - k * kExpStep[0], xs.lo);
  r = add(r, -k * kExpStep[1]);
  r = add(r, -k * kExpStep[2]);
  r = add(r, negate(two_product(k, kExpStep[3])));
  const auto ki = static_cast<std::int64_t>(k);
  const auto j = static_cast<int>(ki & (kExpSteps - 1));
  const auto scale = static_cast<int>((ki - j) / kExpSteps);
  return rounded(multiply(kExp2[j], exp_reduced(r)), scale);
}

// ---------------------------------------------------------------------------
// sin, cos, tan: x = n pi/2 + r with |r| <= pi/4 (plus a rounding), then r =
// a + b with a = j/64 from the table and |b| <= 1/128.

// A 256-bit integer, four limbs, least significant first; two's complement
// where signed.
struct U256 {
  std::uint64_t limb[4];
};

U256 multiply_small(const std::uint64_t (&a)[4], std::uint32_t n) {
  U256 r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const wide::U128 p = wide::multiply_add(a[i], n, carry);
    r.limb[i] = p.lo;
    carry = p.hi;
  }
  return r;
}

U256 subtract(const U256& a, const U256& b) {
  U256 r{};
  std::uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t d = a.limb[i] - b.limb[i];
    r.limb[i] = d - borrow;
    borrow = (a.limb[i] < b.limb[i]) | (d < borrow);
  }
  return r;
}

U256 negate(const U256& a) {
  return subtract(U256{}, a);
}

// A non-negative 256-bit integer times 2^-kReductionBits as a double-double:
// its top 117 bits or more, the rest dropped (below 2^-116 relative).
DD to_double_double(const U256& a) {
  int top = 3;
  while (top > 0 && a.limb[top] == 0) --top;
  if (a.limb[top] == 0) return {0.0, 0.0};
  const int lead = std::countl_zero(a.limb[top]);
  // The 128 bits from the leading one down.
  const auto at = [&](int i) { return i >= 0 ? a.limb[i] : std::uint64_t{0}; };
  const std::uint64_t w0 = lead ? at(top) << lead | at(top - 1) >> (64 - lead) : at(top);
  const std::uint64_t w1 = lead ? at(top - 1) << lead | at(top - 2) >> (64 - lead) : at(top - 1);
  const int e = 64 * top + 63 - lead - kReductionBits;  // the leading bit's place
  constexpr std::uint64_t kLow = (std::uint64_t{1} << 11) - 1;
  const double hi = std::ldexp(static_cast<double>(w0 & ~kLow), e - 63);
  const double lo = std::ldexp(static_cast<double>(w0 & kLow), e - 63) +
                    std::ldexp(static_cast<double>(w1), e - 127);
  return fast_two_sum(hi, lo);
}

// Up to here no reduction is needed: the table covers |r| < 51.5/64.
constexpr double kUnreduced = 0.78125;

struct Reduced {
  DD r;
  unsigned quadrant;  // n mod 4
};

// x - n pi/2 for the integer n nearest x 2/pi, |x| <= 2^31: in units of
// 2^-224, x exactly (an integer: x's last place is at least 2^-64) less n
// times pi/2 rounded to a unit, so the error is below n 2^-225 absolute.
Reduced reduce(SoftExtended x, DD xs) {
  if (std::fabs(xs.hi) < kUnreduced) return {xs, 0};
  const double nd = std::nearbyint(std::fabs(xs.hi) * kTwoOverPi);
  const auto n = static_cast<std::uint32_t>(nd);
  // |x| = s 2^(q): s 2^(q + 224) with q + 224 in [160, 192].
  const int shift = x.biased_exponent() - SoftExtended::kBias - 63 + kReductionBits;
  U256 ax{};
  const std::uint64_t s = x.significand();
  const int limb = shift / 64, bit = shift % 64;
  ax.limb[limb] = s << bit;
  if (limb + 1 < 4 && bit) ax.limb[limb + 1] = s >> (64 - bit);
  U256 rem = subtract(ax, multiply_small(kHalfPiFixed, n));
  const bool negative_rem = (rem.limb[3] >> 63) != 0;
  DD r = to_double_double(negative_rem ? negate(rem) : rem);
  if (negative_rem) r = negate(r);
  unsigned quadrant = n & 3;
  if (x.negative()) {  // sin and cos of -x from those of x
    r = negate(r);
    quadrant = (4 - quadrant) & 3;
  }
  return {r, quadrant};
}

struct SinCos {
  DD s, c;
};

// sin r and cos r for |r| <= 51.5/64.
SinCos sin_cos_reduced(DD r) {
  const double ja = std::nearbyint(r.hi * kTrigStep);
  const int j = static_cast<int>(std::fabs(ja));
  // b = r - j/64, exact: the two are within a factor 2 of each other.
  const DD b = two_sum(r.hi - ja / kTrigStep, r.lo);
  const DD z = multiply(b, b);
  // sin b = b (1 - z/3! + z^2/5! - ...) to z^5, cos b = 1 - z/2! + ... to
  // z^5; the terms below 2^-53 in plain doubles.
  const double zh = z.hi;
  const double sin_tail =
      -kInverseFactorial[7].hi + zh * (kInverseFactorial[9].hi - zh * kInverseFactorial[11].hi);
  DD sb = add(kInverseFactorial[5], zh * sin_tail);
  sb = add(negate(kInverseFactorial[3]), multiply(sb, z));
  sb = multiply(add(multiply(sb, z), 1.0), b);
  const double cos_tail =
      -kInverseFactorial[6].hi + zh * (kInverseFactorial[8].hi - zh * kInverseFactorial[10].hi);
  DD cb = add(kInverseFactorial[4], zh * cos_tail);
  cb = add(negate(kInverseFactorial[2]), multiply(cb, z));
  cb = add(multiply(cb, z), 1.0);
  if (j == 0) return {sb, cb};
  const DD sa = ja < 0 ? negate(kSinTable[j]) : kSinTable[j];
  const DD ca = kCosTable[j];
  return {add(multiply(sa, cb), multiply(ca, sb)), add(multiply(ca, cb), negate(multiply(sa, sb)))};
}

// sin x and cos x from the reduced argument and its quadrant.
SinCos sin_cos(SoftExtended x) {
  const DD xs = split(x);
  const Reduced red = reduce(x, xs);
  const SinCos v = sin_cos_reduced(red.r);
  switch (red.quadrant) {
    case 0:
      return v;
    case 1:
      return {v.c, negate(v.s)};
    case 2:
      return {negate(v.s), negate(v.c)};
    default:
      return {negate(v.c), v.s};
  }
}

// Below this magnitude sin x and tan x round to x, and cos x to 1.
constexpr int kTrigTinyExponent = -200;
// The reduction holds |x| up to 2^31, where the layer's bounds stop; beyond
// it (never through the layer) the binary128 functions answer.
constexpr int kTrigReducedExponent = 31;

enum class TrigRange { tiny, reduced, beyond };

TrigRange trig_range(SoftExtended x) {
  const int e = x.biased_exponent() - SoftExtended::kBias;
  if (e < kTrigTinyExponent) return TrigRange::tiny;
  if (e < kTrigReducedExponent || (e == kTrigReducedExponent && x.significand() == kIntegerBit)) {
    return TrigRange::reduced;
  }
  return TrigRange::beyond;
}

}  // namespace

SoftExtended exp(SoftExtended x) {
  return exp_kernel(x);
}
SoftExtended sin(SoftExtended x) {
  switch (trig_range(x)) {
    case TrigRange::tiny:
      return x;
    case TrigRange::reduced:
      return rounded(sin_cos(x).s, 0);
    case TrigRange::beyond:
      break;
  }
  return rounded(q_sin(quad(x)));
}
SoftExtended cos(SoftExtended x) {
  switch (trig_range(x)) {
    case TrigRange::tiny:
      return SoftExtended(1.0L);
    case TrigRange::reduced:
      return rounded(sin_cos(x).c, 0);
    case TrigRange::beyond:
      break;
  }
  return rounded(q_cos(quad(x)));
}
SoftExtended tan(SoftExtended x) {
  switch (trig_range(x)) {
    case TrigRange::tiny:
      return x;
    case TrigRange::reduced: {
      const SinCos v = sin_cos(x);
      return rounded(divide(v.s, v.c), 0);
    }
    case TrigRange::beyond:
      break;
  }
  return rounded(q_tan(quad(x)));
}
SoftExtended log10(SoftExtended x) {
  return rounded(q_log10(quad(x)));
}
SoftExtended pow(SoftExtended base, SoftExtended exponent) {
  return rounded(q_pow(quad(base), quad(exponent)));
}
SoftExtended remquo(SoftExtended x, SoftExtended y, int* quotient) {
  return rounded(q_remquo(quad(x), quad(y), quotient));
}
SoftExtended fmod(SoftExtended x, SoftExtended y) {
  return rounded(q_fmod(quad(x), quad(y)));
}

}  // namespace rtsup::detail::soft_kernels
