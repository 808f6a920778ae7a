// The decimal form of singles, its rounding and the real item text.
#include "decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace rtsup::detail {
namespace {

// The characters are taken by count, so no terminator is needed after them. A count of zero gives
// an empty string, which the rounding case that cuts "4" to no digits relies on.
std::string digits_of(const DecimalForm& f) {
  return std::string(f.digits, f.count);
}

// Gives the text without padding, its length taken from the return value. The length check is an
// EXPECT because a fatal ASSERT returns without a value, which does not compile in a function that
// returns a string.
std::string real_text(float v) {
  char t[kRealTextBuffer];
  const std::size_t n = format_real_text(v, t);
  EXPECT_LE(n, kRealTextMax);
  return std::string(t, n);
}

// The 15 columns of a free-form real item, the text right-justified; the
// store's sixteenth byte is a blank.
std::string real_field(float v) {
  char f[kRealItemStore];
  const std::size_t n = format_real_item(v, f);
  // The count returned is the length of the text, not the width of the field: 1.0f returns 8 for
  // "1.000000", although 15 columns are filled. Calling real_text here also puts its length check
  // on the same value.
  EXPECT_EQ(n, real_text(v).size());
  EXPECT_EQ(f[kRealItemColumns], ' ');
  return std::string(f, kRealItemColumns);
}

// Carries the bit pattern over unchanged, which a numeric conversion would not do. The NaN rows
// need this, since they differ only in sign and fraction bits, and it must be constexpr because
// the table is.
constexpr float from_bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}

// One value with both of its expected forms. The field is the text padded on the left to 15
// columns: "12.300000" has 9 characters, so six b's stand before it, while "-1000000.000000" has
// 15 and takes none.
struct RealCase {
  float value;
  const char* text;
  const char* field;
  const char* why;
};

// The real item table: b marks a blank in the field.
constexpr RealCase kRealCases[] = {
    {0.0f, "0.000000E+00", "bbb0.000000E+00", "zero is exponent form"},
    {-0.0f, "0.000000E+00", "bbb0.000000E+00", "negative zero has no sign"},
    {1.0f, "1.000000", "bbbbbbb1.000000", "smallest fixed form"},
    {-1.0f, "-1.000000", "bbbbbb-1.000000", ""},
    {2.5f, "2.500000", "bbbbbbb2.500000", ""},
    {0x1.99999ap-4f, "1.000000E-01", "bbb1.000000E-01", "0.1, just above"},
    {-0.25f, "-2.500000E-01", "bb-2.500000E-01", "below one: exponent form"},
    {0x1.555556p-2f, "3.333333E-01", "bbb3.333333E-01", "1/3"},
    {0x1.89999ap+3f, "12.300000", "bbbbbb12.300000", "12.3 = 12.30000019..."},
    {0x1.edd2f2p+6f, "123.456000", "bbbbb123.456000", "123.456 = 123.45600128..."},
    {0x1.415e5cp+4f, "20.085540", "bbbbbb20.085540", "e^3 = 20.085537: 7 digits, then 0"},
    {1000000.0f, "1000000.000000", "b1000000.000000", ""},
    {-1000000.0f, "-1000000.000000", "-1000000.000000", "fills the field"},
    {8388607.5f, "8388608.000000", "b8388608.000000", "eighth digit 5 rounds up"},
    {1.0e7f, "1.000000E+07", "bbb1.000000E+07", "10^7 leaves the fixed form"},
    {16777215.0f, "1.677722E+07", "bbb1.677722E+07", "rounded to 7 digits"},
    {0x1.4f8b58p-17f, "1.000000E-05", "bbb1.000000E-05", "1.0E-5 = 9.99999975E-6 rounds up"},
    {0x1.0624dep-10f, "1.000000E-03", "bbb1.000000E-03", "0.001"},
    {std::numeric_limits<float>::max(), "3.402823E+38", "bbb3.402823E+38", "largest single"},
    {std::numeric_limits<float>::denorm_min(), "1.401298E-45", "bbb1.401298E-45",
     "smallest denormal"},
    {std::numeric_limits<float>::infinity(), "1#INF........", "bb1#INF........", "+infinity"},
    {-std::numeric_limits<float>::infinity(), "1#INF........", "bb1#INF........",
     "-infinity: no sign written"},
    // Beyond the table.
    {from_bits(0xFFC00000u), "1#IND........", "bb1#IND........", "the indefinite value"},
    {from_bits(0x7FC00000u), "1#NAN........", "bb1#NAN........", "indefinite without sign"},
    {from_bits(0xFFC00001u), "1#NAN........", "bb1#NAN........", "another fraction bit"},
    {from_bits(0x7F800001u), "1#NAN........", "bb1#NAN........", "signalling"},
    {0x1.fffffep-1f, "9.999999E-01", "bbb9.999999E-01", "largest below 1: eighth digit 4"},
    {9999999.0f, "9999999.000000", "b9999999.000000", "largest fixed form"},
    {-9999999.0f, "-9999999.000000", "-9999999.000000", "15 characters"},
    {-0x1p-149f, "-1.401298E-45", "bb-1.401298E-45", "negative denormal"},
    {0x1p-126f, "1.175494E-38", "bbb1.175494E-38", "smallest normal"},
    {0x1.fffffcp-127f, "1.175494E-38", "bbb1.175494E-38", "largest denormal"},
    {1.0e10f, "1.000000E+10", "bbb1.000000E+10", "exact power of ten"},
    {0.5f, "5.000000E-01", "bbb5.000000E-01", ""},
    {-0x1.fffffep+127f, "-3.402823E+38", "bb-3.402823E+38", "most negative"},
};

