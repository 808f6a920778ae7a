// The exact operations on an extended value that the elementary kernels use
// beside + - * / and the comparisons: its bits, a value from bits (a
// constant, or fields computed at run time), a small integer as a value. Each is written for both
// forms of the type, the x87's long double and SoftExtended, and neither rounds, so a kernel
// written over them computes the same bits with either.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "rtsup/extended_bits.h"
#include "rtsup/soft_extended.h"

namespace rtsup::kernels {

// An extended value by its fields. Constants are written this way so that
// every host reads the same value, whatever its long double is.
using Bits = ExtendedBits;

inline constexpr int kBias = 16383;
inline constexpr std::uint16_t kSignBit = 0x8000;
inline constexpr std::uint16_t kExponentMask = 0x7FFF;
inline constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

template <class T>
struct Form;

inline void not_a_double() {}

#if LDBL_MANT_DIG == 64
// The x87's long double: ten bytes of an x87 register image, then padding.
template <>
struct Form<long double> {
  static constexpr long double make(Bits b) { return x87_from_bits(b); }
  // Values of 53 bits or fewer are held as doubles: the unit loads a double
  // exactly and at a third of the cost of ten bytes.
  using Narrow = double;
  static constexpr double make_narrow(Bits b) {
    constexpr int kDoubleBias = 1023;
    constexpr int kDroppedBits = 11;  // of the 64-bit significand
    const std::uint64_t sign = std::uint64_t{b.sign_exponent} >> 15 << 63;
    if (b.significand == 0) return rtsup::bit_cast<double>(sign);
    const int exponent = (b.sign_exponent & kExponentMask) - kBias + kDoubleBias;
    if ((b.significand & ((1u << kDroppedBits) - 1)) != 0 || exponent < 1 || exponent > 2046) {
      not_a_double();  // not constexpr: a table value that is no double does not compile
    }
    const std::uint64_t fraction = (b.significand << 1) >> (kDroppedBits + 1);
    return rtsup::bit_cast<double>(sign | std::uint64_t(exponent) << 52 | fraction);
  }
  // Read from the value's bytes: for an argument already in memory this is
  // a plain load. The address passes through an empty asm so that the
  // compiler keeps the value whole, in its place: taken apart into integer
  // registers, it would be stored again in two pieces for the next load of
  // all ten bytes, which then stalls for longer than an exponential takes.
  static const char* bytes_of(const long double& x) {
    const char* p = reinterpret_cast<const char*>(&x);
    asm("" : "+r"(p));
    return p;
  }
  static std::uint64_t significand(const long double& x) {
    std::uint64_t s;
    std::memcpy(&s, bytes_of(x), sizeof s);
    return s;
  }
  static std::uint16_t sign_exponent(const long double& x) {
    std::uint16_t se;
    std::memcpy(&se, bytes_of(x) + sizeof(std::uint64_t), sizeof se);
    return se;
  }
  // A value built at run time from its fields. Stored as two pieces and
  // loaded as ten bytes, it would wait until the stores have left (the
  // load is not forwarded from them); so the significand goes in as an
  // integer, through one 8-byte store that is forwarded, and the exponent
  // as a double's power of two: both steps exact. Beyond a double's range
  // the fields are stored as they are.
  static long double assemble(Bits b) {
    constexpr int kDoubleBias = 1023;
    const int scale = (b.sign_exponent & kExponentMask) - kBias - 63;
    if (scale < 1 - kDoubleBias || scale > kDoubleBias) return make(b);
    const std::uint64_t sign = std::uint64_t{b.sign_exponent} >> 15 << 63;
    const auto power = rtsup::bit_cast<double>(sign | std::uint64_t(scale + kDoubleBias) << 52);
    // significand - 2^63 as a signed integer, then 2^63 back: exact
    const long double m =
        static_cast<long double>(static_cast<std::int64_t>(b.significand ^ kIntegerBit));
    return (m + 0x1p63L) * static_cast<long double>(power);
  }
  // fild: exact for every 64-bit integer.
  static long double from_integer(std::int64_t n) { return static_cast<long double>(n); }
};
#endif

template <>
struct Form<SoftExtended> {
  static constexpr SoftExtended make(Bits b) {
    return SoftExtended::from_bits(b.sign_exponent, b.significand);
  }
  using Narrow = SoftExtended;
  static constexpr SoftExtended make_narrow(Bits b) { return make(b); }
  static SoftExtended assemble(Bits b) { return make(b); }
  static std::uint64_t significand(const SoftExtended& x) { return x.significand(); }
  static std::uint16_t sign_exponent(const SoftExtended& x) { return x.sign_exponent(); }
  static SoftExtended from_integer(std::int64_t n) {
    if (n == 0) return SoftExtended::from_bits(0, 0);
    const bool negative = n < 0;
    const std::uint64_t m =
        negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const int shift = std::countl_zero(m);
    const auto se = static_cast<std::uint16_t>((negative ? kSignBit : 0) | (kBias + 63 - shift));
    return SoftExtended::from_bits(se, m << shift);
  }
};

template <class T>
constexpr T make(Bits b) {
  return Form<T>::make(b);
}

// The type a table holds a value of at most 53 bits in.
template <class T>
using Narrow = typename Form<T>::Narrow;

template <class T>
constexpr Narrow<T> make_narrow(Bits b) {
  return Form<T>::make_narrow(b);
}

// A value from fields computed at run time; the same value as make.
template <class T>
T assemble(Bits b) {
  return Form<T>::assemble(b);
}

template <class T>
std::uint64_t significand_of(const T& x) {
  return Form<T>::significand(x);
}

template <class T>
std::uint16_t sign_exponent_of(const T& x) {
  return Form<T>::sign_exponent(x);
}

template <class T>
T from_integer(std::int64_t n) {
  return Form<T>::from_integer(n);
}

}  // namespace rtsup::kernels
