// The text-to-single conversion, its power tables, and repeat counts.
#include "scan_real.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "arith.h"
#include "fp_environment.h"

namespace rtsup::detail {
namespace {

// Runs every conversion under the programs' control word, whatever the test
// runner left in force, and puts the runner's back afterwards.
class ProgramControlWord : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = test::control_settings();
    test::set_environment(x87::kControlWord);
  }
  void TearDown() override { test::set_environment(saved_); }

 private:
  std::uint16_t saved_ = 0;
};

struct Expect {
  bool ok;
  std::uint32_t bits;
  IoError error;
};
constexpr Expect bits(std::uint32_t b) {
  return Expect{true, b, IoError{}};
}
constexpr Expect fails(IoError e) {
  return Expect{false, 0, e};
}

// "1.5" behind leading zeros, to a total of N characters.
template <std::size_t N>
constexpr std::array<char, N> zero_padded_one_and_a_half() {
  std::array<char, N> a{};
  for (auto& c : a) c = '0';
  a[N - 3] = '1';
  a[N - 2] = '.';
  a[N - 1] = '5';
  return a;
}
constexpr auto kPadded100 = zero_padded_one_and_a_half<100>();
constexpr auto kPadded101 = zero_padded_one_and_a_half<101>();

struct RealCase {
  std::string_view text;
  Expect expect;
  const char* why;
};

constexpr IoError kInvalid = IoError::invalid_real;
constexpr IoError kRange = IoError::real_out_of_range;

constexpr RealCase kRealCases[] = {
    // Forms of a value.
    {"5", bits(0x40A00000), "integer"},
    {"-.5", bits(0xBF000000), "sign, empty integer part"},
    {"5.", bits(0x40A00000), "empty fraction"},
    {"1.5E3", bits(0x44BB8000), "exponent letter E"},
    {"1.5e3", bits(0x44BB8000), "exponent letter e"},
    {"1.5D3", bits(0x44BB8000), "exponent letter D"},
    {"1.5d+3", bits(0x44BB8000), "letter d with a sign"},
    {"1.5+3", bits(0x44BB8000), "a sign alone starts the exponent"},
    {"1.5-3", bits(0x3AC49BA6), "negative exponent by a sign alone"},
    {"+1.5E-0003", bits(0x3AC49BA6), "leading zeros of the exponent"},
    {"0.1", bits(0x3DCCCCCD), "the familiar pattern"},
    {"000.000123E+4", bits(0x3F9D70A4), "leading zeros before and after the point"},
    // No non-zero digit: +0.0 whatever the sign and exponent.
    {"+", bits(0x00000000), "lone plus"},
    {"-", bits(0x00000000), "lone minus"},
    {".", bits(0x00000000), "lone point"},
    {"-0", bits(0x00000000), "minus zero reads as +0.0"},
    {"-0.000E99", bits(0x00000000), "zero with an exponent"},
    {"E5", bits(0x00000000), "an exponent part alone"},
    {"-E5", bits(0x00000000), "a sign and an exponent part"},
    // Small and large magnitudes.
    {"-1E-60", bits(0x80000000), "negative, below the singles: -0.0"},
    {"1E-40", bits(0x000116C2), "a single denormal"},
    {"1E-400", bits(0x00000000), "beyond the extended clamp: zero"},
    {"-1E-400", bits(0x80000000), "negative, rounded to zero: -0.0"},
    {"1.4E-45", bits(0x00000001), "the smallest denormal"},
    {"3.40282346E38", bits(0x7F7FFFFF), "the largest single"},
    {"-3.40282346E38", bits(0xFF7FFFFF), "the most negative single"},
    {"1E39", fails(kRange), "beyond the single range"},
    {"-3.4028235E38", fails(kRange), "beyond the bound, below the single rounding overflow"},
    {"3.4028235E38", fails(kRange), "positive likewise"},
    {"1E308", fails(kRange), "a double, but no single"},
    {"1.7976931348623158E308", fails(kRange), "rounds down to the largest double, no overflow"},
    {"1.7976931348623159E308", fails(kRange),
     "past the largest double plus half a unit: an infinity, never an overflow trap"},
    {"1E309", fails(kRange), "beyond the double range: an infinity"},
    {"1E99999999999", fails(kRange), "a huge exponent is clamped"},
    // Syntax errors.
    {"1.5E", fails(kInvalid), "exponent letter without digits"},
    {"1.5+", fails(kInvalid), "exponent sign without digits"},
    {"1.5E+", fails(kInvalid), "letter and sign without digits"},
    {"E", fails(kInvalid), "a letter alone has no digits"},
    {"12A", fails(kInvalid), "a letter left over"},
    {"1.2.3", fails(kInvalid), "a second point after a digit ends the significand"},
    {"1.5+3x", fails(kInvalid), "characters after the exponent"},
    {"1.5E3+2", fails(kInvalid), "a further sign after the exponent digits"},
    {"1'", fails(kInvalid), "an apostrophe inside the value"},
    {"+-1", bits(0x00000000), "a sign, no significand, then the exponent -1: zero"},
    {"1+-3", fails(kInvalid), "two exponent signs"},
    {"..", fails(IoError::second_point_before_digit), "two points and nothing else"},
    {"-..5", fails(IoError::second_point_before_digit), "second point before any digit"},
    {".0.", fails(kInvalid), "a zero digit counts as a digit"},
    // Length: 100 characters are converted, 101 are not.
    {{kPadded100.data(), kPadded100.size()}, bits(0x3FC00000), "100 characters"},
    {{kPadded101.data(), kPadded101.size()}, fails(kInvalid), "101 characters"},
    // Only 18 significant digits count; later digits are dropped, not rounded.
    {"1234567890123456789012345", bits(0x6782B708), "25 digits read as 18 and a scale"},
    {"1.000000059604644889999999", bits(0x3F800000),
     "25 digits: truncated below 1 + 2^-24 + 2^-53 the double is the midpoint 1 + 2^-24, "
     "which ties to 1.0; rounding the 18th digit, or strtof, gives 0x3F800001"},
    // Deliberate double rounding (extended -> double -> single): strtof
    // rounds these once and differs. Not a bug; keep them.
    {"1.00000005960464478", bits(0x3F800000),
     "just above the midpoint 1 + 2^-24: the double is the midpoint, ties to even: 1.0 "
     "(strtof: 0x3F800001)"},
    {"1.00000017881393432", bits(0x3F800002),
     "just below the midpoint 1 + 3*2^-24: the double is the midpoint, ties to even up "
     "(strtof: 0x3F800001)"},
};