TEST(FormatRealText, RealItemTable) {
  for (const RealCase& c : kRealCases) {
    // The text is part of the trace because some rows have an empty reason and could not be told
    // apart by it.
    SCOPED_TRACE(std::string(c.text) + " " + c.why);
    EXPECT_EQ(real_text(c.value), c.text);
    std::string field = c.field;
    // Swapping each b is harmless to the rest of the field, because no expected text contains a
    // lower-case b. A new row must keep to that.
    for (char& ch : field) ch = ch == 'b' ? ' ' : ch;
    EXPECT_EQ(real_field(c.value), field);
  }
}

// The value is 0.digits times ten to the exponent, with trailing zeros dropped. So one is "1" with
// exponent 1, 2^24 - 1 is "16777215" with exponent 8, and 10^7 is "1" with exponent 8. Zero is the
// exception, keeping a single "0" with exponent 0.
struct DecimalCase {
  std::uint32_t bits;
  bool negative;
  int exponent;
  const char* digits;
  const char* why;
};

// The exponent here is one more than the one printed in E form. The largest single has exponent 39
// and digits 3402823|466..., which the real item table shows as 3.402823E+38: the eighth digit is
// 4, so the seventh stays.
constexpr DecimalCase kDecimalCases[] = {
    {0x00000000u, false, 0, "0", "zero"},
    {0x80000000u, false, 0, "0", "negative zero: no sign"},
    {0x3F800000u, false, 1, "1", "one"},
    {0xBF800000u, true, 1, "1", "minus one"},
    {0x3DCCCCCDu, false, 0, "1000000014901161", "0.1 = 0.100000001490116119384765625, cut"},
    {0x7F7FFFFFu, false, 39, "3402823466385288",
     "largest: ...5288|59811..., cut, not rounded to ...5289"},
    {0x00000001u, false, -44, "1401298464324817", "2^-149"},
    {0x80000001u, true, -44, "1401298464324817", "-2^-149"},
    {0x00800000u, false, -37, "1175494350822287", "2^-126, smallest normal"},
    {0x00400000u, false, -38, "5877471754111437", "2^-127, a denormal"},
    {0x007FFFFFu, false, -37, "1175494210692441", "largest denormal"},
    {0x4B7FFFFFu, false, 8, "16777215", "2^24 - 1"},
    {0x4B800000u, false, 8, "16777216", "2^24"},
    {0x5A000000u, false, 16, "9007199254740992", "2^53: exactly 16 digits"},
    {0x7F000000u, false, 39, "1701411834604692", "2^127"},
    {0x0D800000u, false, -30, "7888609052210118", "2^-100"},
    {0x3F7FFFFFu, false, 0, "9999999403953552", "below 1"},
    {0x4B18967Fu, false, 7, "9999999", "below 10^7"},
    {0x4B189680u, false, 8, "1", "10^7"},
    {0x501502F9u, false, 11, "1", "10^10"},
    {0x5A0E1BCAu, false, 17, "1000000027256422", "1.0E16, above"},
    {0x5BB1A2BCu, false, 17, "9999999843067494", "1.0E17, below"},
    {0x7E967699u, false, 38, "9999999680285692", "1.0E38, below"},
    {0x006CE3EEu, false, -38, "9999999350456403", "1.0E-38, below: a denormal"},
    {0x58635FA9u, false, 15, "999999986991104", "1.0E15, below: 15 digits"},
    {0x3727C5ACu, false, -5, "9999999747378751", "1.0E-5"},
    // The exact expansion continues ...99990 or more after the sixteenth
    // digit: a truncation must not round these up.
    {0x363CDF86u, false, -5, "2814429080899571", "then 0.99990..."},
    {0x7B86A77Cu, false, 37, "1398329531479256", "then 0.99992..."},
    {0x794E8E05u, false, 35, "6703085319766909", "then 0.999994..."},
    {0x7ECD9606u, false, 39, "1366353526795727", "then 0.999997..."},
};

TEST(ToDecimal, ExactFirstSixteenDigits) {
  for (const DecimalCase& c : kDecimalCases) {
    SCOPED_TRACE(c.why);
    const DecimalForm f = to_decimal(std::bit_cast<float>(c.bits));
    // Zeros and denormals count as ordinary numbers here, so every row expects no special kind.
    EXPECT_EQ(f.special, Special::none);
    EXPECT_EQ(f.negative, c.negative);
    EXPECT_EQ(f.exponent, c.exponent);
    EXPECT_EQ(digits_of(f), c.digits);
  }
}

