// The software extended type against the x87, bit for bit and flag for flag:
// every operation over a table of edge operands, then a random sample biased
// to the hard cases (the sweep tool runs the long version of the sample).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtsup/soft_extended.h"
#include "soft_extended_cases.h"
#include "x87_check.h"

namespace {

using rtsup::SoftExtended;

constexpr int kBias = SoftExtended::kBias;

// Biased exponents at the edges: the ends of the range, where sums and
// products cross them, around 1.0, at the single range's ends, and where an
// addend lies 63 to 66 places below 1.0 (the rounding of a sum).
constexpr int kExponents[] = {
    1,
    2,
    64,
    65,
    kBias - 8192,
    kBias - 8191,
    kBias - 66,
    kBias - 65,
    kBias - 64,
    kBias - 63,
    kBias - 1,
    kBias,
    kBias + 1,
    kBias + 8191,
    kBias + 8192,
    0x7FFD,
    0x7FFE,
    kBias - 150,
    kBias - 149,
    kBias - 127,
    kBias - 126,
    kBias + 127,
    kBias + 128,
};

// Significands with the integer bit: powers of two, one unit above, all
// ones, one unit below a carry, ties and their neighbours for the store to
// single (bit 39 is the half of a single's last place), and a few long ones.
constexpr std::uint64_t kSignificands[] = {
    0x8000000000000000, 0x8000000000000001, 0x8000000000000002, 0xFFFFFFFFFFFFFFFF,
    0xFFFFFFFFFFFFFFFE, 0xC000000000000000, 0x8000008000000000, 0x8000018000000000,
    0x8000007FFFFFFFFF, 0x8000008000000001, 0xFFFFFF8000000000, 0xFFFFFF7FFFFFFFFF,
    0xAAAAAAAAAAAAAAAB, 0xB504F333F9DE6484, 0x8000000080000000, 0x8000000180000000,
};

// Operands of the other classes.
constexpr SoftExtended kSpecials[] = {
    SoftExtended::from_bits(0x0000, 0),                   // +0
    SoftExtended::from_bits(0x0000, 1),                   // smallest denormal
    SoftExtended::from_bits(0x0000, 2),                   // next one
    SoftExtended::from_bits(0x0000, 0x7FFFFFFFFFFFFFFF),  // largest denormal
    SoftExtended::from_bits(0x0000, 0x4000000000000000),  // half the smallest normal
    SoftExtended::from_bits(0x0000, 0x0000010000000000),  // a single's denormal range
    SoftExtended::from_bits(0x0000, 0x8000000000000000),  // pseudo-denormal
    SoftExtended::from_bits(0x0000, 0xFFFFFFFFFFFFFFFF),  // pseudo-denormal, all ones
    SoftExtended::from_bits(0x7FFF, 0x8000000000000000),  // infinity
    SoftExtended::from_bits(0x7FFF, 0xC000000000000000),  // quiet NaN
    SoftExtended::from_bits(0x7FFF, 0xC000000000000001),  // quiet NaN, larger payload
    SoftExtended::from_bits(0x7FFF, 0xFFFFFFFFFFFFFFFF),  // quiet NaN, largest payload
    SoftExtended::from_bits(0x7FFF, 0x8000000000000001),  // signalling NaN
    SoftExtended::from_bits(0x7FFF, 0xA000000000000000),  // signalling NaN
    SoftExtended::from_bits(0x7FFF, 0xBFFFFFFFFFFFFFFF),  // signalling NaN, largest payload
    SoftExtended::from_bits(0x7FFF, 0x0000000000000000),  // pseudo-infinity
    SoftExtended::from_bits(0x7FFF, 0x4000000000000000),  // pseudo-NaN
    SoftExtended::from_bits(0x0001, 0x4000000000000000),  // unnormal
    SoftExtended::from_bits(kBias, 0x7FFFFFFFFFFFFFFF),   // unnormal near 1
    SoftExtended::from_bits(kBias, 0x0000000000000000),   // unnormal zero
};

std::vector<SoftExtended> edge_operands() {
  std::vector<SoftExtended> v;
  for (const std::uint16_t sign : {std::uint16_t{0}, SoftExtended::kSignBit}) {
    for (const int e : kExponents) {
      for (const std::uint64_t s : kSignificands) {
        v.push_back(SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), s));
      }
    }
    for (const SoftExtended x : kSpecials) {
      v.push_back(SoftExtended::from_bits(x.sign_exponent() | sign, x.significand()));
    }
  }
  return v;
}

