// The software extended type's conversions: from and to single and double
// precision as the x87 loads and stores them, and from and to the host's
// long double, whatever its format.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

#include "rtsup/bit_cast.h"
#include "rtsup/extended_bits.h"
#include "rtsup/soft/arithmetic.h"
#include "rtsup/soft/format.h"
#include "rtsup/soft/rounding.h"
#include "rtsup/uint128.h"
#include "rtsup/x87_words.h"

namespace rtsup::soft {

// An IEEE binary format narrower than the extended one, as the x87 loads and
// stores it: single (fld/fst of 32 bits) and double (64 bits).
template <class W, int kPrecisionBits, int kExponentBits>
struct Binary {
  using Word = W;
  static constexpr int kPrecision = kPrecisionBits;
  static constexpr int kWidth = static_cast<int>(sizeof(Word)) * 8;
  static constexpr int kFractionBits = kPrecision - 1;
  static constexpr int kMaxExponent = (1 << kExponentBits) - 1;
  static constexpr int kBias = (1 << (kExponentBits - 1)) - 1;
  // Significand bits of the extended value below the format's last place.
  static constexpr int kDropped = 64 - kPrecision;
  static constexpr Word kSign = Word{1} << (kWidth - 1);
  static constexpr Word kInfinity = static_cast<Word>(kMaxExponent) << kFractionBits;
  static constexpr Word kQuiet = Word{1} << (kFractionBits - 1);
  static constexpr Word kFractionMask = (Word{1} << kFractionBits) - 1;
  static constexpr Word kDefaultNaN = kSign | kInfinity | kQuiet;
};
using SingleFormat = Binary<std::uint32_t, 24, 8>;
using DoubleFormat = Binary<std::uint64_t, 53, 11>;

// A narrower value's bits with the flags of the store.
template <class Word>
struct Stored {
  Word bits;
  std::uint16_t flags;
};
using Single = Stored<std::uint32_t>;
using Double = Stored<std::uint64_t>;

// fld: a narrower value widened exactly. A signalling NaN raises invalid and
// becomes quiet, a denormal raises the denormal flag.
template <class F>
constexpr Result widen(typename F::Word f) {
  const bool negative = (f & F::kSign) != 0;
  const std::uint16_t sign = sign_of(negative);
  const auto exponent = static_cast<int>((f >> F::kFractionBits) & F::kMaxExponent);
  const auto fraction = static_cast<std::uint64_t>(f & F::kFractionMask);
  if (exponent == F::kMaxExponent) {
    if (fraction == 0) return {infinity(negative), 0};
    const bool quiet = (f & F::kQuiet) != 0;
    const std::uint64_t s =
        SoftExtended::kIntegerBit | SoftExtended::kQuietBit | fraction << F::kDropped;
    return {SoftExtended::from_bits(sign | SoftExtended::kMaxExponent, s),
            quiet ? std::uint16_t{0} : x87::kFlagInvalid};
  }
  if (exponent == 0) {
    if (fraction == 0) return {zero(negative), 0};
    // fraction x 2^(1 - bias - fraction bits), its top bit at position p.
    const int p = 63 - std::countl_zero(fraction);
    const std::uint64_t s = fraction << (63 - p);
    const int e = p + 1 - F::kBias - F::kFractionBits + SoftExtended::kBias;
    return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), s), x87::kFlagDenormal};
  }
  const std::uint64_t s = (fraction | std::uint64_t{1} << F::kFractionBits) << F::kDropped;
  const int e = exponent - F::kBias + SoftExtended::kBias;
  return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), s), 0};
}

