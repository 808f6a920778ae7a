// The binary128 conversions of hosts such as aarch64, against MPFR: each
// pattern's exact value rounded to the nearest extended value, ties to even,
// at the denormals' place below the normal range, and back exactly.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <vector>

#include "rtsup/soft_extended.h"

namespace {

using rtsup::SoftExtended;
using rtsup::wide::U128;

constexpr int kBias = 16383;
constexpr int kQuadFraction = 112;
constexpr int kQuadHighFraction = 48;
constexpr std::uint64_t kQuadHighMask = (std::uint64_t{1} << kQuadHighFraction) - 1;
constexpr long kDenormalUnit = -16445;  // the extended format's smallest step, 2^-16445
constexpr std::uint16_t kMaxExponent = 0x7FFF;

struct Mpfr {
  mpfr_t v;
  Mpfr() { mpfr_init2(v, 192); }
  ~Mpfr() { mpfr_clear(v); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
};

// The exact value of finite binary128 bits.
void quad_value(mpfr_t out, U128 bits) {
  const auto e = static_cast<long>((bits.hi >> kQuadHighFraction) & kMaxExponent);
  const std::uint64_t high = (bits.hi & kQuadHighMask) | (e != 0 ? kQuadHighMask + 1 : 0);
  Mpfr low;
  mpfr_set_uj(out, high, MPFR_RNDN);
  mpfr_mul_2si(out, out, 64, MPFR_RNDN);
  mpfr_set_uj(low.v, bits.lo, MPFR_RNDN);
  mpfr_add(out, out, low.v, MPFR_RNDN);  // exact: 113 bits
  mpfr_mul_2si(out, out, (e == 0 ? 1 : e) - kBias - kQuadFraction, MPFR_RNDN);
  if (bits.hi >> 63) mpfr_neg(out, out, MPFR_RNDN);
}

// The exact value of finite extended bits.
void extended_value(mpfr_t out, SoftExtended x) {
  const long e = x.biased_exponent();
  mpfr_set_uj(out, x.significand(), MPFR_RNDN);
  mpfr_mul_2si(out, out, (e == 0 ? 1 : e) - kBias - 63, MPFR_RNDN);
  if (x.negative()) mpfr_neg(out, out, MPFR_RNDN);
}

// The nearest extended value: v = n 2^u with n an integer below 2^64 and u
// the unit of v's last place, never below the denormals' unit.
SoftExtended nearest_extended(const mpfr_t v) {
  const std::uint16_t sign = mpfr_signbit(v) ? std::uint16_t{0x8000} : std::uint16_t{0};
  if (mpfr_zero_p(v)) return SoftExtended::from_bits(sign, 0);
  long unit = mpfr_get_exp(v) - 64;  // v in [2^(unit+63), 2^(unit+64))
  if (unit < kDenormalUnit) unit = kDenormalUnit;
  Mpfr n;
  mpfr_mul_2si(n.v, v, -unit, MPFR_RNDN);
  mpfr_abs(n.v, n.v, MPFR_RNDN);
  mpfr_rint(n.v, n.v, MPFR_RNDN);  // ties to even
  if (mpfr_cmp_ui_2exp(n.v, 1, 64) == 0) {
    mpfr_mul_2si(n.v, n.v, -1, MPFR_RNDN);
    ++unit;
  }
  const std::uint64_t significand = mpfr_get_uj(n.v, MPFR_RNDN);
  const long biased = significand >> 63 ? unit + 63 + kBias : 0;
  if (biased >= kMaxExponent) return SoftExtended::from_bits(sign | kMaxExponent, 1ull << 63);
  return SoftExtended::from_bits(static_cast<std::uint16_t>(sign | biased), significand);
}

bool is_nan(U128 bits) {
  return ((bits.hi >> kQuadHighFraction) & kMaxExponent) == kMaxExponent &&
         ((bits.hi & kQuadHighMask) != 0 || bits.lo != 0);
}

TEST(SoftBinary128, RoundsToNearestEvenAndBackExactly) {
  const auto q = [](std::uint16_t se, std::uint64_t hi48, std::uint64_t lo) {
    return U128{std::uint64_t{se} << 48 | hi48, lo};
  };
  std::vector<U128> patterns = {
      q(0x3FFF, 0, 0),
      q(0x3FFF, 0, std::uint64_t{1} << 48),          // a tie, even
      q(0x3FFF, 0, std::uint64_t{3} << 48),          // a tie, odd
      q(0x3FFF, 0, (std::uint64_t{1} << 48) + 1),    // above
      q(0x3FFF, 0xFFFFFFFFFFFF, ~std::uint64_t{0}),  // carries out
      q(0x7FFE, 0xFFFFFFFFFFFF, ~std::uint64_t{0}),  // to infinity
      q(0x7FFF, 0, 0),                               // infinity
      q(0x8000, 0, 0),                               // -0
      q(0x0000, 0, std::uint64_t{1} << 48),          // denormal: a tie
      q(0x0000, 0, std::uint64_t{3} << 48),          // 1.5 units
      q(0x0000, 0xFFFFFFFFFFFF, ~std::uint64_t{0}),  // to the smallest normal
      q(0x0000, 0, 1),                               // far below: 0
      q(0x8001, 0x123456789ABC, 0xDEF0123456789ABC),
  };
  std::uint64_t seed = 88172645463325252u;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t hi = next();
    patterns.push_back(U128{hi, next()});
  }
  // Exponents near the denormals, where the place of rounding moves.
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t hi = next();
    const auto e = static_cast<std::uint16_t>(next() % 80);
    patterns.push_back(U128{(hi & 0x8000FFFFFFFFFFFF) | std::uint64_t{e} << 48, next()});
  }
  Mpfr exact, back;
  for (const U128 bits : patterns) {
    if (is_nan(bits)) continue;  // their own test
    const SoftExtended got = rtsup::soft::from_binary128(bits);
    SoftExtended expected;
    if (((bits.hi >> kQuadHighFraction) & kMaxExponent) == kMaxExponent) {
      expected = SoftExtended::from_bits(static_cast<std::uint16_t>(bits.hi >> 48), 1ull << 63);
    } else {
      quad_value(exact.v, bits);
      expected = nearest_extended(exact.v);
    }
    ASSERT_TRUE(got.sign_exponent() == expected.sign_exponent() &&
                got.significand() == expected.significand())
        << std::hex << bits.hi << ":" << bits.lo << " gives " << got.sign_exponent() << ":"
        << got.significand() << ", expected " << expected.sign_exponent() << ":"
        << expected.significand();
    // And back: the one binary128 encoding of the same value.
    const U128 again = rtsup::soft::to_binary128(got);
    if (got.biased_exponent() == kMaxExponent) {
      ASSERT_EQ(again, q(got.sign_exponent(), 0, 0));
      continue;
    }
    quad_value(exact.v, again);
    extended_value(back.v, got);
    ASSERT_TRUE(mpfr_equal_p(exact.v, back.v) && mpfr_signbit(exact.v) == mpfr_signbit(back.v))
        << std::hex << got.sign_exponent() << ":" << got.significand();
  }
}

}  // namespace