// Every ordered pair of edge operands through every operation; the first
// differences are listed.
TEST(SoftExtendedAgainstX87, EdgeOperandPairs) {
  const std::vector<SoftExtended> ops = edge_operands();
  int failures = 0;
  for (const SoftExtended a : ops) {
    for (const SoftExtended b : ops) {
      x87check::Report r;
      if (!x87check::check_pair(a, b, r)) {
        ADD_FAILURE() << r.text;
        if (++failures == 10) return;
      }
    }
  }
}

// Every single whose bits are an edge: signed zeros, denormals, the ends of
// the normal range, infinities, quiet and signalling NaNs.
TEST(SoftExtendedAgainstX87, LoadOfEdgeSingles) {
  constexpr std::uint32_t kSingles[] = {
      0x00000000, 0x00000001, 0x00000002, 0x007FFFFF, 0x00400000, 0x00800000, 0x00800001,
      0x3F800000, 0x7F7FFFFF, 0x7F800000, 0x7F800001, 0x7FBFFFFF, 0x7FC00000, 0x7FFFFFFF,
  };
  for (const std::uint32_t sign : {0u, 0x80000000u}) {
    for (const std::uint32_t f : kSingles) {
      const rtsup::soft::Result s = rtsup::soft::from_single(f | sign);
      const soft_cases::Outcome h = x87check::hardware_from_single(f | sign);
      EXPECT_TRUE(same_bits(s.value, h.value) && s.flags == h.flags)
          << std::hex << "single " << (f | sign) << ": soft " << s.value.sign_exponent() << ":"
          << s.value.significand() << " flags " << s.flags << ", x87 " << h.value.sign_exponent()
          << ":" << h.value.significand() << " flags " << h.flags;
    }
  }
}

// Two million pairs from the generators of the sweep, from a fixed seed.
TEST(SoftExtendedAgainstX87, RandomSample) {
  constexpr int kPairs = 2'000'000;
  soft_cases::Rng rng(1989);
  for (int i = 0; i < kPairs; ++i) {
    const soft_cases::Pair p = soft_cases::next_pair(rng);
    x87check::Report r;
    if (!x87check::check_pair(p.a, p.b, r)) {
      FAIL() << "pair " << i << ": " << r.text;
    }
  }
}

// The digest that the software type must reproduce on every host is the
// x87's.
TEST(SoftExtendedAgainstX87, SampleDigestIsTheX87s) {
  const std::uint64_t d = soft_cases::sample_digest(
      [](SoftExtended a, SoftExtended b) { return x87check::hardware(a, b); });
  EXPECT_EQ(d, soft_cases::kSampleDigest) << std::hex << d;
}

// The checker itself: the hardware side computes what it should.
TEST(SoftExtendedAgainstX87, HardwareSideIsTheOperationNamed) {
  const SoftExtended three(3.0L), four(4.0L);
  using soft_cases::Op;
  EXPECT_TRUE(same_bits(x87check::hardware(Op::subtract, three, four).value, SoftExtended(-1.0L)));
  EXPECT_TRUE(same_bits(x87check::hardware(Op::divide, three, four).value, SoftExtended(0.75L)));
  EXPECT_TRUE(same_bits(x87check::hardware(Op::add, three, four).value, SoftExtended(7.0L)));
  EXPECT_TRUE(same_bits(x87check::hardware(Op::multiply, three, four).value, SoftExtended(12.0L)));
  EXPECT_EQ(x87check::hardware_compare(three, four, true).order, rtsup::soft::Order::less);
  EXPECT_EQ(x87check::hardware_to_single(three).bits, 0x40400000u);
}

}  // namespace
