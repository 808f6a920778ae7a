// The decimal form of a single-precision value and its rounding.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The same expansion as an integer: the first 16 significant digits of |v|,
// cut off, with 10^15 <= digits < 10^16 and |v| = 0.digits x 10^E; 0 with
// E = 0 for either zero. The layouts that need only a few rounded digits
// take them from here without building the digit string.
struct DecimalDigits {
  std::uint64_t digits;
  std::int16_t exponent;  // E
  bool negative;          // set for a negative value, never for zero
  Special special;
};
DecimalDigits decimal_digits(float v);

// "1#INF", "1#IND" or "1#NAN"; kSpecialTextLength characters.
const char* special_text(Special s);

// "1#INF", "1#IND" and "1#NAN" are this long; the real item shows them
// followed by periods.
inline constexpr std::size_t kSpecialTextLength = 5;

// The text of a real item: fixed form with six decimals for
// 1 <= |v| < 10^7, exponent form otherwise, the special texts followed by
// periods. At most kRealTextMax characters, written into `out`, which needs
// kRealTextBuffer bytes.
inline constexpr std::size_t kRealTextMax = 15;
inline constexpr std::size_t kRealTextBuffer = 24;
std::size_t format_real_text(float v, char* out);

// The same text right-justified in the 15 columns of a real item, blanks in
// front, written as kRealItemStore bytes: the columns, then one blank.
// Returns the text's length.
inline constexpr std::size_t kRealItemColumns = 15;
inline constexpr std::size_t kRealItemStore = 16;
std::size_t format_real_item(float v, char* out);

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

}  // namespace rtsup::detail
