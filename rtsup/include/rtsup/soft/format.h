// The x87 80-bit extended format in software: the register image, the
// classes of its encodings and the values the operations build from them.
//
// The value is the x87 register image: a sign, a 15-bit biased exponent and a
// 64-bit significand with an explicit integer bit. Every encoding has a
// meaning, as on the hardware:
//   exponent 0, significand 0          zero
//   exponent 0, integer bit 0          denormal (value significand x 2^-16445)
//   exponent 0, integer bit 1          pseudo-denormal: read as exponent 1,
//                                      never produced
//   exponent 1..7FFE, integer bit 1    normal
//   exponent 7FFF, significand 8000..0 infinity
//   exponent 7FFF, integer bit 1       NaN; bit 62 set: quiet, else signalling
//   any other (integer bit 0 with a non-zero exponent: unnormals,
//   pseudo-infinities, pseudo-NaNs)    unsupported: an invalid operand
// The hardware's default NaN, the "real indefinite", has the sign set and the
// significand C000000000000000.
#pragma once

#include <bit>
#include <cstdint>

namespace rtsup {

class SoftExtended {
 public:
  static constexpr std::uint16_t kSignBit = 0x8000;
  static constexpr std::uint16_t kExponentMask = 0x7FFF;
  static constexpr std::uint16_t kMaxExponent = 0x7FFF;  // infinities and NaNs
  static constexpr int kBias = 16383;
  static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

  // +0, like the programs' static variables.
  constexpr SoftExtended() = default;

  // The value of a host long double: its very bits where long double is the
  // x87 format; from binary128, rounded to nearest even to 64 bits. No flags:
  // this is how literals and the host library's results come in. Implicit,
  // so that literals such as 7.0L mix with extended values.
  constexpr SoftExtended(long double v);

  static constexpr SoftExtended from_bits(std::uint16_t sign_exponent, std::uint64_t significand) {
    SoftExtended x;
    x.se_ = sign_exponent;
    x.sig_ = significand;
    return x;
  }
  constexpr std::uint16_t sign_exponent() const { return se_; }
  constexpr std::uint64_t significand() const { return sig_; }
  constexpr bool negative() const { return (se_ & kSignBit) != 0; }
  constexpr std::uint16_t biased_exponent() const {
    return static_cast<std::uint16_t>(se_ & kExponentMask);
  }

  // The host value, for the host's libraries: exact (binary128 holds every
  // extended value; an unnormal becomes its value, a pseudo-NaN or
  // pseudo-infinity a NaN there).
  explicit constexpr operator long double() const;

  // Widens a single exactly, as the x87 loads it: a signalling NaN raises
  // invalid and becomes quiet, a denormal raises the denormal flag.
  static constexpr SoftExtended from_float(float v);

  // Rounds to single as the x87 stores it: to nearest even, overflow and
  // underflow against the single range, invalid for signalling and
  // unsupported operands.
  constexpr float to_float() const;

  friend constexpr bool same_bits(SoftExtended a, SoftExtended b) {
    return a.se_ == b.se_ && a.sig_ == b.sig_;
  }

 private:
  std::uint64_t sig_ = 0;
  std::uint16_t se_ = 0;
};

namespace soft {

enum class Class : std::uint8_t {
  zero,
  denormal,  // pseudo-denormals included
  normal,
  infinity,
  quiet_nan,
  signalling_nan,
  unsupported,
};

constexpr Class classify(SoftExtended x) {
  const std::uint16_t e = x.biased_exponent();
  const std::uint64_t s = x.significand();
  if (e == 0) return s == 0 ? Class::zero : Class::denormal;
  if (e == SoftExtended::kMaxExponent) {
    if (!(s & SoftExtended::kIntegerBit)) return Class::unsupported;
    if ((s << 1) == 0) return Class::infinity;
    return (s & SoftExtended::kQuietBit) ? Class::quiet_nan : Class::signalling_nan;
  }
  return (s & SoftExtended::kIntegerBit) ? Class::normal : Class::unsupported;
}

constexpr bool is_nan(Class c) {
  return c == Class::quiet_nan || c == Class::signalling_nan;
}

constexpr bool finite_nonzero(Class c) {
  return c == Class::normal || c == Class::denormal;
}

// Both operands normal: the case worth a path of its own in every operation.
constexpr bool both_normal(SoftExtended a, SoftExtended b) {
  const auto normal = [](SoftExtended x) {
    return static_cast<std::uint16_t>(x.biased_exponent() - 1) < SoftExtended::kMaxExponent - 1 &&
           (x.significand() & SoftExtended::kIntegerBit);
  };
  return normal(a) && normal(b);
}

constexpr std::uint16_t sign_of(bool negative) {
  return negative ? SoftExtended::kSignBit : std::uint16_t{0};
}
constexpr SoftExtended zero(bool negative) {
  return SoftExtended::from_bits(sign_of(negative), 0);
}
constexpr SoftExtended infinity(bool negative) {
  return SoftExtended::from_bits(sign_of(negative) | SoftExtended::kMaxExponent,
                                 SoftExtended::kIntegerBit);
}
inline constexpr SoftExtended kDefaultNaN = SoftExtended::from_bits(0xFFFF, 0xC000000000000000);

// A finite non-zero operand as significand x 2^(exponent - bias - 63) with
// the integer bit set: denormals are normalized, below exponent 1.
struct Unpacked {
  int exponent;
  std::uint64_t significand;
};
constexpr Unpacked unpack_normalized(SoftExtended x) {
  const std::uint64_t s = x.significand();
  if (x.biased_exponent() != 0) return {x.biased_exponent(), s};
  const int shift = std::countl_zero(s);
  return {1 - shift, s << shift};
}

// The exponent that the significand is read with: a denormal's is 1.
constexpr int effective_exponent(SoftExtended x) {
  return x.biased_exponent() == 0 ? 1 : x.biased_exponent();
}

}  // namespace soft
}  // namespace rtsup
