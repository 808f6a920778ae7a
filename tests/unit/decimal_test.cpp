// The decimal form of singles and its rounding.
#include "decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rtsup::detail {
namespace {

// Checks three things: the conversion of a single to decimal digits, the rounding of such digits,
// and a direct seven-digit route that must agree with the first two combined. Singles are given as
// bit patterns, so no decimal literal has to be converted correctly before a test can begin.
// round_decimal is tried first on forms filled in directly, then on the output of to_decimal,
// where its result serves as the reference for seven_digits. The digits are characters with a
// separate count, so digits_of builds its string from that count and does not look for a
// terminator.
std::string digits_of(const DecimalForm& f) {
  return std::string(f.digits, f.count);
}

// The digits stand behind an implied decimal point: the value is 0.digits times ten to the
// exponent. One is therefore digits "1" with exponent 1, and 2^24 - 1 is "16777215" with exponent
// 8.
struct DecimalCase {
  std::uint32_t bits;
  bool negative;
  int exponent;
  const char* digits;
  const char* why;
};

// At most sixteen digits are kept and trailing zeros are dropped, so 10^7 is just "1" with
// exponent 8. Zero still has one digit, "0", which keeps the count from being 0.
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

// A form must match in every field, because the same digits with another exponent are another
// number: "1" stands for 1, 10^7 and 10^10 in the table.
TEST(ToDecimal, ExactFirstSixteenDigits) {
  for (const DecimalCase& c : kDecimalCases) {
    SCOPED_TRACE(c.why);
    const DecimalForm f = to_decimal(std::bit_cast<float>(c.bits));
    EXPECT_EQ(f.special, Special::none);
    EXPECT_EQ(f.negative, c.negative);
    EXPECT_EQ(f.exponent, c.exponent);
    EXPECT_EQ(digits_of(f), c.digits);
  }
}

// The sign is a field of its own and is not part of the text: both infinities give "1#INF" and
// differ only in negative.
struct SpecialCase {
  std::uint32_t bits;
  Special special;
  bool negative;
  const char* text;
  const char* why;
};

// All these patterns have every exponent bit set, so the fraction and the sign decide. A zero
// fraction is an infinity. The top fraction bit alone is indefinite only together with the sign:
// 0xFFC00000 is, 0x7FC00000 is an ordinary NaN.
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
    // Each of the three texts is five characters long, without a sign.
    ASSERT_EQ(std::strlen(special_text(f.special)), 5u);
    EXPECT_STREQ(special_text(f.special), c.text);
  }
}

// The fields up to n are the input, where n is the number of digits to keep; carry is the return
// value and the rest is the form afterwards.
struct RoundCase {
  bool negative;
  int exponent;
  const char* digits;
  int n;
  bool carry;
  bool negative_after;
  int exponent_after;
  const char* digits_after;
  const char* why;
};

// A carry means that the number gained a leading digit: the exponent goes up by one and the form
// holds n + 1 digits. "95" kept to one digit becomes "10" and exponent 2 becomes 3. "1996" kept to
// three becomes "200" with no carry, since the leading 1 absorbs it.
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
    // The form is filled in by hand because some inputs, such as "0004" with its leading zeros,
    // are not taken from any single.
    DecimalForm f{};
    f.negative = c.negative;
    f.exponent = static_cast<std::int16_t>(c.exponent);
    f.count = static_cast<std::uint8_t>(std::strlen(c.digits));
    std::memcpy(f.digits, c.digits, f.count);
    EXPECT_EQ(round_decimal(f, c.n), c.carry);
    EXPECT_EQ(f.negative, c.negative_after);
    EXPECT_EQ(f.exponent, c.exponent_after);
    EXPECT_EQ(digits_of(f), c.digits_after);
  }
}

// The seven digits of the free-form item are round_decimal's seven digits
// of the full form: every 9973rd pattern and the cases above.
TEST(SevenDigits, AreTheFormRoundedToSeven) {
  // ASSERT_EQ leaves only this lambda, so a mismatch is reported with its pattern in hexadecimal
  // and the loops below go on to the next one.
  const auto check = [](std::uint32_t bits) {
    const float v = std::bit_cast<float>(bits);
    const SevenDigits d = seven_digits(v);
    DecimalForm f = to_decimal(v);
    ASSERT_EQ(d.special, f.special) << std::hex << bits;
    // A special has no digits to compare, so agreement on its kind is enough.
    if (f.special != Special::none) return;
    const bool carried = round_decimal(f, 7);
    // Short forms are padded on the right with zeros: "1" becomes 1000000. After a carry the form
    // has eight digits, and the last, a zero, is left out. 0x5BB1A2BC rounds from 9999999|8... to
    // 10000000, giving q = 1000000 with the exponent raised from 17 to 18.
    char digits[8] = "0000000";
    std::memcpy(digits, f.digits, f.count < 7 ? f.count : 7);
    const std::uint32_t q = f.count == 1 && f.digits[0] == '0'
                                ? 0
                                : static_cast<std::uint32_t>(std::strtoul(digits, nullptr, 10));
    ASSERT_EQ(d.q, q) << std::hex << bits;
    ASSERT_EQ(d.exponent, f.exponent) << std::hex << bits;
    ASSERT_EQ(d.carried, carried) << std::hex << bits;
    ASSERT_EQ(d.negative, f.negative) << std::hex << bits;
  };
  for (const DecimalCase& c : kDecimalCases) check(c.bits);
  // The counter has 64 bits because the bound 2^32 does not fit in 32, where the loop would wrap
  // round and not end. The step is far below the 2^23 patterns that share one sign and exponent,
  // so each such group is sampled more than 800 times.
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 9973) {
    check(static_cast<std::uint32_t>(bits));
  }
}

}  // namespace
}  // namespace rtsup::detail
