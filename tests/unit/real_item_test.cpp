// The 15-column field of free-form real items.
#include "real_item.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

namespace rtsup::detail {
namespace {

// A real item's 15 columns and its text, the columns after the blanks that
// right-justify it. The store's sixteenth byte is a blank; the length
// returned is the text's.
struct RealItem {
  std::string field;
  std::string text;
};
RealItem real_item(float v) {
  char f[kRealItemStore];
  const std::size_t n = format_real_item(v, f);
  EXPECT_EQ(f[kRealItemColumns], ' ');
  EXPECT_LE(n, static_cast<std::size_t>(kRealItemColumns));
  const std::string field(f, kRealItemColumns);
  const std::size_t blanks = kRealItemColumns - n;
  EXPECT_EQ(field.find_first_not_of(' '), blanks) << field;
  return {field, field.substr(blanks)};
}

constexpr float from_bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}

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
    // Integers around 2^63 and 2^64, where the scaling's factors and
    // products change their number of words.
    {0x1.fffffep+62f, "9.223371E+18", "bbb9.223371E+18", "below 2^63: the last of one word"},
    {0x1p63f, "9.223372E+18", "bbb9.223372E+18", "2^63: the first of two words"},
    {0x1.fffffep+63f, "1.844674E+19", "bbb1.844674E+19", "below 2^64"},
    {0x1p64f, "1.844674E+19", "bbb1.844674E+19", "2^64"},
    {0x1.000002p+64f, "1.844675E+19", "bbb1.844675E+19", "above 2^64: eighth digit 6"},
    // Where the scaling's factor stops being an exact power of five and
    // becomes a rounded-up reciprocal of a power of ten: 2^24 is the first
    // single of eight digits that is no integer of 24 bits.
    {0x1p24f, "1.677722E+07", "bbb1.677722E+07", "2^24: first rounded-up factor"},
    {0x1.fffffep24f, "3.355443E+07", "bbb3.355443E+07", "last of that binary exponent"},
    {12345675.0f, "1.234568E+07", "bbb1.234568E+07", "eighth digit exactly 5: a tie rounds up"},
    {0x1p-140f, "7.174648E-43", "bbb7.174648E-43", "a denormal, taken to its leading bit"},
    {0x1.8p-130f, "1.102026E-39", "bbb1.102026E-39", "a denormal with two bits"},
    // Seven nines and an eighth digit of 5 or more: the rounding carries
    // into a new digit, across the range.
    {0x1.47ae14p-7f, "1.000000E-02", "bbb1.000000E-02", "0.01 = 9.9999998E-3"},
    {0x1.158e46p+63f, "1.000000E+19", "bbb1.000000E+19", "9.99999998E18, two words"},
    {0x1.0f0cfp+73f, "1.000000E+22", "bbb1.000000E+22", "9.9999998E21"},
    {0x1.812f9cp+119f, "1.000000E+36", "bbb1.000000E+36", "9.9999996E35: scaled by 10^-29"},
    {0x1.2ced32p+126f, "1.000000E+38", "bbb1.000000E+38", "9.9999997E37"},
};

TEST(RealItem, Table) {
  for (const RealCase& c : kRealCases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.why);
    std::string field = c.field;
    for (char& ch : field) ch = ch == 'b' ? ' ' : ch;
    const RealItem item = real_item(c.value);
    EXPECT_EQ(item.field, field);
    EXPECT_EQ(item.text, c.text);
  }
}

}  // namespace
}  // namespace rtsup::detail
