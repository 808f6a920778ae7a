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

}  // namespace

std::size_t format_real_item(float v, char* out) {
  const SevenDigits d = seven_digits(v);
  if (d.special != Special::none) {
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
  const bool fixed = before >= 1 && before <= kFixedFormMaxExponent;
  const std::uint32_t q = d.q;
  const u64 minus = d.negative ? 1 : 0;
  const std::size_t sign_length = d.negative ? 1 : 0;
  // The seven digits a single ever shows are bytes 1 to 7 of eight_digits(q),
  // the first digit lowest.
  const u64 digits = eight_digits(q);
  if (fixed) {
    // E digits, the point, the other 7 - E digits and E - 1 zeros. E stays
    // at most 7 after rounding: a single at or above 10^7 - 1/2 is an
    // integer, which seven digits hold exactly.
    const u64 seven = digits >> 8;  // d1 to d7 in bytes 0 to 6
    const int lead = 8 - e;         // columns before the first digit: 1 to 7
    const u64 integer = seven & ((u64{1} << 8 * e) - 1);
    const u64 lead_mask = (u64{1} << 8 * lead) - 1;
    u64 first = integer << 8 * lead | (kBlanks8 & lead_mask);
    first += minus * (u64{'-' - ' '} << 8 * (lead - 1));  // over the blank before the digits
    const u64 decimals = (seven >> 8 * e | kAsciiZeros8 << 8 * (7 - e)) & 0xFFFFFFFFFFFFu;
    const u64 second = '.' | decimals << 8 | u64{' '} << 56;
    store_bytes(out, first);
    store_bytes(out + 8, second);
    return static_cast<std::size_t>(e) + 7 + sign_length;
  }
  // Exponent form, "d.ddddddE+xx" in columns 4 to 15. Zero shows E+00.
  const int shown = q == 0 ? 0 : e - 1;
  const auto a = static_cast<std::uint32_t>(shown < 0 ? -shown : shown);  // below 100
  const u64 sign = minus ? '-' : ' ';
  const u64 first = kBlanks8 >> 48 | sign << 16 | (digits & 0xFF00) << 16 | u64{'.'} << 32 |
                    (digits & 0xFFFFFF0000u) << 24;
  const u64 exponent_sign = shown < 0 ? '-' : '+';
  const u64 second = digits >> 40 | u64{'E'} << 24 | exponent_sign << 32 | u64{'0' + a / 10} << 40 |
                     u64{'0' + a % 10} << 48 | u64{' '} << 56;
  store_bytes(out, first);
  store_bytes(out + 8, second);
  return kExponentFormLength + sign_length;
}

}  // namespace rtsup::detail
