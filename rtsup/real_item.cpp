// The 15-column field of a free-form real item.
//
// The field comes from the seven digits the item shows. They become text
// eight at a time inside a 64-bit word, and the field is built as two words,
// columns 1 to 8 and 9 to 15 with the blank after them, and stored whole.
#include "real_item.h"

#include <cstdint>

#include "decimal.h"

namespace rtsup::detail {

namespace {

using u64 = std::uint64_t;

constexpr u64 kBlanks8 = 0x2020202020202020u;

// The length of an exponent-form text without a sign: "d.ddddddE+xx".
constexpr std::size_t kExponentFormLength = 12;
// The last exponent of the fixed form: 1 <= |v| < 10^7.
constexpr int kFixedFormMaxExponent = 7;

// The special texts, then periods up to the 13 characters they always take.
constexpr std::size_t kSpecialFieldLength = kSpecialTextLength + 8;

// A field's columns, and a blank after them, as two words.
constexpr u64 word_of(const char (&t)[kRealItemStore + 1], int from) {
  u64 w = 0;
  for (int i = 7; i >= 0; --i) w = w << 8 | static_cast<unsigned char>(t[from + i]);
  return w;
}
constexpr char kInfinityField[kRealItemStore + 1] = "  1#INF........ ";
constexpr char kIndefiniteField[kRealItemStore + 1] = "  1#IND........ ";
constexpr char kNanField[kRealItemStore + 1] = "  1#NAN........ ";

// The bytes of both forms that do not depend on the digits, in tables
// indexed by E (fixed) or by the exponent shown (exponent form), so that a
// field takes a few loads and shifts.
//   fixed, columns 1 to 8: blanks in front of the E integer digits, the last
//   of them the minus sign of a negative value;
//   fixed, columns 9 to 16: the point, then E - 1 zeros after the 7 - E
//   decimals, then the blank after the field;
//   exponent form, columns 12 to 16: "E+xx" or "E-xx" and the blank.
struct FixedFill {
  u64 front[2][kFixedFormMaxExponent + 1];  // by sign, then E
  u64 back[kFixedFormMaxExponent + 1];
};
constexpr FixedFill make_fixed_fill() {
  FixedFill f{};
  for (int e = 1; e <= kFixedFormMaxExponent; ++e) {
    const int lead = 8 - e;  // columns before the first digit
    for (int negative = 0; negative <= 1; ++negative) {
      u64 w = 0;
      for (int i = 0; i < lead; ++i) {
        const u64 c = negative && i == lead - 1 ? '-' : ' ';
        w |= c << 8 * i;
      }
      f.front[negative][e] = w;
    }
    u64 w = '.';
    for (int i = 8 - e; i < 7; ++i) w |= u64{'0'} << 8 * i;
    f.back[e] = w | u64{' '} << 56;
  }
  return f;
}
constexpr FixedFill kFixedFill = make_fixed_fill();

// The exponents the form shows: a single lies between 1.4E-45 and 3.4E+38,
// with room for a rounding that carries.
constexpr int kLowestShown = -46;
constexpr int kHighestShown = 39;
struct ExponentTexts {
  u64 t[kHighestShown - kLowestShown + 1];
};
constexpr ExponentTexts make_exponent_texts() {
  ExponentTexts x{};
  for (int shown = kLowestShown; shown <= kHighestShown; ++shown) {
    const auto a = static_cast<u64>(shown < 0 ? -shown : shown);
    const u64 sign = shown < 0 ? '-' : '+';
    x.t[shown - kLowestShown] = u64{'E'} << 24 | sign << 32 | u64{'0' + a / 10} << 40 |
                                u64{'0' + a % 10} << 48 | u64{' '} << 56;
  }
  return x;
}
constexpr ExponentTexts kExponentTexts = make_exponent_texts();

}  // namespace

std::size_t format_real_item(float v, char* out) {
  const SevenDigits d = seven_digits(v);
  if (d.special != Special::none) [[unlikely]] {
    const char(&field)[kRealItemStore + 1] = d.special == Special::infinity     ? kInfinityField
                                             : d.special == Special::indefinite ? kIndefiniteField
                                                                                : kNanField;
    store_bytes(out, word_of(field, 0));
    store_bytes(out + 8, word_of(field, 8));
    return kSpecialFieldLength;
  }
  // The layout is chosen by E before rounding: a rounding that carries into
  // a new digit stays in its form, so just below 1 shows 1.000000E+00.
  const int e = d.exponent;
  const int before = e - d.carried;
  const std::size_t sign_length = d.negative ? 1 : 0;
  // The seven digits a single ever shows are bytes 1 to 7 of eight_digits(q),
  // the first digit lowest; byte 0 is a zero.
  const u64 digits = eight_digits(d.q);
  if (before >= 1 && before <= kFixedFormMaxExponent) {
    // E digits, the point, the other 7 - E digits and E - 1 zeros. E stays
    // at most 7 after rounding: a single at or above 10^7 - 1/2 is an
    // integer, which seven digits hold exactly.
    const u64 first = (digits & ~u64{0xFF}) << 8 * (7 - e) | kFixedFill.front[d.negative][e];
    const u64 second = (digits >> 8 * e & ~u64{0xFF}) | kFixedFill.back[e];
    store_bytes(out, first);
    store_bytes(out + 8, second);
    return static_cast<std::size_t>(e) + 7 + sign_length;
  }
  // Exponent form, "d.ddddddE+xx" in columns 4 to 15. Zero shows E+00.
  const int shown = d.q == 0 ? 0 : e - 1;
  const u64 sign = d.negative ? '-' : ' ';
  const u64 first = kBlanks8 >> 48 | sign << 16 | (digits & 0xFF00) << 16 | u64{'.'} << 32 |
                    (digits & 0xFFFFFF0000u) << 24;
  const u64 second = digits >> 40 | kExponentTexts.t[shown - kLowestShown];
  store_bytes(out, first);
  store_bytes(out + 8, second);
  return kExponentFormLength + sign_length;
}

}  // namespace rtsup::detail
