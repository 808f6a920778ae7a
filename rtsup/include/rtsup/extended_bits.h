// An extended value by its fields, the same on every host: the sign and
// biased exponent, and the 64-bit significand with its explicit integer bit.
// A host's long double literal holds only what that long double holds (53
// bits where it is double), so constants that need all 64 bits are written
// by their fields, or as the hexadecimal literals read here.
#pragma once

#include "rtsup/requirements.h"
#ifdef RTSUP_BUILD_SUPPORTED

#include <bit>
#include <cfloat>
#include <cstdint>

#include "rtsup/bit_cast.h"

namespace rtsup {

struct ExtendedBits {
  std::uint16_t sign_exponent;
  std::uint64_t significand;
};

#if LDBL_MANT_DIG == 64
// The x87's long double from its fields: ten bytes of a register image, then
// the padding of the host's long double (6 bytes on x86-64, 2 on i686).
struct X87Image {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::uint16_t padding[(sizeof(long double) - 10) / 2];
};
static_assert(sizeof(X87Image) == sizeof(long double));

constexpr long double x87_from_bits(ExtendedBits b) {
  return rtsup::bit_cast<long double>(X87Image{b.significand, b.sign_exponent, {}});
}

// The same image read from a long double: its padding is left to the
// struct's own, unnamed, so that a constant's padding bytes, which hold no
// value, need not be read (a compiler refuses that at compile time).
struct X87Fields {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};
static_assert(sizeof(X87Fields) == sizeof(long double));
#endif

namespace hex_literal {

// Called only for a text that is no exact extended value; being
// non-constexpr, it stops the build there.
void not_hexadecimal();
void more_than_64_significant_bits();
void beyond_the_extended_range();
void below_the_smallest_denormal();

inline constexpr int kBias = 16383;
inline constexpr int kMaxBiased = 0x7FFE;
inline constexpr int kDigitBits = 4;

constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fields of a hexadecimal floating literal without its sign ("0x1p-3",
// "0xc.90fdaa22168c235p-2", an integer such as "0x10"), exactly: a value
// that needs more than 64 significant bits, or lies outside the extended
// range, does not compile.
consteval ExtendedBits parse(const char* text) {
  const char* p = text;
  if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) not_hexadecimal();
  p += 2;
  std::uint64_t m = 0;
  int exponent = 0;  // value = m x 2^exponent
  bool point = false;
  for (;; ++p) {
    if (*p == '\'') continue;  // a digit separator
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    const int d = hex_digit(*p);
    if (d < 0) break;
    if (m >> (64 - kDigitBits) == 0) {
      m = m << kDigitBits | static_cast<std::uint64_t>(d);
      if (point) exponent -= kDigitBits;
    } else {
      if (d != 0) more_than_64_significant_bits();
      if (!point) exponent += kDigitBits;
    }
  }
  if (*p == 'p' || *p == 'P') {
    ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int e = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      e = e * 10 + (*p - '0');
      if (e > 100000) beyond_the_extended_range();
    }
    exponent += negative ? -e : e;
  }
  if (*p != '\0') not_hexadecimal();
  if (m == 0) return {0, 0};
  const int shift = std::countl_zero(m);
  m <<= shift;
  int biased = exponent - shift + 63 + kBias;
  if (biased > kMaxBiased) beyond_the_extended_range();
  if (biased < 1) {  // a denormal: exponent 0, read as 1
    const int right = 1 - biased;
    if (right >= 64 || (m & ((std::uint64_t{1} << right) - 1)) != 0) below_the_smallest_denormal();
    m >>= right;
    biased = 0;
  }
  return {static_cast<std::uint16_t>(biased), m};
}

}  // namespace hex_literal
}  // namespace rtsup

#endif  // RTSUP_BUILD_SUPPORTED