// fst: rounded to the format's precision against its range, to nearest
// even. Tininess after rounding, as for the extended results.
template <class F>
constexpr Stored<typename F::Word> narrow(SoftExtended x) {
  using Word = typename F::Word;
  const Word sign = x.negative() ? F::kSign : Word{0};
  switch (classify(x)) {
    case Class::unsupported:
      return {F::kDefaultNaN, x87::kFlagInvalid};
    case Class::quiet_nan:
    case Class::signalling_nan: {
      const auto fraction = static_cast<Word>(x.significand() >> F::kDropped) & F::kFractionMask;
      const bool signalling = !(x.significand() & SoftExtended::kQuietBit);
      return {static_cast<Word>(sign | F::kInfinity | F::kQuiet | fraction),
              signalling ? x87::kFlagInvalid : std::uint16_t{0}};
    }
    case Class::infinity:
      return {static_cast<Word>(sign | F::kInfinity), 0};
    case Class::zero:
      return {sign, 0};
    case Class::denormal:
    case Class::normal:
      break;
  }
  std::uint16_t flags = 0;
  const Unpacked u = unpack_normalized(x);
  // The format's biased exponent; it keeps the top kPrecision bits of the
  // significand.
  int e = u.exponent - SoftExtended::kBias + F::kBias;
  constexpr std::uint64_t kRest = (std::uint64_t{1} << F::kDropped) - 1;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << (F::kDropped - 1);
  const auto round = [](std::uint64_t w) {
    const auto keep = static_cast<Word>(w >> F::kDropped);
    const std::uint64_t rest = w & kRest;
    return static_cast<Word>(keep +
                             static_cast<Word>(rest > kHalf || (rest == kHalf && (keep & 1))));
  };
  Word r = round(u.significand);
  if (r >> F::kPrecision) {
    r >>= 1;
    ++e;
  }
  if (e >= F::kMaxExponent) {
    return {static_cast<Word>(sign | F::kInfinity), x87::kFlagOverflow | x87::kFlagInexact};
  }
  if (e >= 1) {
    if (u.significand & kRest) flags |= x87::kFlagInexact;
    return {
        static_cast<Word>(sign | static_cast<Word>(e) << F::kFractionBits | (r & F::kFractionMask)),
        flags};
  }
  // Tiny: denormalized from the unrounded value. The bits shifted out lie
  // below the rounding bit, so they count only as a sticky bit 0.
  const int unrounded = u.exponent - SoftExtended::kBias + F::kBias;
  const int shift = 1 - unrounded;  // at least 1
  const std::uint64_t d = shift >= 64
                              ? 1  // all of the significand, which is not zero
                              : u.significand >> shift | ((u.significand << (64 - shift)) != 0);
  if (d & kRest) flags |= x87::kFlagUnderflow | x87::kFlagInexact;
  // A carry into the integer bit's place is the smallest normal.
  return {static_cast<Word>(sign | round(d)), flags};
}

// flds and fstps.
constexpr Result from_single(std::uint32_t f) {
  return widen<SingleFormat>(f);
}
constexpr Single to_single(SoftExtended x) {
  return narrow<SingleFormat>(x);
}
// fldl and fstpl.
constexpr Result from_double(std::uint64_t d) {
  return widen<DoubleFormat>(d);
}
constexpr Double to_double(SoftExtended x) {
  return narrow<DoubleFormat>(x);
}

// binary128's layout: sign, the extended format's exponent (same bias, same
// range), a fraction of 112 bits, of which 48 are in the high word.
inline constexpr int kQuadFraction = 112;
inline constexpr int kQuadHighFraction = kQuadFraction - 64;
inline constexpr std::uint64_t kQuadHighFractionMask = (std::uint64_t{1} << kQuadHighFraction) - 1;
// Fraction bits below the 63 an extended significand holds.
inline constexpr int kQuadDropped = kQuadFraction - 63;

// binary128 bits to extended, rounded to nearest even; NaNs keep their sign,
// quietness and the top of their payload.
constexpr SoftExtended from_binary128(wide::U128 bits) {
  const bool negative = (bits.hi >> 63) != 0;
  const std::uint16_t sign = sign_of(negative);
  const auto e =
      static_cast<std::uint16_t>((bits.hi >> kQuadHighFraction) & SoftExtended::kExponentMask);
  const wide::U128 fraction{bits.hi & kQuadHighFractionMask, bits.lo};
  if (e == SoftExtended::kMaxExponent) {
    if (fraction == wide::U128{0, 0}) return infinity(negative);
    auto s = wide::shift_right(fraction, kQuadDropped).lo;
    if ((s << 1) == 0) s |= 1;  // the payload was below the kept bits: stay a NaN
    return SoftExtended::from_bits(sign | e, s | SoftExtended::kIntegerBit);
  }
  // Same exponent bias and range: only the significand is rounded. A
  // binary128 denormal becomes an extended denormal or zero.
  const wide::U128 m =
      e == 0 ? fraction
             : wide::U128{fraction.hi | std::uint64_t{1} << kQuadHighFraction, fraction.lo};
  const std::uint64_t keep = wide::shift_right(m, kQuadDropped).lo;  // m < 2^113
  const std::uint64_t rest = m.lo & ((std::uint64_t{1} << kQuadDropped) - 1);
  const std::uint64_t half = std::uint64_t{1} << (kQuadDropped - 1);
  std::uint64_t s = keep + (rest > half || (rest == half && (keep & 1)));
  int exponent = e;
  if (e != 0 && s == 0) {  // carried out
    s = SoftExtended::kIntegerBit;
    ++exponent;
    if (exponent == SoftExtended::kMaxExponent) return infinity(negative);
  } else if (e == 0 && (s & SoftExtended::kIntegerBit)) {
    exponent = 1;  // a denormal rounded up to the smallest normal
  }
  return SoftExtended::from_bits(static_cast<std::uint16_t>(sign | exponent), s);
}

