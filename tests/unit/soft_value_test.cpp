// The kernels' unpacked software values against the software extended type:
// every sum, difference, product and quotient of finite operands with the
// same bits, comparisons with the same answers, and the exact products with
// the same two parts as Dekker's split product on SoftExtended.
#include "soft_value.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "elementary_kernels.h"
#include "soft_extended_cases.h"

namespace {

using rtsup::SoftExtended;
using rtsup::kernels::SoftValue;
namespace soft = rtsup::soft;

bool finite(SoftExtended x) {
  return soft::classify(x) <= soft::Class::normal;
}

bool same(SoftExtended a, SoftExtended b) {
  return a.sign_exponent() == b.sign_exponent() && a.significand() == b.significand();
}

SoftValue value(SoftExtended x) {
  return SoftValue::from(x);
}
SoftExtended packed(SoftValue v) {
  return rtsup::kernels::to_soft_extended(v);
}

// Pairs of the software type's own hard cases, and pairs as the kernels make
// them: exponents a few places apart up to past the 64 bits, significands of
// few bits, all ones, or random.
soft_cases::Pair kernel_pair(soft_cases::Rng& r) {
  const auto sig = [&r]() -> std::uint64_t {
    switch (r.below(4)) {
      case 0:
        return ~std::uint64_t{0};
      case 1:
        return SoftExtended::kIntegerBit | (r.next() >> r.below(64) << r.below(64));
      default:
        return r.next() | SoftExtended::kIntegerBit;
    }
  };
  const int ea = soft_cases::kBias + static_cast<int>(r.below(200)) - 100;
  const int eb = ea - static_cast<int>(r.below(72));
  const auto sign = [&r] { return (r.next() & 1) ? SoftExtended::kSignBit : std::uint16_t{0}; };
  SoftExtended a = SoftExtended::from_bits(static_cast<std::uint16_t>(sign() | ea), sig());
  SoftExtended b = SoftExtended::from_bits(static_cast<std::uint16_t>(sign() | eb), sig());
  if (r.below(2)) std::swap(a, b);
  return {a, b};
}

// As in the kernels' frames, overflow is masked: results beyond the range
// are infinities.
class SoftValueTest : public testing::Test {
 protected:
  void SetUp() override { soft::environment = {rtsup::x87::kFunctionControlWord, 0}; }
  void TearDown() override { soft::environment = {rtsup::x87::kControlWord, 0}; }
};

TEST_F(SoftValueTest, OperationsGiveTheSoftwareTypesBits) {
  soft_cases::Rng r(20240611);
  long checked = 0;
  for (int i = 0; i < 4000000; ++i) {
    const soft_cases::Pair p = (i & 1) ? soft_cases::next_pair(r) : kernel_pair(r);
    if (!finite(p.a) || !finite(p.b)) continue;
    const SoftValue a = value(p.a), b = value(p.b);
    ++checked;
    ASSERT_TRUE(same(packed(a + b), soft::add(p.a, p.b, false).value))
        << std::hex << p.a.sign_exponent() << ":" << p.a.significand() << " + "
        << p.b.sign_exponent() << ":" << p.b.significand();
    ASSERT_TRUE(same(packed(a - b), soft::add(p.a, p.b, true).value))
        << std::hex << p.a.sign_exponent() << ":" << p.a.significand() << " - "
        << p.b.sign_exponent() << ":" << p.b.significand();
    ASSERT_TRUE(same(packed(a * b), soft::multiply(p.a, p.b).value))
        << std::hex << p.a.sign_exponent() << ":" << p.a.significand() << " * "
        << p.b.sign_exponent() << ":" << p.b.significand();
    if (soft::classify(p.b) != soft::Class::zero) {
      ASSERT_TRUE(same(packed(a / b), soft::divide(p.a, p.b).value))
          << std::hex << p.a.sign_exponent() << ":" << p.a.significand() << " / "
          << p.b.sign_exponent() << ":" << p.b.significand();
    }
    const soft::Order order = soft::compare(p.a, p.b, false).order;
    ASSERT_EQ(a < b, order == soft::Order::less);
    ASSERT_EQ(a > b, order == soft::Order::greater);
    ASSERT_EQ(a == b, order == soft::Order::equal);
  }
  EXPECT_GT(checked, 3000000);
}

// Zeros: their signs as the x87 gives them.
TEST_F(SoftValueTest, ZerosKeepTheirSigns) {
  const SoftExtended values[] = {SoftExtended(0.0L), SoftExtended(-0.0L), SoftExtended(1.5L),
                                 SoftExtended(-1.5L)};
  for (const SoftExtended x : values) {
    for (const SoftExtended y : values) {
      SCOPED_TRACE(testing::Message()
                   << static_cast<long double>(x) << " and " << static_cast<long double>(y));
      EXPECT_TRUE(same(packed(value(x) + value(y)), soft::add(x, y, false).value));
      EXPECT_TRUE(same(packed(value(x) - value(y)), soft::add(x, y, true).value));
      EXPECT_TRUE(same(packed(value(x) * value(y)), soft::multiply(x, y).value));
      if (soft::classify(y) != soft::Class::zero) {
        EXPECT_TRUE(same(packed(value(x) / value(y)), soft::divide(x, y).value));
      }
    }
  }
}

// Sums whose rounding rests on the bits that alignment shifts out.
TEST_F(SoftValueTest, SumsBesideTheLastPlace) {
  struct Row {
    SoftExtended a, b;
    const char* why;
  };
  const auto x = [](int e, std::uint64_t s) {
    return SoftExtended::from_bits(static_cast<std::uint16_t>(e), s);
  };
  constexpr std::uint64_t kOne = SoftExtended::kIntegerBit;
  const Row rows[] = {
      {x(0x3FFF, kOne), x(0x8000 | (0x3FFF - 65), kOne + 1),
       "1 - (1 + 2^-63) 2^-65: just below the midpoint under 1, whose last bit is shifted out"},
      {x(0x3FFF, kOne), x(0x8000 | (0x3FFF - 65), kOne),
       "1 - 2^-65: the midpoint itself, to the even 1"},
      {x(0x3FFF, kOne), x(0x8000 | (0x3FFF - 64), kOne), "1 - 2^-64: exact"},
      {x(0x3FFF, ~std::uint64_t{0}), x(0x3FFF - 64, kOne + 1),
       "all ones + just over half a unit: carries out"},
      {x(0x3FFF, ~std::uint64_t{0}), x(0x3FFF - 64, kOne), "all ones + half a unit: a tie, up"},
      {x(0x3FFF, kOne | 2), x(0x3FFF - 66, ~std::uint64_t{0}), "below a quarter unit: unchanged"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_TRUE(same(packed(value(row.a) + value(row.b)), soft::add(row.a, row.b, false).value));
    EXPECT_TRUE(same(packed(value(row.b) + value(row.a)), soft::add(row.b, row.a, false).value));
    EXPECT_TRUE(same(packed(value(row.a) - value(row.b)), soft::add(row.a, row.b, true).value));
  }
}

// The rounded product and its error from one product of the significands,
// against the split product computed with SoftExtended's operations, the
// x87's own way; with the split of the second factor computed, and with a
// split into its top and bottom 32 bits as the tables give it.
TEST_F(SoftValueTest, ExactProductsAreTheSplitProducts) {
  namespace k = rtsup::kernels;
  soft_cases::Rng r(7);
  for (int i = 0; i < 1000000; ++i) {
    const soft_cases::Pair p = (i & 1) ? soft_cases::next_pair(r) : kernel_pair(r);
    if (!finite(p.a) || !finite(p.b)) continue;
    const SoftValue a = value(p.a), b = value(p.b);
    if (!k::value::exact_product_fits(a, b)) continue;
    const k::value::ExactProduct e = k::value::exact_product(a, b);
    const k::Parts<SoftExtended> split = k::detail::two_product(p.a, p.b);
    ASSERT_TRUE(same(packed(e.hi), split.hi) && same(packed(e.lo), split.lo))
        << std::hex << p.a.sign_exponent() << ":" << p.a.significand() << " * "
        << p.b.sign_exponent() << ":" << p.b.significand();
    const std::uint64_t top = p.b.significand() & 0xFFFFFFFF00000000;
    const k::Parts<SoftExtended> halves{
        SoftExtended::from_bits(p.b.sign_exponent(), top),
        soft::add(p.b, SoftExtended::from_bits(p.b.sign_exponent(), top), true).value};
    const k::Parts<SoftExtended> given = k::detail::two_product(p.a, p.b, halves);
    ASSERT_TRUE(same(packed(e.hi), given.hi) && same(packed(e.lo), given.lo))
        << std::hex << p.a.sign_exponent() << ":" << p.a.significand() << " * "
        << p.b.sign_exponent() << ":" << p.b.significand() << " in halves";
  }
}

}  // namespace
