// The two-word 128-bit operations: edge operands with results worked out
// independently, identities that tie the operations to each other over
// random operands, and the portable form against the one the build uses
// (the compiler's 128-bit integer where it has one, so the two forms are
// checked against each other on such hosts).
#include "rtsup/uint128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <ostream>

namespace rtsup::wide {

// For gtest's messages.
std::ostream& operator<<(std::ostream& os, U128 x) {
  // std::hex stays set on a stream, so the flags are put back; in `m << " / " << b` the divisor
  // then prints in decimal again, as do gtest's own numbers.
  const auto flags = os.flags();
  os << std::hex << "{0x" << x.hi << ", 0x" << x.lo << "}";
  os.flags(flags);
  return os;
}

namespace {

// 2^64 - 1, the largest word. The results below are often written relative to it, so kMax - 1
// stands for 2^64 - 2 and, after a borrow, for -2 modulo 2^64.
constexpr std::uint64_t kMax = ~std::uint64_t{0};

// Usable in constant expressions, in both forms.
static_assert(portable::multiply(kMax, kMax) == U128{kMax - 1, 1});
// (2^64 - 1)^2 = 2^128 - 2^65 + 1, which is 2^64 - 2 in the high word and 1 in the low one.
static_assert(multiply(kMax, kMax) == U128{kMax - 1, 1});
// The dividend is kMax * kMax + (kMax - 1): {kMax - 1, 1} with kMax - 1 added to its low word. Its
// high word is one below the divisor, the most it can be while the quotient still fits in 64 bits.
static_assert(portable::divide({kMax - 1, kMax}, kMax).quotient == kMax);
static_assert(divide({kMax - 1, kMax}, kMax).remainder == kMax - 1);
// 3 shifted by one leaves 1 and drops a one, which is ORed onto a bit 0 that is already set;
// adding it instead would give 2.
static_assert(shift_right_sticky({0, 3}, 1) == U128{0, 1});

struct ProductCase {
  std::uint64_t a, b;
  U128 product;
  const char* why;
};

// The factors isolate the four 32 by 32 bit partial products. In "low by high", 0xFFFFFFFF *
// 0xFFFFFFFF = 0xFFFFFFFE00000001 is moved up 32 bits, so it straddles the two words as
// {0xFFFFFFFE, 0x0000000100000000}.
constexpr ProductCase kProducts[] = {
    {0, kMax, {0, 0}, "zero"},
    {1, kMax, {0, kMax}, "one"},
    {kMax, kMax, {0xFFFFFFFFFFFFFFFE, 0x0000000000000001}, "the largest product"},
    {std::uint64_t{1} << 32, std::uint64_t{1} << 32, {1, 0}, "halves meet at bit 64"},
    {0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}, "low halves only"},
    {std::uint64_t{1} << 63, 2, {1, 0}, "top bit carried out"},
    {0x123456789ABCDEF0, 0x0FEDCBA987654321, {0x0121FA00AD77D742, 0x2236D88FE5618CF0}, "mixed"},
    {0xFFFFFFFF00000000, 0xFFFFFFFF00000000, {0xFFFFFFFE00000001, 0}, "high halves only"},
    {0x00000000FFFFFFFF,
     0xFFFFFFFF00000000,
     {0x00000000FFFFFFFE, 0x0000000100000000},
     "low by high: the middle column"},
    {0xDEADBEEFCAFEBABE,
     0x8000000000000001,
     {0x6F56DF77E57F5D5F, 0xDEADBEEFCAFEBABE},
     "the cross terms carry into the high word"},
};

TEST(Uint128, Products) {
  // Swapped operands go through the build's form here; the portable form's symmetry is covered by
  // the identities over random operands.
  for (const ProductCase& c : kProducts) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(multiply(c.a, c.b), c.product);
    EXPECT_EQ(portable::multiply(c.a, c.b), c.product);
    EXPECT_EQ(multiply(c.b, c.a), c.product);
  }
  // The largest a x b + c is 2^128 - 2^64: nothing is lost.
  EXPECT_EQ(multiply_add(kMax, kMax, kMax), (U128{kMax, 0}));
  EXPECT_EQ(portable::multiply_add(kMax, kMax, kMax), (U128{kMax, 0}));
  // 0xFFFFFFFF squared is 0xFFFFFFFE00000001, and adding 0x1FFFFFFFF makes exactly 2^64: the low
  // word wraps to 0 and the carry must reach a high word that was 0.
  EXPECT_EQ(multiply_add(0xFFFFFFFF, 0xFFFFFFFF, 0x1FFFFFFFF), (U128{1, 0}));  // carries out
  EXPECT_EQ(portable::multiply_add(0xFFFFFFFF, 0xFFFFFFFF, 0x1FFFFFFFF), (U128{1, 0}));
}