TEST_F(ProgramControlWord, ScanRealTable) {
  for (const RealCase& c : kRealCases) {
    SCOPED_TRACE(std::string(c.text) + " (" + c.why + ")");
    const ScanResult r = scan_real(c.text.data(), c.text.size());
    ASSERT_EQ(r.ok, c.expect.ok);
    if (r.ok) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(r.value), c.expect.bits);
    } else {
      EXPECT_EQ(r.error, c.expect.error);
    }
  }
}

// The rows above that read differently from a correctly rounded conversion
// on purpose; if strtof agreed with them they would prove nothing.
constexpr std::string_view kUnlikeStrtof[] = {
    "1.000000059604644889999999",
    "1.00000005960464478",
    "1.00000017881393432",
};

TEST_F(ProgramControlWord, DoubleRoundingRowsDifferFromStrtof) {
  for (std::string_view text : kUnlikeStrtof) {
    SCOPED_TRACE(std::string(text));
    const std::string terminated(text);
    const ScanResult r = scan_real(text.data(), text.size());
    ASSERT_TRUE(r.ok);
    EXPECT_NE(std::bit_cast<std::uint32_t>(r.value),
              std::bit_cast<std::uint32_t>(std::strtof(terminated.c_str(), nullptr)));
  }
}

#if !RTSUP_SOFT_EXTENDED
// The conversion sets the precision and rounding it needs and puts the
// caller's control word back. (The software type has no precision or
// rounding control: it always rounds to 64 bits, to nearest.)
TEST(ScanRealControlWord, IndependentOfCallersPrecisionAndRounding) {
  constexpr std::uint16_t kDoubleRoundUp = 0x0A7F;  // 53-bit precision, round up, all masked
  const std::uint16_t saved = read_control_word();
  for (const RealCase& c : kRealCases) {
    SCOPED_TRACE(std::string(c.text) + " (" + c.why + ")");
    clear_exceptions();
    load_control_word(kDoubleRoundUp);
    const ScanResult r = scan_real(c.text.data(), c.text.size());
    const std::uint16_t after = read_control_word();
    load_control_word(saved);
    EXPECT_EQ(after, kDoubleRoundUp);
    ASSERT_EQ(r.ok, c.expect.ok);
    if (r.ok) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(r.value), c.expect.bits);
    }
  }
  clear_exceptions();
}
#endif

