// The software extended type's conversions: from and to single precision as
// the x87 loads and stores it, and from and to the host's long double
// (binary128 bits, or the x87's own memory image).
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

#include "rtsup/bit_cast.h"
#include "rtsup/soft/format.h"
#include "rtsup/soft/rounding.h"
#include "rtsup/uint128.h"
#include "rtsup/x87_words.h"

namespace rtsup::soft {

// A single's bits with the flags of the store.
struct Single {
  std::uint32_t bits;
  std::uint16_t flags;
};

// flds: a single widened exactly.
constexpr Result from_single(std::uint32_t f) {
  const bool negative = (f >> 31) != 0;
  const std::uint16_t sign = sign_of(negative);
  const auto exponent = static_cast<int>((f >> 23) & 0xFF);
  const std::uint32_t fraction = f & 0x7FFFFF;
  constexpr int kSingleBias = 127;
  if (exponent == 0xFF) {
    if (fraction == 0) return {infinity(negative), 0};
    const bool quiet = (fraction & 0x400000) != 0;
    const std::uint64_t s = SoftExtended::kIntegerBit | SoftExtended::kQuietBit |
                            static_cast<std::uint64_t>(fraction) << 40;
    return {SoftExtended::from_bits(sign | SoftExtended::kMaxExponent, s),
            quiet ? std::uint16_t{0} : x87::kFlagInvalid};
  }
  if (exponent == 0) {
    if (fraction == 0) return {zero(negative), 0};
    // fraction x 2^-149, its top bit at position p.
    const int p = 31 - std::countl_zero(fraction);
    const auto s = static_cast<std::uint64_t>(fraction) << (63 - p);
    const int e = p - 149 + SoftExtended::kBias;
    return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), s), x87::kFlagDenormal};
  }
  const std::uint64_t s = static_cast<std::uint64_t>(fraction | 0x800000) << 40;
  const int e = exponent - kSingleBias + SoftExtended::kBias;
  return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), s), 0};
}

// fstps: rounded to 24 bits against the single range. Tininess after
// rounding, as for the extended results.
constexpr Single to_single(SoftExtended x) {
  constexpr std::uint32_t kSingleInfinity = 0x7F800000;
  constexpr std::uint32_t kSingleDefaultNaN = 0xFFC00000;
  constexpr std::uint32_t kSingleQuiet = 0x00400000;
  const std::uint32_t sign = x.negative() ? 0x80000000u : 0u;
  switch (classify(x)) {
    case Class::unsupported:
      return {kSingleDefaultNaN, x87::kFlagInvalid};
    case Class::quiet_nan:
    case Class::signalling_nan: {
      const auto fraction = static_cast<std::uint32_t>(x.significand() >> 40) & 0x7FFFFF;
      const bool signalling = !(x.significand() & SoftExtended::kQuietBit);
      return {sign | kSingleInfinity | kSingleQuiet | fraction,
              signalling ? x87::kFlagInvalid : std::uint16_t{0}};
    }
    case Class::infinity:
      return {sign | kSingleInfinity, 0};
    case Class::zero:
      return {sign, 0};
    case Class::denormal:
    case Class::normal:
      break;
  }
  std::uint16_t flags = 0;
  const Unpacked u = unpack_normalized(x);
  // The single's biased exponent; the single keeps the top 24 bits of the
  // significand.
  int e = u.exponent - SoftExtended::kBias + 127;
  constexpr int kDropped = 64 - 24;
  constexpr std::uint64_t kRest = (std::uint64_t{1} << kDropped) - 1;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << (kDropped - 1);
  const auto round = [](std::uint64_t w) {
    const auto keep = static_cast<std::uint32_t>(w >> kDropped);
    const std::uint64_t rest = w & kRest;
    return keep + static_cast<std::uint32_t>(rest > kHalf || (rest == kHalf && (keep & 1)));
  };
  std::uint32_t r = round(u.significand);
  if (r >> 24) {
    r >>= 1;
    ++e;
  }
  if (e >= 0xFF) {
    return {sign | kSingleInfinity, x87::kFlagOverflow | x87::kFlagInexact};
  }
  if (e >= 1) {
    if (u.significand & kRest) flags |= x87::kFlagInexact;
    return {sign | static_cast<std::uint32_t>(e) << 23 | (r & 0x7FFFFF), flags};
  }
  // Tiny: denormalized from the unrounded value. The bits shifted out lie
  // below the rounding bit, so they count only as a sticky bit 0.
  const int unrounded = u.exponent - SoftExtended::kBias + 127;
  const int shift = 1 - unrounded;  // at least 1
  const std::uint64_t d = shift >= 64
                              ? 1  // all of the significand, which is not zero
                              : u.significand >> shift | ((u.significand << (64 - shift)) != 0);
  if (d & kRest) flags |= x87::kFlagUnderflow | x87::kFlagInexact;
  return {sign | round(d), flags};  // a carry into bit 23 is the smallest normal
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
// binary128.
#if LDBL_MANT_DIG == 64
struct X87Image {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};
struct X87ImagePadded {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::uint16_t padding[(sizeof(long double) - 10) / 2];
};

constexpr SoftExtended from_host(long double v) {
  const auto image = rtsup::bit_cast<X87Image>(v);
  return SoftExtended::from_bits(image.sign_exponent, image.significand);
}
constexpr long double to_host(SoftExtended x) {
  return rtsup::bit_cast<long double>(X87ImagePadded{x.significand(), x.sign_exponent(), {}});
}
#elif LDBL_MANT_DIG == 113
constexpr SoftExtended from_host(long double v) {
  return from_binary128(wide::from_host_order(v));
}
constexpr long double to_host(SoftExtended x) {
  return wide::to_host_order<long double>(to_binary128(x));
}
#else
#error "long double must be the x87 format or binary128"
#endif

}  // namespace rtsup::soft