TEST(Uint128, SumsCarryAndDifferencesBorrow) {
  struct Case {
    U128 a, b, sum, difference;
    const char* why;
  };
  // Both operations work modulo 2^128, so 0 - 1 is all ones and no overflow is reported. In the
  // last case the low words give 7 - 9 = -2, stored as kMax - 1, and the borrow turns the high 5 -
  // 2 into 2.
  constexpr Case kCases[] = {
      {{0, kMax}, {0, 1}, {1, 0}, {0, kMax - 1}, "a carry into the high word"},
      {{kMax, kMax}, {0, 1}, {0, 0}, {kMax, kMax - 1}, "a carry out of both"},
      {{1, 0}, {0, 1}, {1, 1}, {0, kMax}, "a borrow from the high word"},
      {{0, 0}, {0, 1}, {0, 1}, {kMax, kMax}, "a borrow out of both"},
      {{5, 7}, {2, 9}, {7, 16}, {2, kMax - 1}, "a borrow, high words apart"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(add(c.a, c.b), c.sum);
    EXPECT_EQ(portable::add(c.a, c.b), c.sum);
    EXPECT_EQ(subtract(c.a, c.b), c.difference);
    EXPECT_EQ(portable::subtract(c.a, c.b), c.difference);
  }
}

TEST(Uint128, Shifts) {
  struct Case {
    U128 x;
    int n;
    U128 left, right;
  };
  constexpr U128 x{0x0123456789ABCDEF, 0xFEDCBA9876543210};
  // The counts sit around the word boundary because a two-word shift moves bits across by 64 - n.
  // At n = 0 that would be a C++ shift by 64, which is undefined, and from n = 64 on one result
  // word comes wholly from the other operand word.
  constexpr Case kCases[] = {
      {x, 0, x, x},
      {x, 1, {0x02468ACF13579BDF, 0xFDB97530ECA86420}, {0x0091A2B3C4D5E6F7, 0xFF6E5D4C3B2A1908}},
      {x, 31, {0xC4D5E6F7FF6E5D4C, 0x3B2A190800000000}, {0x0000000002468ACF, 0x13579BDFFDB97530}},
      {x, 32, {0x89ABCDEFFEDCBA98, 0x7654321000000000}, {0x0000000001234567, 0x89ABCDEFFEDCBA98}},
      {x, 63, {0xFF6E5D4C3B2A1908, 0}, {0, 0x02468ACF13579BDF}},
      {x, 64, {0xFEDCBA9876543210, 0}, {0, 0x0123456789ABCDEF}},
      {x, 65, {0xFDB97530ECA86420, 0}, {0, 0x0091A2B3C4D5E6F7}},
      {x, 100, {0x6543210000000000, 0}, {0, 0x0000000000123456}},
      {{0x8000000000000001, 1}, 127, {0x8000000000000000, 0}, {0, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(shift_left(c.x, c.n), c.left);
    EXPECT_EQ(portable::shift_left(c.x, c.n), c.left);
    EXPECT_EQ(shift_right(c.x, c.n), c.right);
    EXPECT_EQ(portable::shift_right(c.x, c.n), c.right);
  }
}

TEST(Uint128, StickyShiftKeepsWhatFallsOffAsBitZero) {
  struct Case {
    U128 x;
    int n;
    U128 result;
    const char* why;
  };
  // Unlike the plain shifts above, this one is given counts below 0 and from 128 up. For {0, 5} by
  // 1, binary 101 becomes 10 and the dropped one sets bit 0, giving 3. A nonzero value therefore
  // never becomes zero, however far it is shifted: {0, 1} by 128 is still 1.
  constexpr Case kCases[] = {
      {{1, 1}, 0, {1, 1}, "no shift"},
      {{1, 1}, -3, {1, 1}, "a negative count is no shift"},
      {{0, 2}, 1, {0, 1}, "only zeros fall off"},
      {{0, 3}, 1, {0, 1}, "a one falls off onto a one"},
      {{0, 5}, 1, {0, 3}, "a one falls off onto a zero"},
      {{1, 0}, 64, {0, 1}, "a whole word"},
      {{1, 1}, 64, {0, 1}, "a whole word, with a one below"},
      {{0x8000000000000000, 0}, 127, {0, 1}, "to the last bit"},
      {{0x8000000000000000, 1}, 127, {0, 1}, "to the last bit, with a one below"},
      {{0, 1}, 128, {0, 1}, "everything falls off"},
      {{0, 0}, 200, {0, 0}, "nothing to keep"},
      {{0x4000000000000000, 0}, 127, {0, 1}, "everything falls off at 127"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(shift_right_sticky(c.x, c.n), c.result);
    EXPECT_EQ(portable::shift_right_sticky(c.x, c.n), c.result);
  }
}

TEST(Uint128, ComparisonsAndLeadingZeros) {
  // The high words decide first; the low words matter only when the high ones are equal. Equal
  // operands are not less in either form.
  EXPECT_TRUE(less({0, kMax}, {1, 0}));
  EXPECT_FALSE(less({1, 0}, {0, kMax}));
  EXPECT_TRUE(less({1, 1}, {1, 2}));
  EXPECT_FALSE(less({1, 2}, {1, 2}));
  EXPECT_TRUE(portable::less({0, kMax}, {1, 0}));
  EXPECT_FALSE(portable::less({1, 2}, {1, 2}));
  EXPECT_FALSE((U128{1, 2} == U128{2, 1}));
  // Zero has no leading one, so the count is the full width of 128. For {0, 1} it is the 64 bits
  // of the high word plus 63 of the low one.
  EXPECT_EQ(leading_zeros({0, 0}), 128);
  EXPECT_EQ(leading_zeros({0, 1}), 127);
  EXPECT_EQ(leading_zeros({1, 0}), 63);
  EXPECT_EQ(leading_zeros({0x8000000000000000, 0}), 0);
}

TEST(Uint128, Divisions) {
  struct Case {
    U128 n;
    std::uint64_t d, quotient, remainder;
    const char* why;
  };
  // In each case the high word of n is below d, which keeps the quotient within one word. For the
  // divisor 2^32 + 1 the dividend is 2^96: the quotient is 2^32 * (2^32 - 1) = 0xFFFFFFFF00000000
  // and the remainder 2^32, one less than the divisor.
  constexpr Case kCases[] = {
      {{0, 12345}, 1, 12345, 0, "by one"},
      {{kMax - 1, kMax}, kMax, kMax, kMax - 1, "the largest quotient by the largest divisor"},
      {{0x7FFFFFFFFFFFFFFF, kMax},
       0x8000000000000000,
       kMax,
       0x7FFFFFFFFFFFFFFF,
       "already normalized"},
      {{0x0000000100000000, 0},
       0x0000000100000001,
       0xFFFFFFFF00000000,
       0x0000000100000000,
       "a divisor just above 2^32: estimates that need correcting"},
      {{0x7FFFFFFFFFFFFFFF, kMax},
       0x8000000000000001,
       0xFFFFFFFFFFFFFFFE,
       1,
       "a divisor just above 2^63"},
      {{0x00000000FFFFFFFF, 0xFFFFFFFF00000000},
       0x00000001FFFFFFFF,
       0x800000003FFFFFFF,
       0x000000013FFFFFFF,
       "a 33-bit divisor"},
      {{0, 7}, 9, 0, 7, "a quotient of zero"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Division q = divide(c.n, c.d), p = portable::divide(c.n, c.d);
    EXPECT_EQ(q.quotient, c.quotient);
    EXPECT_EQ(q.remainder, c.remainder);
    EXPECT_EQ(p.quotient, c.quotient);
    EXPECT_EQ(p.remainder, c.remainder);
  }
}

TEST(Uint128, HostByteOrder) {
  struct Bytes {
    unsigned char b[16];
  };
  // Byte i holds the value i, so the position of each byte can be read off the resulting words. On
  // a little-endian host b[0] is the lowest byte of lo; on a big-endian one it is the highest byte
  // of hi.
  Bytes bytes{};
  for (int i = 0; i < 16; ++i) bytes.b[i] = static_cast<unsigned char>(i);
  const U128 x = from_host_order(bytes);
  if constexpr (std::endian::native == std::endian::little) {
    EXPECT_EQ(x, (U128{0x0F0E0D0C0B0A0908, 0x0706050403020100}));
  } else {
    EXPECT_EQ(x, (U128{0x0001020304050607, 0x08090A0B0C0D0E0F}));
  }
  // Converting back must restore the original bytes on either kind of host, so this check needs no
  // branch on the byte order.
  const Bytes back = to_host_order<Bytes>(x);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back.b[i], i);
}

// splitmix64, with operands drawn so that edges come often: words of all
// ones, single bits, and either half of a word empty.
class Operands {
 public:
  // The sequence depends on the seed alone, so a failing operand set comes up again at the same
  // iteration on the next run.
  explicit Operands(std::uint64_t seed) : state_(seed) {}
  // The low three bits of r pick the kind of word: one in eight for each of the four edge kinds,
  // and half of the draws for a plain random word. The top six bits give a shift count of 0 to 63,
  // which is valid for a 64-bit word.
  std::uint64_t word() {
    const std::uint64_t r = next();
    switch (r & 7) {
      case 0:
        // A run of 64 - k ones at the bottom, k being the shift count: from all ones at k = 0 down
        // to the single value 1 at k = 63.
        return kMax >> (r >> 58);
      case 1:
        return std::uint64_t{1} << (r >> 58);
      case 2:
        return next() & 0xFFFFFFFF;
      case 3:
        return next() << 32;
      default:
        return next();
    }
  }
  // Braced initializers are evaluated left to right, so the high word is drawn first and the
  // sequence is the same with any compiler. Parentheses would not promise that order.
  U128 wide() { return {word(), word()}; }
  // 0 to 127, the counts for which the plain shifts are tested.
  int count() { return static_cast<int>(next() % 128); }

 private:
  std::uint64_t next() {
    // Unsigned arithmetic wraps by definition. The increment is odd, so the state passes through
    // all 2^64 values before it repeats.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

TEST(Uint128, RandomOperandsBothFormsAgree) {
  Operands r(20240611);
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t a = r.word(), b = r.word(), c = r.word();
    const U128 x = r.wide(), y = r.wide();
    const int n = r.count();
    // ASSERT rather than EXPECT in these loops: the first disagreement ends the test instead of
    // printing up to 300000 messages.
    ASSERT_EQ(multiply(a, b), portable::multiply(a, b)) << a << " " << b;
    ASSERT_EQ(multiply_add(a, b, c), portable::multiply_add(a, b, c));
    ASSERT_EQ(add(x, y), portable::add(x, y));
    ASSERT_EQ(subtract(x, y), portable::subtract(x, y));
    ASSERT_EQ(shift_left(x, n), portable::shift_left(x, n)) << n;
    ASSERT_EQ(shift_right(x, n), portable::shift_right(x, n)) << n;
    ASSERT_EQ(shift_right_sticky(x, n), portable::shift_right_sticky(x, n)) << n;
    ASSERT_EQ(less(x, y), portable::less(x, y));
    // A drawn word can be zero, for instance when the masked half comes out empty, and both the %
    // below and the divisions need a nonzero divisor.
    if (b != 0) {
      // Any dividend with its high word below the divisor.
      const U128 m{x.hi % b, x.lo};
      const Division q = divide(m, b), p = portable::divide(m, b);
      ASSERT_EQ(q.quotient, p.quotient) << m << " / " << b;
      ASSERT_EQ(q.remainder, p.remainder) << m << " / " << b;
    }
  }
}

TEST(Uint128, RandomOperandsKeepTheIdentities) {
  Operands r(19890101);
  for (int i = 0; i < 300000; ++i) {
    // Setting bit 0 keeps d from being zero, so this loop divides without a guard.
    const std::uint64_t q = r.word(), d = r.word() | 1, c = r.word();
    const U128 x = r.wide(), y = r.wide();
    const int n = r.count();
    // (q d + rem) / d gives back q and rem.
    const std::uint64_t rem = c % d;
    // q <= 2^64 - 1 and rem < d give q * d + rem < 2^64 * d, so the dividend's high word is below
    // d as the division requires. With q = 5, d = 3 and c = 7, rem is 1 and 16 / 3 gives back 5
    // and 1.
    const Division back = portable::divide(portable::multiply_add(q, d, rem), d);
    ASSERT_EQ(back.quotient, q) << q << " " << d << " " << rem;
    ASSERT_EQ(back.remainder, rem);
    // a b = b a, and a (b + 1) = a b + a.
    ASSERT_EQ(portable::multiply(q, d), portable::multiply(d, q));
    // For d = kMax, d + 1 would wrap to 0 and the identity would not hold.
    if (d != kMax) {
      ASSERT_EQ(portable::multiply(q, d + 1), portable::add(portable::multiply(q, d), {0, q}));
    }
    // This holds even when the sum passes 2^128, since the subtraction wraps back by the same
    // amount.
    ASSERT_EQ(portable::subtract(portable::add(x, y), y), x);
    // A shift left and back loses the top n bits, and nothing else.
    const U128 kept = portable::shift_right(portable::shift_left(x, n), n);
    // All ones shifted right by n has its top n bits clear: for n = 4, mask.hi is
    // 0x0FFFFFFFFFFFFFFF and mask.lo stays full.
    const U128 mask = portable::shift_right({kMax, kMax}, n);
    ASSERT_EQ(kept, (U128{x.hi & mask.hi, x.lo & mask.lo})) << n;
    // x 2^n as a product.
    if (n < 64) {
      // The factor 2^n must fit in one word, hence the limit of n < 64 on this check.
      const U128 low_times = portable::multiply(x.lo, std::uint64_t{1} << n);
      const U128 shifted = portable::shift_left({0, x.lo}, n);
      ASSERT_EQ(low_times, shifted) << n;
    }
    // The sticky shift is the plain one with bit 0 set when bits fell off.
    const U128 plain = portable::shift_right(x, n);
    // Shifting back restores x exactly when the dropped bits were all zero. For x = {0, 9} and n =
    // 2, plain is 2 and comes back as 8, not 9, so the expected sticky result is 2 | 1 = 3.
    const bool fell = !(portable::shift_left(plain, n) == x);
    const U128 sticky = portable::shift_right_sticky(x, n);
    ASSERT_EQ(sticky, (U128{plain.hi, plain.lo | fell})) << n;
  }
}

}  // namespace
}  // namespace rtsup::wide