// An unsigned integer of any size, 32-bit limbs, least significant first;
// just what checking the power tables needs.
struct Big {
  std::vector<std::uint32_t> limbs;

  explicit Big(std::uint64_t v) {
    limbs = {static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
    trim();
  }
  void trim() {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
  Big& times(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (auto& l : limbs) {
      const std::uint64_t t = std::uint64_t{l} * m + carry;
      l = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
    return *this;
  }
  Big& plus_one() {
    for (auto& l : limbs)
      if (++l != 0) return *this;
    limbs.push_back(1);
    return *this;
  }
  Big& times_power_of_ten(int n) {
    for (int i = 0; i < n; ++i) times(10);
    return *this;
  }
  Big& times_power_of_two(int n) {
    for (int i = 0; i < n; ++i) times(2);
    return *this;
  }
  friend bool operator<=(const Big& a, const Big& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size();
    for (std::size_t k = a.limbs.size(); k-- > 0;)
      if (a.limbs[k] != b.limbs[k]) return a.limbs[k] < b.limbs[k];
    return true;
  }
};

// The significand (top bit set) and the power of two of an extended value.
void decompose(long double x, std::uint64_t& significand, int& exponent) {
  const test::ExtendedFields f = test::fields_of(extended(x));
  significand = f.significand;
  constexpr int kBias = 16383;
  constexpr int kFractionBits = 63;
  exponent = (f.sign_exponent & 0x7FFF) - kBias - kFractionBits;
}

// Whether M * 2^e is nearest to 10^n (n > 0) or 10^-n (negative): the power
// lies within half a unit of M, that is between (2M - 1) and (2M + 1) times
// 2^(e-1). With M above 2^63 the units on both sides are the same.
bool nearest_to_power(long double x, int n, bool negative) {
  std::uint64_t m = 0;
  int e = 0;
  decompose(x, m, e);
  if (m <= std::uint64_t{1} << 63) return false;
  Big low(m - 1), high(m);
  low.times(2).plus_one();
  high.times(2).plus_one();
  Big power(1);
  power.times_power_of_ten(n);
  if (negative) {
    // (2M - 1) * 10^n <= 2^(1-e) <= (2M + 1) * 10^n
    low.times_power_of_ten(n);
    high.times_power_of_ten(n);
    Big two_power(1);
    two_power.times_power_of_two(1 - e);
    return low <= two_power && two_power <= high;
  }
  // (2M - 1) * 2^(e-1) <= 10^n <= (2M + 1) * 2^(e-1), scaled to integers
  if (e - 1 >= 0) {
    low.times_power_of_two(e - 1);
    high.times_power_of_two(e - 1);
  } else {
    power.times_power_of_two(1 - e);
  }
  return low <= power && power <= high;
}

// The extended value next to x > 0, above or below it. (std::nextafter steps
// by the host long double's unit, which is finer where that is binary128.)
long double next_extended(long double x, bool up) {
  std::uint64_t m = 0;
  int e = 0;
  decompose(x, m, e);
  const int unit = !up && m == std::uint64_t{1} << 63 ? e - 1 : e;  // below a power of two: half
  return up ? x + std::ldexp(1.0L, unit) : x - std::ldexp(1.0L, unit);
}

TEST(ScanRealPowers, EveryEntryIsTheNearestExtendedValue) {
  int step = 1;
  for (int g = 0; g < kPowerGroups; ++g, step *= 8) {
    for (int d = 1; d <= kPowerDigits; ++d) {
      const int n = d * step;
      SCOPED_TRACE("10^+-" + std::to_string(n));
      EXPECT_TRUE(nearest_to_power(kPow10Positive[g][d - 1], n, false));
      EXPECT_TRUE(nearest_to_power(kPow10Negative[g][d - 1], n, true));
      // The neighbours of an entry are not nearest: the check can fail.
      EXPECT_FALSE(nearest_to_power(next_extended(kPow10Positive[g][d - 1], false), n, false));
      EXPECT_FALSE(nearest_to_power(next_extended(kPow10Negative[g][d - 1], true), n, true));
    }
  }
}

struct CountCase {
  std::string_view text;
  bool ok;
  std::int32_t count;
  IoError error;
  const char* why;
};

constexpr IoError kTooLarge = IoError::repeat_count_too_large;
constexpr IoError kBadDigit = IoError::repeat_count_bad_digit;
constexpr IoError kSecondHash = IoError::repeat_count_second_hash;
constexpr IoError kBadBase = IoError::repeat_count_bad_base;

constexpr CountCase kCountCases[] = {
    {"", true, 0, IoError{}, "empty: a count of 0, the caller's F6502"},
    {"3", true, 3, IoError{}, "decimal"},
    {"+3", true, 3, IoError{}, "plus sign"},
    {"-3", true, -3, IoError{}, "minus sign"},
    {"007", true, 7, IoError{}, "leading zeros"},
    {"+", true, 0, IoError{}, "a lone sign is 0"},
    {"2147483647", true, 2147483647, IoError{}, "largest decimal"},
    {"2147483648", false, 0, kTooLarge, "one beyond"},
    {"-2147483648", true, -2147483647 - 1, IoError{}, "most negative decimal"},
    {"-2147483649", false, 0, kTooLarge, "one beyond, negative"},
    {"99999999999999999999999", false, 0, kTooLarge, "far beyond"},
    {"18446744073709551617", false, 0, kTooLarge, "2^64 + 1, which 64 bits would wrap to 1"},
    {"16#10000000000000003", false, 0, kTooLarge, "2^64 + 3, which 64 bits would wrap to 3"},
    {"12A", false, 0, kBadDigit, "a letter in a decimal count"},
    {"1.5", false, 0, kBadDigit, "a point"},
    {"+-3", false, 0, kBadDigit, "a second sign"},
    {"16#FF", true, 255, IoError{}, "hexadecimal"},
    {"16#fF", true, 255, IoError{}, "letters of either case"},
    {"#FF", true, 255, IoError{}, "missing base means 16"},
    {"0#1f", true, 31, IoError{}, "base 0 means 16"},
    {"2#101", true, 5, IoError{}, "binary"},
    {"8#17", true, 15, IoError{}, "octal"},
    {"10#10", true, 10, IoError{}, "base 10 written out"},
    {"36#Zz", true, 1295, IoError{}, "base 36"},
    {"-16#10", true, -16, IoError{}, "sign before a based value"},
    {"16#", true, 0, IoError{}, "a base without digits is 0"},
    {"16#7FFFFFFF", true, 2147483647, IoError{}, "31 bits"},
    {"16#80000000", true, -2147483647 - 1, IoError{}, "32 bits: two's complement"},
    {"16#FFFFFFFF", true, -1, IoError{}, "all 32 bits: -1"},
    {"-16#FFFFFFFF", true, 1, IoError{}, "the sign negates the 32-bit integer"},
    {"16#100000000", false, 0, kTooLarge, "33 bits"},
    {"2#100000000000000000000000000000000", false, 0, kTooLarge, "33 bits in binary"},
    {"16#FFFFFFFFFFx", false, 0, kBadDigit, "a bad digit after an overflow"},
    {"2#102", false, 0, kBadDigit, "a digit beyond the base"},
    {"8#9", false, 0, kBadDigit, "9 is no octal digit"},
    {"16#G", false, 0, kBadDigit, "G is no hexadecimal digit"},
    {"16#-1", false, 0, kBadDigit, "no sign after the hash"},
    {"16#F#F", false, 0, kSecondHash, "a second hash"},
    {"##", false, 0, kSecondHash, "two hashes"},
    {"1#1", false, 0, kBadBase, "base 1"},
    {"37#1", false, 0, kBadBase, "base 37"},
    {"99999999999#1", false, 0, kBadBase, "a base beyond 32 bits"},
    {"1#F#", false, 0, kBadBase, "the first error from the left"},
};

TEST(ScanRepeatCount, Table) {
  for (const CountCase& c : kCountCases) {
    SCOPED_TRACE(std::string(c.text) + " (" + c.why + ")");
    const RepeatCount r = scan_repeat_count(c.text.data(), c.text.size());
    ASSERT_EQ(r.ok, c.ok);
    if (r.ok) {
      EXPECT_EQ(r.count, c.count);
    } else {
      EXPECT_EQ(r.error, c.error);
    }
  }
}

}  // namespace
}  // namespace rtsup::detail
