// The exact operations on an extended value that the elementary kernels use
// beside + - * / and the comparisons: its bits, a value from bits, scaling by
// a power of two, a small integer as a value. Each is written for both forms
// of the type, the x87's long double and SoftExtended, and neither rounds,
// so a kernel written over them computes the same bits with either.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "rtsup/soft_extended.h"

namespace rtsup::kernels {

// An extended value by its fields: the sign and biased exponent, and the
// 64-bit significand with its explicit integer bit. Constants are written
// this way so that every host reads the same value, whatever its long
// double is.
struct Bits {
  std::uint16_t sign_exponent;
  std::uint64_t significand;
};

inline constexpr int kBias = 16383;
inline constexpr std::uint16_t kSignBit = 0x8000;
inline constexpr std::uint16_t kExponentMask = 0x7FFF;
inline constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

template <class T>
struct Form;

// The x87's long double: ten bytes of an x87 register image, then padding.
template <>
struct Form<long double> {
  struct Image {
    std::uint64_t significand;
    std::uint16_t sign_exponent;
    std::uint16_t padding[3];
  };
  static_assert(sizeof(Image) == sizeof(long double));

  static constexpr long double make(Bits b) {
    return std::bit_cast<long double>(Image{b.significand, b.sign_exponent, {0, 0, 0}});
  }
  // Read from the value's bytes: for an argument already in memory this is
  // a plain load.
  static std::uint64_t significand(const long double& x) {
    std::uint64_t s;
    std::memcpy(&s, &x, sizeof s);
    return s;
  }
  static std::uint16_t sign_exponent(const long double& x) {
    std::uint16_t se;
    std::memcpy(&se, reinterpret_cast<const char*>(&x) + sizeof(std::uint64_t), sizeof se);
    return se;
  }
  // fild: exact for every 64-bit integer.
  static long double from_integer(std::int64_t n) { return static_cast<long double>(n); }
};

template <>
struct Form<SoftExtended> {
  static constexpr SoftExtended make(Bits b) {
    return SoftExtended::from_bits(b.sign_exponent, b.significand);
  }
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

template <class T>
std::uint64_t significand_of(const T& x) {
  return Form<T>::significand(x);
}

template <class T>
std::uint16_t sign_exponent_of(const T& x) {
  return Form<T>::sign_exponent(x);
}

// The low 32 bits of the significand as a signed count: after adding the
// shifter below, the integer that a value was rounded to.
template <class T>
std::int32_t low_word(const T& x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(significand_of(x)));
}

template <class T>
T from_integer(std::int64_t n) {
  return Form<T>::from_integer(n);
}

// 2^n for a normal n (-16382 <= n <= 16383).
template <class T>
T power_of_two(int n) {
  return make<T>({static_cast<std::uint16_t>(kBias + n), kIntegerBit});
}

// 1.5 * 2^63: a value of magnitude below 2^62 added to it is rounded to an
// integer, which is then the low bits of the sum's significand.
template <class T>
inline constexpr T kShifter = make<T>({kBias + 63, 0xC000000000000000});

}  // namespace rtsup::kernels
