// The decimal form of single-precision values and of integers, by exact
// integer arithmetic: digit strings for the edit-list fields, the seven
// rounded digits and the digit words that the free-form real item is laid
// out from.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rtsup::detail {

inline constexpr int kDecimalDigits = 16;

enum class Special : std::uint8_t { none, infinity, indefinite, nan };

// sign, E and digits with |value| = 0.d1 d2 d3 ... x 10^E and d1 != 0; a zero
// value is the single digit 0 with E = 0.
struct DecimalForm {
  bool negative;
  Special special;
  std::int16_t exponent;            // E
  std::uint8_t count;               // digits held, 1 to 16 (17 after a carry of round_decimal)
  char digits[kDecimalDigits + 2];  // ASCII '0'..'9'
};

// "1#INF", "1#IND" or "1#NAN"; kSpecialTextLength characters.
const char* special_text(Special s);

// "1#INF", "1#IND" and "1#NAN" are this long.
inline constexpr std::size_t kSpecialTextLength = 5;

// "-" for a negative value, then the digits without leading zeros: at most
// kIntegerTextMax characters.
inline constexpr std::size_t kIntegerTextMax = 11;
std::size_t format_integer_text(std::int32_t v, char* out);

// The first 16 significant digits of the exact decimal expansion of `v`, cut
// off, not rounded, with trailing zeros removed. Exact for every single.
DecimalForm to_decimal(float v);

// Rounds the digit string to `n` digits, halves away from zero. Returns true
// when a carry made a new leading digit (E is then one higher). A minus sign
// before digits that are all zero, or none, is dropped.
//   digits 149, n = 1 -> 1, no carry
//   digits 95,  n = 1 -> 10, carry, E + 1
//   minus 4,    n = 0 -> no digits, sign none
bool round_decimal(DecimalForm& form, int n);

// The seven significant digits that are all a single ever shows: |v|
// rounded half away from zero, q with 10^6 <= q < 10^7 and |v| about
// 0.q x 10^E; q = 0 and E = 0 for zero. The digits and E of
// round_decimal(to_decimal(v), 7), found with less work.
//   1.0                     -> q 1000000, E 1
//   8388607.5               -> q 8388608, E 7
//   0.01 (0.0099999997765)  -> q 1000000, E -1, carried
struct SevenDigits {
  std::uint32_t q;
  int exponent;  // E, after the rounding
  bool carried;  // the rounding carried into a new digit: E is one above |v|'s
  bool negative;
  Special special;
};
SevenDigits seven_digits(float v);

inline constexpr std::uint64_t kAsciiZeros8 = 0x3030303030303030u;

// The eight decimal digits of v < 10^8, leading zeros included, as the bytes
// of a word (first digit lowest), computed in the word itself: v splits into
// two halves of four digits, each half into two pairs, each pair into its
// two digits, all halves, pairs and digits at once.
constexpr std::uint64_t eight_digits(std::uint32_t v) {
  const std::uint64_t halves = std::uint64_t{v / 10000} | std::uint64_t{v % 10000} << 32;
  // x / 100 for x < 10000 is (x * 5243) >> 19; x / 10 for x < 100 is (x * 103) >> 10.
  const std::uint64_t high_pairs = (halves * 5243 >> 19) & 0x0000007F0000007Fu;
  const std::uint64_t pairs = high_pairs | (halves - high_pairs * 100) << 16;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000Fu;
  const std::uint64_t digits = tens | (pairs - tens * 10) << 8;
  return digits + kAsciiZeros8;
}

// The bytes of a word stored in their order, the lowest first.
inline void store_bytes(char* out, std::uint64_t bytes) {
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  std::memcpy(out, &bytes, sizeof bytes);
}

}  // namespace rtsup::detail
