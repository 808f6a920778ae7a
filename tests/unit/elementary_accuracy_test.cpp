// The elementary functions against MPFR: within 0.9 units of the last
// extended place for a sample of every single-precision argument of each
// function's working range, and for a table of hard cases, each with its
// reason. The whole sweep of every single is tools/elementary_sweep.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "arith.h"
#include "elementary_reference.h"
#include "extended_ops.h"
#include "rtsup/rtsup.h"
#include "rtsup/uint128.h"

namespace rtsup {
namespace {

using kernels::Bits;
using test::Function;

constexpr double kBound = 0.9;

Bits bits_of(extended x) {
  return {kernels::sign_exponent_of(x), kernels::significand_of(x)};
}

extended from(Bits b) {
  return kernels::make<extended>(b);
}

extended call(Function f, extended x, extended e) {
  switch (f) {
    case Function::exp:
      return exp(x);
    case Function::sin:
      return sin(x);
    case Function::cos:
      return cos(x);
    case Function::tan:
      return tan(x);
    case Function::log10:
      return log10(x);
    case Function::pow:
      return pow(x, e);
  }
  return 0;
}

double error_of(Function f, extended x, extended e = 5.0L) {
  return test::units_apart(f, bits_of(x), bits_of(call(f, x, e)), bits_of(e));
}

// The singles of a working range, as bit patterns from lo to hi (one sign).
struct Range {
  Function f;
  std::uint32_t lo, hi;  // bit patterns, lo <= hi
};

std::uint32_t single_bits(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

// Every single of each range on a stride of a prime, both signs where the
// function takes them: about 2 x 10^5 calls.
TEST(ElementaryAccuracy, SampleOfEverySingle) {
  detail::set_program_environment();
  constexpr std::uint32_t kStride = 65521;
  const std::uint32_t kSmallest = 1;  // the smallest denormal single
  const Range ranges[] = {
      {Function::exp, kSmallest, single_bits(11356.5224609375f)},
      {Function::exp, kSmallest | 0x80000000u, single_bits(-11400.0f)},
      {Function::sin, kSmallest, single_bits(0x1p31f)},
      {Function::sin, kSmallest | 0x80000000u, single_bits(-0x1p31f)},
      {Function::cos, kSmallest, single_bits(0x1p31f)},
      {Function::tan, kSmallest, single_bits(0x1p31f)},
      {Function::tan, kSmallest | 0x80000000u, single_bits(-0x1p31f)},
      {Function::log10, kSmallest, single_bits(3.40282347e38f)},
      {Function::pow, kSmallest, single_bits(3.40282347e38f)},
      {Function::pow, kSmallest | 0x80000000u, single_bits(-3.40282347e38f)},
  };
  for (const Range& r : ranges) {
    double worst = 0;
    float worst_x = 0;
    for (std::uint64_t u = r.lo; u <= r.hi; u += kStride) {
      const float x = std::bit_cast<float>(static_cast<std::uint32_t>(u));
      const double err = error_of(r.f, extended(x));
      if (err > worst) {
        worst = err;
        worst_x = x;
      }
    }
    EXPECT_LE(worst, kBound) << test::name_of(r.f) << " at " << std::hexfloat << worst_x;
  }
}

// Cases where a kernel's rule changes or its error is largest.
struct HardCase {
  Function f;
  Bits x;
  const char* why;
};

constexpr Bits single(float v) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
  const std::uint16_t sign = (b >> 31) ? kernels::kSignBit : std::uint16_t{0};
  const int e = static_cast<int>((b >> 23) & 0xFF);
  const std::uint64_t m = b & 0x7FFFFF;
  if (e == 0) {  // a denormal single is a normal extended value
    const int shift = std::countl_zero(m) - 40;
    return {static_cast<std::uint16_t>(sign | (kernels::kBias - 126 - shift)), m << (40 + shift)};
  }
  return {static_cast<std::uint16_t>(sign | (e - 127 + kernels::kBias)), (m | 0x800000) << 40};
}

// pi64/2 and its neighbours, as the extended format holds them.
constexpr Bits kHalfPi{0x3fff, 0xc90fdaa22168c235};
constexpr Bits kHalfPiAbove{0x3fff, 0xc90fdaa22168c236};
constexpr Bits kHalfPiBelow{0x3fff, 0xc90fdaa22168c234};
constexpr Bits kPi{0x4000, 0xc90fdaa22168c235};
constexpr Bits kQuarterPi{0x3ffe, 0xc90fdaa22168c235};
constexpr Bits kQuarterPiBelow{0x3ffe, 0xc90fdaa22168c234};
constexpr Bits kMinusQuarterPi{0xbffe, 0xc90fdaa22168c235};
constexpr Bits kThreeQuarterPiAbove{0x4000, 0x96cbe3f9990e91a8};  // 3 pi64/4 rounded up
constexpr Bits kThreeQuarterPiBelow{0x4000, 0x96cbe3f9990e91a7};
constexpr Bits kPiAbove{0x4000, 0xc90fdaa22168c236};
// pi64/256 = P 2^-70 (the half step) and the next value above it.
constexpr Bits kStepHalf{0x3ff8, 0xc90fdaa22168c235};
constexpr Bits kStepHalfAbove{0x3ff8, 0xc90fdaa22168c236};
// Where the reduction changes its form: 2^-7 and the value below it, 2^-33
// and the value below it, and 2^-32.
constexpr Bits kGridStart{0x3fff - 7, 0x8000000000000000};
constexpr Bits kBelowGrid{0x3fff - 8, 0xffffffffffffffff};
constexpr Bits kTinyEdge{0x3fff - 33, 0x8000000000000000};
constexpr Bits kBelowTiny{0x3fff - 34, 0xffffffffffffffff};
constexpr Bits kCosTie{0x3fff - 32, 0x8000000000000000};
// (2^30 + 1) pi64/2 rounded: r below 2^-33, the tangent near 2^34.
constexpr Bits kLargeNearPole{0x3fff + 30, 0xc90fdaa545a82cbe};

TEST(ElementaryAccuracy, HardCases) {
  detail::set_program_environment();
  const HardCase cases[] = {
      {Function::exp, single(0x1p-70f), "rounds to 1: the series' first term alone"},
      {Function::exp, single(-0x1p-70f), "rounds to the value below 1"},
      {Function::exp, single(0.693147182f), "near ln 2: a multiple of the step, r near 0"},
      {Function::exp, single(0.00135383f), "r at the edge of the step, ln2/512"},
      {Function::exp, single(8191.99951f), "the last single of the short path"},
      {Function::exp, single(8192.0f), "the first single past the short path"},
      {Function::exp, single(-8192.0f), "the first negative single past the short path"},
      {Function::exp, single(11356.5224609375f), "the largest single with a finite result"},
      {Function::exp, single(-11355.1367f), "just below the normal range: the first denormals"},
      {Function::exp, single(-11355.1377f), "just above the normal range"},
      {Function::exp, single(-11399.0f), "a denormal of a few bits: scaled in two steps"},
      {Function::exp, single(-11399.498f), "near half the smallest denormal"},
      {Function::sin, single(252.898209f),
       "the single nearest a multiple of pi64/2 from 1 to 2^31"},
      {Function::cos, single(252.898209f), "the same, cosine"},
      {Function::tan, single(252.898209f), "the same, tangent"},
      {Function::sin, kPi, "pi64 itself: the reduced argument is exactly 0"},
      {Function::cos, kHalfPi, "pi64/2 itself: the cosine is exactly 0"},
      {Function::sin, kHalfPiAbove, "one unit past pi64/2"},
      {Function::cos, kHalfPiBelow, "one unit below pi64/2: a tiny cosine"},
      {Function::tan, kHalfPiAbove, "one unit past the pole"},
      {Function::tan, kHalfPiBelow, "one unit before the pole: the largest tangent"},
      {Function::sin, kQuarterPi, "pi64/4: between two quadrants, the even one"},
      {Function::cos, kQuarterPi, "pi64/4, cosine: the same quadrant"},
      {Function::sin, kMinusQuarterPi, "-pi64/4: the even quadrant again, the sine odd"},
      {Function::cos, kQuarterPiBelow, "just below pi64/4: the quadrant before"},
      {Function::tan, kQuarterPi, "pi64/4: the tangent is 1"},
      {Function::tan, kThreeQuarterPiAbove, "just past 3 pi64/4: the next quadrant"},
      {Function::sin, single(0.0122718466f), "pi64/256, the edge of the first step"},
      {Function::sin, single(0.0245436933f), "pi64/128, the first step: a small sine"},
      {Function::sin, single(0x1p27f), "2^27, the last argument without partial loss"},
      {Function::cos, single(134217712.0f), "the last single below 2^27"},
      {Function::tan, single(0x1p27f), "2^27"},
      {Function::sin, single(0x1p31f), "2^31, the last argument with a value"},
      {Function::cos, single(-0x1p31f), "-2^31"},
      {Function::tan, single(2147483520.0f), "the last single below 2^31"},
      {Function::sin, single(0x1p-149f), "the smallest denormal single"},
      {Function::sin, kStepHalf, "pi64/256: either step's r, at the edge of the series"},
      {Function::cos, kStepHalf, "pi64/256, cosine"},
      {Function::tan, kStepHalfAbove, "just past pi64/256: N = 1, r = -pi64/256"},
      {Function::sin, kStepHalfAbove, "the smallest sine on a step: half of the step's value"},
      {Function::sin, kGridStart, "2^-7: the first argument on the grid of 2^-70"},
      {Function::tan, kBelowGrid, "just below 2^-7: r = x, the relative form"},
      {Function::cos, kBelowGrid, "just below 2^-7, cosine"},
      {Function::sin, kTinyEdge, "2^-33: the smallest argument the series take"},
      {Function::sin, kBelowTiny, "just below 2^-33: sin x rounds to x"},
      {Function::tan, kBelowTiny, "just below 2^-33: tan x rounds to x"},
      {Function::cos, kTinyEdge, "2^-33: 1 - x^2/2 rounds up to 1, carrying"},
      {Function::cos, kCosTie, "2^-32: 1 - x^2/2 next to a tie of the last place"},
      {Function::sin, kPiAbove, "one unit past pi64: r tiny on the grid, the relative form"},
      {Function::tan, kPiAbove, "one unit past pi64: the tangent of a tiny r"},
      {Function::cos, kPiAbove, "one unit past pi64: the cosine rounds to -1"},
      {Function::tan, kQuarterPiBelow, "just below pi64/4: a quotient just below 1"},
      {Function::tan, kThreeQuarterPiBelow, "just below 3 pi64/4: the quadrant before, j = 32"},
      {Function::sin, kLargeNearPole, "near an odd multiple of pi64/2 far out: small r"},
      {Function::tan, kLargeNearPole, "the same, tangent: a large quotient"},
      {Function::log10, {0x3fff, 0x8000000000000001}, "one unit above 1: r is one unit"},
      {Function::log10, {0x3ffe, 0xffffffffffffffff}, "one unit below 1"},
      {Function::log10, single(0.99999994f), "the single below 1"},
      {Function::log10, single(1.00000012f), "the single above 1"},
      {Function::log10, single(1.00195313f), "1 + 1/512: the edge of the first bucket"},
      {Function::log10, single(1.5f), "1.5: the significand taken as m/2 from here"},
      {Function::log10, single(1.49999988f), "just below 1.5"},
      {Function::log10, single(0.75f), "0.75"},
      {Function::log10, single(1.0e10f), "an exact power of ten"},
      {Function::log10, single(0x1p-149f), "the smallest denormal single"},
      {Function::log10, single(3.40282347e38f), "the largest single"},
      {Function::log10, {0x0001, 0x8000000000000000}, "the smallest normal extended value"},
      {Function::log10, {0x7ffe, 0xffffffffffffffff}, "the largest extended value"},
      {Function::log10, single(10.0f), "10: an exact result"},
      {Function::log10, single(100.0f), "100: an exact result"},
      {Function::log10, single(0.998046875f), "1 - 1/512: the bucket below the one of 1"},
      {Function::log10, {0x3ffe, 0xff80000000000001}, "just above 1 - 1/512: r = -2^-9 near 1"},
      {Function::log10, {0x3fff, 0x803fffffffffffff}, "just below 1 + 1/512: r = 2^-9 near 1"},
      {Function::log10, {0x3fff, 0x8040000000000000}, "1 + 1/512: the first of the next bucket"},
      {Function::log10, {0x3fff, 0xbfffffffffffffff}, "just below 1.5: the top of m's range"},
      {Function::log10, {0x3ffe, 0xc000000000000000}, "0.75: the bottom of m's range"},
      // The exponential's reduction: x = N ln2/256 + r with 0 <= r < ln2/256,
      // N first estimated, then corrected by a step either way.
      {Function::exp, {0x3ffe, 0xb17217f7d1cf79ab}, "ln 2 rounded down: r at the step's end"},
      {Function::exp, {0x3ffe, 0xb17217f7d1cf79ac}, "ln 2 rounded up: r a few units"},
      {Function::exp, {0x4001, 0xddce9df5c6435816}, "10 ln 2 rounded down"},
      {Function::exp, {0x4001, 0xddce9df5c6435817}, "10 ln 2 rounded up"},
      {Function::exp, {0x3ff9, 0xc7a05af6cc0968e1}, "9 ln2/256 rounded down: N first 9, then 8"},
      {Function::exp, {0x3ffa, 0xa65af67854b28211}, "15 ln2/256 rounded down: N first 15"},
      {Function::exp, {0x3ffe, 0xb0c0a5dfd9fdaa32}, "255 ln2/256: the table's last entry"},
      {Function::exp, single(-0x1p-30f), "a tiny negative x: N = -1, r near the step"},
      {Function::exp, {0x3fff - 65, 0x8000000000000000}, "2^-65: the first not taken as 1"},
      {Function::exp, {0x3fff - 64, 0x8000000000000000}, "2^-64: rounds up from 1"},
      {Function::exp, {0xbfff - 64, 0x8000000000000000}, "-2^-64: the value below 1"},
      {Function::exp, {0x0000, 0x0000000000000001}, "the smallest denormal argument: 1"},
      {Function::exp, {0xc00c, 0xb16c8c671210eb2f}, "just above ln 2^-16382: the smallest normals"},
      {Function::exp, {0xc00c, 0xb16c8c671210eb30}, "ln 2^-16382: denormal or normal"},
      {Function::exp,
       {0xc00c, 0xb16c8c671210eb31},
       "just below ln 2^-16382: the largest denormals"},
      {Function::exp, {0xc00c, 0xb21b38b6aa03736c}, "ln 2^-16445: the smallest denormal"},
      {Function::exp, {0xc00c, 0xb21999846b3779e7}, "ln 1.5 2^-16445: between two denormals"},
      {Function::pow, single(-1.0f), "(-1)^5"},
      {Function::pow, single(0.99999994f), "the fifth power of the single below 1"},
      {Function::pow, single(0x1p-149f), "the fifth power of the smallest denormal single"},
      {Function::pow, single(3.40282347e38f), "the fifth power of the largest single"},
      {Function::pow, {0x3fff + 1999, 0xffffffffffffffff}, "the last base of the squaring"},
      {Function::pow, {0x3fff + 2000, 0x8000000000000000}, "the first base past it"},
  };
  for (const HardCase& c : cases) {
    const extended x = from(c.x);
    EXPECT_LE(error_of(c.f, x), kBound) << test::name_of(c.f) << ": " << c.why;
  }
}

// The extended values nearest to n pi64/128 (on a step: r near 0, small
// results near the multiples of pi64/2) and to (n + 1/2) pi64/128 (between
// two steps, where the reduction may take either N and the table's value
// changes), and two units either side, for n below 2^36 (|x| up to 2^30.6),
// of both signs.
TEST(ElementaryAccuracy, NearTheSteps) {
  detail::set_program_environment();
  constexpr std::uint64_t kPi64 = 0xc90fdaa22168c235;  // pi64/128 = kPi64 2^-69
  const Function functions[] = {Function::sin, Function::cos, Function::tan};
  double worst[3] = {};
  extended worst_x[3] = {};
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  for (int i = 0; i < 3000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const int bits = 1 + i % 36;
    const std::uint64_t n = (state >> 28) >> (36 - bits);
    const std::uint16_t sign = (state >> 26) & 1 ? kernels::kSignBit : std::uint16_t{0};
    for (const std::uint64_t half : {std::uint64_t{0}, std::uint64_t{1}}) {
      // (2n + half) kPi64 2^-70, rounded to 64 bits
      const wide::U128 m = wide::multiply(2 * n + half, kPi64);
      if (m == wide::U128{0, 0}) continue;
      const int shift = wide::leading_zeros(m);
      const wide::U128 top = wide::shift_left(m, shift);
      const std::uint64_t nearest = top.hi + (top.lo >> 63);
      if (nearest == 0) continue;  // rounded up to a power of two
      const auto se = static_cast<std::uint16_t>(sign | (kernels::kBias + 57 - shift));
      for (int d = -2; d <= 2; ++d) {
        const std::uint64_t significand = nearest + static_cast<std::uint64_t>(d);
        if ((significand & kernels::kIntegerBit) == 0) continue;
        const extended x = from({se, significand});
        for (int f = 0; f < 3; ++f) {
          // an exact odd multiple of pi64/2 (pi64/2 itself) is the tangent's pole
          if (functions[f] == Function::tan && top.lo == 0 && d == 0) continue;
          const double err = error_of(functions[f], x);
          if (err > worst[f]) {
            worst[f] = err;
            worst_x[f] = x;
          }
        }
      }
    }
  }
  for (int f = 0; f < 3; ++f) {
    EXPECT_LE(worst[f], kBound) << test::name_of(functions[f]) << " at " << std::hexfloat
                                << static_cast<long double>(worst_x[f]);
  }
}

// Near 1 the logarithm is r/ln 10 and its series alone, r = m G - 1 exact
// as a sum of two parts. For a single, or tabfun2's product x y of two, r
// fits one part; for an extended value of 64 significant bits it has a
// tail, which must reach the result: a sample of those, and tabfun2's own
// products on its grid (all those nearest to 1).
TEST(ElementaryAccuracy, LogarithmNearOne) {
  detail::set_program_environment();
  double worst = 0;
  extended worst_x = 0;
  auto check = [&](extended x) {
    const double err = error_of(Function::log10, x);
    if (err > worst) {
      worst = err;
      worst_x = x;
    }
  };
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::uint64_t low_bits = state >> 9;                     // below the top 9 bits
    check(from({0x3fff, kernels::kIntegerBit | low_bits}));        // [1, 1 + 2^-8)
    check(from({0x3ffe, 0xFF80000000000000u | (low_bits >> 1)}));  // [1 - 2^-9, 1)
  }
  for (int i = 1; i <= 1000; ++i) {
    const int near_one = (10000 + i / 2) / i;  // 0.01 j nearest to 1 / (0.01 i)
    for (int j = near_one - 3; j <= near_one + 3; ++j) {
      if (j < 1 || j > 1000) continue;
      check(extended(0.01f * static_cast<float>(i)) * extended(0.01f * static_cast<float>(j)));
    }
  }
  EXPECT_LE(worst, kBound) << "at " << std::hexfloat << static_cast<long double>(worst_x);
}

TEST(ElementaryAccuracy, GeneralPowers) {
  detail::set_program_environment();
  const struct {
    float b, e;
    const char* why;
  } cases[] = {
      {1.5f, 2.5f, "a positive base"},
      {0.3f, -1000.5f, "a large negative exponent"},
      {2.0f, 0.5f, "the square root of 2"},
      {10.0f, -3.0f, "a negative integral exponent: the reciprocal of the squares"},
      {-0.9f, 999.0f, "a negative base, odd exponent"},
      {1.00000095f, 1073741824.0f, "a base near 1 to a huge power: the logarithm to 2^-80"},
      {0.5f, 16444.9f, "a result among the denormals"},
      {7.0f, 5000.25f, "a large result"},
      {1.0e-30f, 300.5f, "a small base, a result near the bottom of the range"},
  };
  for (const auto& c : cases) {
    EXPECT_LE(error_of(Function::pow, extended(c.b), extended(c.e)), kBound) << c.why;
  }
}

}  // namespace
}  // namespace rtsup