// Exact: binary128 holds every extended value.
constexpr wide::U128 to_binary128(SoftExtended x) {
  const std::uint64_t sign = static_cast<std::uint64_t>(x.negative()) << 63;
  constexpr std::uint64_t kTopExponent = std::uint64_t{SoftExtended::kMaxExponent}
                                         << kQuadHighFraction;
  const std::uint64_t s = x.significand();
  if (x.biased_exponent() == SoftExtended::kMaxExponent) {
    if (classify(x) == Class::infinity) return {sign | kTopExponent, 0};
    // A pseudo-infinity (no payload) becomes the default NaN's payload.
    const std::uint64_t payload = s & ~SoftExtended::kIntegerBit;
    const wide::U128 p =
        wide::shift_left({0, payload ? payload : SoftExtended::kQuietBit}, kQuadDropped);
    return {sign | kTopExponent | p.hi, p.lo};
  }
  if (s == 0) return {sign, 0};  // zeros, and unnormals of significand 0
  // value = s x 2^(exponent - bias - 63); binary128 shares bias and minimum.
  const int shift = std::countl_zero(s);
  const int exponent = effective_exponent(x) - shift;
  if (exponent >= 1) {
    const wide::U128 m = wide::shift_left({0, s << shift}, kQuadDropped);
    return {sign | static_cast<std::uint64_t>(exponent) << kQuadHighFraction |
                (m.hi & kQuadHighFractionMask),
            m.lo};
  }
  const wide::U128 m = wide::shift_left({0, s}, kQuadDropped + effective_exponent(x) - 1);
  return {sign | m.hi, m.lo};
}

// The host's long double, to and from the extended value: the x87's memory
// image where long double is the x87 format, binary128 bits where it is
// binary128. Where it is narrower (double, or a pair of doubles whose sum is
// the value) it is read exactly and written rounded to nearest; the value
// is then never the host's to compute with, only to hand over.
#if LDBL_MANT_DIG == 64
constexpr SoftExtended from_host(long double v) {
  const auto image = rtsup::bit_cast<X87Fields>(v);
  return SoftExtended::from_bits(image.sign_exponent, image.significand);
}
constexpr long double to_host(SoftExtended x) {
  return x87_from_bits({x.sign_exponent(), x.significand()});
}
#elif LDBL_MANT_DIG == 113
constexpr SoftExtended from_host(long double v) {
  return from_binary128(wide::from_host_order(v));
}
constexpr long double to_host(SoftExtended x) {
  return wide::to_host_order<long double>(to_binary128(x));
}
#elif LDBL_MANT_DIG == DBL_MANT_DIG || LDBL_MANT_DIG == 2 * DBL_MANT_DIG
// A double's bits widened exactly, as they are: no load, so a signalling NaN
// stays signalling.
constexpr SoftExtended from_double_bits(std::uint64_t d) {
  const SoftExtended x = from_double(d).value;
  const bool signalling =
      (d & ~DoubleFormat::kSign) > DoubleFormat::kInfinity && !(d & DoubleFormat::kQuiet);
  if (!signalling) return x;
  return SoftExtended::from_bits(x.sign_exponent(), x.significand() & ~SoftExtended::kQuietBit);
}
constexpr bool double_is_finite(std::uint64_t d) {
  return (d & DoubleFormat::kInfinity) != DoubleFormat::kInfinity;
}
#if LDBL_MANT_DIG == DBL_MANT_DIG
constexpr SoftExtended from_host(long double v) {
  return from_double_bits(rtsup::bit_cast<std::uint64_t>(v));
}
constexpr long double to_host(SoftExtended x) {
  return rtsup::bit_cast<long double>(to_double(x).bits);
}
#else
// A pair of doubles, the leading one first in memory: the value is their sum,
// the leading one that sum rounded to nearest. The sum of the two widened
// exactly, rounded once, is the nearest extended value; and the leading
// double of an extended value is its nearest double, the other one the rest
// rounded to nearest.
struct DoublePair {
  std::uint64_t high;
  std::uint64_t low;
};
constexpr SoftExtended from_host(long double v) {
  const auto pair = rtsup::bit_cast<DoublePair>(v);
  const SoftExtended high = from_double_bits(pair.high);
  if (!double_is_finite(pair.high) || (pair.low << 1) == 0) return high;  // -0 stays -0
  return add(high, from_double_bits(pair.low), false).value;
}
constexpr long double to_host(SoftExtended x) {
  const std::uint64_t high = to_double(x).bits;
  if (!double_is_finite(high)) return rtsup::bit_cast<long double>(DoublePair{high, 0});
  const SoftExtended rest = add(x, from_double_bits(high), true).value;
  return rtsup::bit_cast<long double>(DoublePair{high, to_double(rest).bits});
}
#endif
#else
#error "long double must be the x87 format, binary128, double or a pair of doubles"
#endif

}  // namespace rtsup::soft