// The sign is a separate expectation because the text does not show it: both infinities read
// "1#INF", yet the form of the negative one stays negative. The real item text follows these five
// characters with eight dots.
struct SpecialCase {
  std::uint32_t bits;
  Special special;
  bool negative;
  const char* text;
  const char* why;
};

// Only one pattern is the indefinite value: 0xFFC00000, with the sign and the top fraction bit
// alone. Clearing the sign or setting one more fraction bit makes it a plain NaN, and a fraction
// of zero makes it an infinity.
constexpr SpecialCase kSpecialCases[] = {
    {0x7F800000u, Special::infinity, false, "1#INF", "+infinity"},
    {0xFF800000u, Special::infinity, true, "1#INF", "-infinity, sign kept"},
    {0xFFC00000u, Special::indefinite, true, "1#IND", "sign, quiet bit only"},
    {0x7FC00000u, Special::nan, false, "1#NAN", "no sign"},
    {0xFFC00001u, Special::nan, true, "1#NAN", "a low fraction bit too"},
    {0xFFE00000u, Special::nan, true, "1#NAN", "a second high bit"},
    {0xFF800001u, Special::nan, true, "1#NAN", "signalling"},
    {0x7FFFFFFFu, Special::nan, false, "1#NAN", "all fraction bits"},
};

TEST(ToDecimal, Specials) {
  for (const SpecialCase& c : kSpecialCases) {
    SCOPED_TRACE(c.why);
    const DecimalForm f = to_decimal(std::bit_cast<float>(c.bits));
    EXPECT_EQ(f.special, c.special);
    EXPECT_EQ(f.negative, c.negative);
    // A wrong length ends the whole test at this row, so the rows after it are not run.
    ASSERT_EQ(std::strlen(special_text(f.special)), 5u);
    EXPECT_STREQ(special_text(f.special), c.text);
  }
}

// In these rows a carry means that the digits outgrew n: the exponent rises by one and n + 1
// digits remain. "95" with exponent 2 cut to one digit becomes "10" with exponent 3, so 95 turns
// into 100.
struct RoundCase {
  bool negative;
  int exponent;
  const char* digits;
  // The number of digits to keep. The digit after them alone decides the rounding, and a form with
  // n digits or fewer is left as it is.
  int n;
  bool carry;
  bool negative_after;
  int exponent_after;
  const char* digits_after;
  const char* why;
};

// A carry that stops inside the kept digits is not reported: "1996" cut to three digits becomes
// "200" with the exponent still 4, that is 1996 to 2000.
constexpr RoundCase kRoundCases[] = {
    {false, 3, "149", 1, false, false, 3, "1", "only the second digit counts"},
    {false, 2, "95", 1, true, false, 3, "10", "carry: a new leading digit"},
    {true, 0, "4", 0, false, false, 0, "", "minus 4 to no digits: sign dropped"},
    {true, 0, "5", 0, true, true, 1, "1", "n = 0 rounding up"},
    {false, 1, "25", 2, false, false, 1, "25", "as many digits as asked"},
    {false, 1, "25", 5, false, false, 1, "25", "fewer digits than asked"},
    {false, 1, "25", 1, false, false, 1, "3", "a half rounds away from zero"},
    {true, 1, "25", 1, false, true, 1, "3", "away from zero for a minus form too"},
    {false, 4, "1996", 3, false, false, 4, "200", "carry through nines, zeros kept"},
    {false, 8, "99999995", 7, true, false, 9, "10000000", "carry over seven digits"},
    {false, 8, "83886075", 7, false, false, 8, "8388608", "8388607.5"},
    {true, -3, "0004", 3, false, false, -3, "000", "cut to zeros: sign dropped"},
    {true, 1, "1234", 2, false, true, 1, "12", "sign kept on nonzero digits"},
};

TEST(RoundDecimal, Examples) {
  for (const RoundCase& c : kRoundCases) {
    SCOPED_TRACE(c.why);
    // The braces give a defined value to the members no row sets, such as the special kind, before
    // round_decimal gets the form.
    DecimalForm f{};
    f.negative = c.negative;
    f.exponent = static_cast<std::int16_t>(c.exponent);
    // The length leaves out the terminator, so the copy below moves digits only. A row's digits
    // must fit the array in the form.
    f.count = static_cast<std::uint8_t>(std::strlen(c.digits));
    std::memcpy(f.digits, c.digits, f.count);
    // The form is rounded in place, so this call has to come before the checks on sign, exponent
    // and digits.
    EXPECT_EQ(round_decimal(f, c.n), c.carry);
    EXPECT_EQ(f.negative, c.negative_after);
    EXPECT_EQ(f.exponent, c.exponent_after);
    EXPECT_EQ(digits_of(f), c.digits_after);
  }
}

}  // namespace
}  // namespace rtsup::detail
