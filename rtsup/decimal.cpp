// The decimal form of a single-precision value, by exact integer arithmetic.
//
// A finite nonzero single is m * 2^e with m < 2^24. Its first sixteen
// significant digits are D = floor(m * 2^e * 10^q) with q = 16 - E, and
// 10^15 <= D < 10^16. For q >= 0 that is (m * 5^q) shifted by e + q bits,
// where m * 5^q is held exactly in three 64-bit words; for q < 0 the value is
// an integer below 2^128 and D is its quotient by 10^-q. No floating-point
// operation is involved, so the result does not depend on the control word.
#include "decimal.h"

#include <bit>

#include "rtsup/bit_cast.h"
#include "rtsup/uint128.h"

namespace rtsup::detail {

namespace {

using u64 = std::uint64_t;
using wide::U128;

// Single-precision layout.
constexpr int kFractionBits = 23;
constexpr std::uint32_t kFractionMask = (1u << kFractionBits) - 1;
constexpr std::uint32_t kHiddenBit = 1u << kFractionBits;
constexpr std::uint32_t kExponentMask = 0xFF;
constexpr int kExponentBias = 127;
constexpr std::uint32_t kSignBit = 0x80000000u;
// The indefinite value: sign set, quiet, only the top fraction bit.
constexpr std::uint32_t kIndefiniteBits = 0xFFC00000u;

// Powers of two of a normalized significand: 2^-149 to 2^127.
constexpr int kMinBinaryPower = 1 - kExponentBias - kFractionBits;
constexpr int kMaxBinaryPower = 127;

constexpr u64 kTen8 = 100000000;
constexpr u64 kTen15 = 1000000000000000;
constexpr u64 kTen16 = 10 * kTen15;
constexpr std::uint32_t kTen6 = 1000000;
constexpr std::uint32_t kTen7 = 10 * kTen6;
constexpr int kShownDigits = 7;

// floor(p * log10(2)) for the powers of two of a single.
constexpr int floor_log10_pow2(int p) {
  return (p * 1262611) >> 22;
}

constexpr bool floor_log10_pow2_holds() {
  // Against log10(2) to fourteen places: no power in range lies near enough
  // to an integer for the two to differ.
  for (int p = kMinBinaryPower; p <= kMaxBinaryPower; ++p) {
    const std::int64_t scaled = std::int64_t{p} * 30102999566398;
    constexpr std::int64_t kScale = 100000000000000;
    std::int64_t f = scaled / kScale;
    if (scaled % kScale != 0 && scaled < 0) --f;
    if (f != floor_log10_pow2(p)) return false;
  }
  return true;
}
static_assert(floor_log10_pow2_holds());

// The estimate E0 = floor(p log10 2) + 1 is the true E or one less, so q runs
// over this range.
constexpr int kMinScale = kDecimalDigits - (floor_log10_pow2(kMaxBinaryPower) + 2);
constexpr int kMaxScale = kDecimalDigits - (floor_log10_pow2(kMinBinaryPower) + 1);
static_assert(kMinScale < 0 && kMaxScale > 0);

// A number in three words, least significant first.
struct Wide {
  u64 w[3];
};

struct PowersOfFive {
  Wide p[kMaxScale + 1];
};

constexpr PowersOfFive make_powers_of_five() {
  PowersOfFive t{};
  t.p[0].w[0] = 1;
  for (int k = 1; k <= kMaxScale; ++k) {
    u64 carry = 0;
    for (int i = 0; i < 3; ++i) {
      const U128 x = wide::multiply_add(t.p[k - 1].w[i], 5, carry);
      t.p[k].w[i] = x.lo;
      carry = x.hi;
    }
  }
  return t;
}
constexpr PowersOfFive kPowersOfFive = make_powers_of_five();
// m * 5^kMaxScale must fit in the three words: 24 + 60 * log2(5) < 192 bits.
static_assert(kPowersOfFive.p[kMaxScale].w[2] < (u64{1} << 40));

// One word of 5^k is enough up to here.
constexpr int kOneWordPower = 27;
static_assert(kPowersOfFive.p[kOneWordPower].w[1] == 0 &&
              kPowersOfFive.p[kOneWordPower + 1].w[1] != 0);
static_assert(-kMinScale <= kOneWordPower);

// m * 5^k, exactly.
Wide times_power_of_five(u64 m, int k) {
  const Wide& f = kPowersOfFive.p[k];
  const U128 t0 = wide::multiply(m, f.w[0]);
  const U128 t1 = wide::multiply_add(m, f.w[1], t0.hi);
  const U128 t2 = wide::multiply_add(m, f.w[2], t1.hi);
  return {{t0.lo, t1.lo, t2.lo}};  // t2.hi is 0: the product fits, as asserted above
}

// floor(P / 2^r) and whether its fraction is a half or more, for 1 <= r and
// a floor below 2^64: the words above the 128 bits read are zero.
struct Scaled {
  u64 floor;
  bool half;
};
Scaled shifted(const Wide& p, int r) {
  if (r >= 64) {
    const U128 high{p.w[2], p.w[1]};
    const int s = r - 64;
    const bool half = s == 0 ? (p.w[0] >> 63) != 0 : (wide::shift_right(high, s - 1).lo & 1) != 0;
    return Scaled{wide::shift_right(high, s).lo, half};
  }
  const U128 low{p.w[1], p.w[0]};
  return Scaled{wide::shift_right(low, r).lo, (wide::shift_right(low, r - 1).lo & 1) != 0};
}

// floor(m * 2^e2 * 10^q), m < 2^24, for a q that makes it less than 10^17.
u64 scaled_digits(u64 m, int e2, int q) {
  if (q < 0) {
    // m * 2^e2 >= 10^16 here, so e2 + q >= 0 and the quotient fits a word.
    return wide::divide(wide::shift_left({0, m}, e2 + q), kPowersOfFive.p[-q].w[0]).quotient;
  }
  const int s = e2 + q;
  if (s >= 0) return m * kPowersOfFive.p[q].w[0] << s;
  return shifted(times_power_of_five(m, q), -s).floor;
}

}  // namespace

const char* special_text(Special s) {
  switch (s) {
    case Special::infinity:
      return "1#INF";
    case Special::indefinite:
      return "1#IND";
    case Special::nan:
      return "1#NAN";
    case Special::none:
      break;
  }
  return "";
}

namespace {

// A single's class, sign and, when finite and non-zero, |v| = m * 2^e2 with
// 2^23 <= m < 2^24.
struct Unpacked {
  Special special;
  bool negative;  // never set for zero
  bool zero;
  std::uint32_t m;
  int e2;
};

Unpacked unpack(float v) {
  const auto bits = rtsup::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> kFractionBits) & kExponentMask;
  std::uint32_t m = bits & kFractionMask;
  Unpacked u{Special::none, (bits & kSignBit) != 0, false, 0, 0};
  if (biased == kExponentMask) {
    u.special = m == 0                    ? Special::infinity
                : bits == kIndefiniteBits ? Special::indefinite
                                          : Special::nan;
    return u;
  }
  if (biased == 0 && m == 0) {  // either zero, without a sign
    u.negative = false;
    u.zero = true;
    return u;
  }
  if (biased == 0) {
    const int shift = std::countl_zero(m) - (31 - kFractionBits);
    u.m = m << shift;
    u.e2 = 1 - kExponentBias - kFractionBits - shift;
  } else {
    u.m = m | kHiddenBit;
    u.e2 = static_cast<int>(biased) - kExponentBias - kFractionBits;
  }
  return u;
}

// 2^p <= |v| < 2^(p+1) puts E at floor(p log10 2) + 1 or one above.
constexpr int estimated_exponent(int e2) {
  return floor_log10_pow2(e2 + kFractionBits) + 1;
}

// The first 16 significant digits of |v|, cut off, as an integer D with
// 10^15 <= D < 10^16, and E; D = 0 with E = 0 for either zero.
struct SixteenDigits {
  u64 digits;
  int exponent;
};
SixteenDigits sixteen_digits(const Unpacked& u) {
  if (u.zero) return {0, 0};
  int e10 = estimated_exponent(u.e2);
  u64 d = scaled_digits(u.m, u.e2, kDecimalDigits - e10);
  // floor(floor(x) / 10) = floor(x / 10): one digit fewer, no recomputation.
  // Which of the two it is depends on the digits alone, so it is chosen
  // without a branch.
  const bool one_more = d >= kTen16;
  d = one_more ? d / 10 : d;
  e10 += one_more;
  return {d, e10};
}

// The seven shown digits come from x = |v| 10^(7 - E0), whose floor is below
// 10^8, and whether x's fraction is a half or more. For every binary
// exponent, 2x = m c / 2^kScaleShift in its floor for one factor c of two
// words, kept in a table: x takes two multiplications, no branch and no
// division.
//  - 10^(7 - E0) = 5^k / 2^k, k >= 0: 2x = m 5^k / 2^(r - 1) with r = -(e2 +
//    k), and c is 5^k 2^(kScaleShift + 1 - r), a whole number of two words.
//  - k = -j < 0 (|v| of eight digits or more, an integer m 2^e2): 2x =
//    m 2^(e2 + 1) / 10^j, and c is 2^(kScaleShift + e2 + 1) / 10^j rounded
//    up. m (c - exact) / 2^kScaleShift is below 2^(24 - kScaleShift), while
//    with e2 + 1 >= j a 2x that is not whole is a multiple of 5^-j, at least
//    that far below the next whole number; 5^j < 2^(kScaleShift - 24), so no
//    floor comes out wrong.
// The table is made and checked at compile time.
constexpr int kScaleShift = 120;

// The binary exponents of normalized significands: a subnormal's, shifted to
// its leading bit, reach kDenormalReach below the normals'.
constexpr int kDenormalReach = kFractionBits;
constexpr int kScales = static_cast<int>(kExponentMask) + kDenormalReach;

struct ShownScale {
  U128 factor;      // c
  std::int32_t e0;  // E0 of the binary exponent
};
struct ShownScales {
  ShownScale s[kScales];  // by the biased exponent plus kDenormalReach
  bool complete;          // every binary exponent has its factor
};

constexpr int bit_length(U128 x) {
  return x.hi != 0 ? 128 - std::countl_zero(x.hi) : 64 - std::countl_zero(x.lo);
}

// 5^k for k < 2 kOneWordPower, which two words hold.
static_assert(kPowersOfFive.p[2 * kOneWordPower - 1].w[2] == 0);
constexpr U128 five_to(int k) {
  return {kPowersOfFive.p[k].w[1], kPowersOfFive.p[k].w[0]};
}

// ceil(2^p / d), for a quotient below 2^128, by long division.
constexpr U128 ceil_power_of_two_over(int p, U128 d) {
  U128 q{0, 0}, r{0, 0};
  for (int i = p; i >= 0; --i) {
    r = wide::shift_left(r, 1);
    if (i == p) r.lo |= 1;
    q = wide::shift_left(q, 1);
    if (!wide::less(r, d)) {
      r = wide::subtract(r, d);
      q.lo |= 1;
    }
  }
  return r == U128{0, 0} ? q : wide::add(q, {0, 1});
}

constexpr ShownScales make_shown_scales() {
  ShownScales t{};
  t.complete = true;
  for (int i = 0; i < kScales; ++i) {
    const int e2 = i - kDenormalReach - kExponentBias - kFractionBits;
    const int e0 = estimated_exponent(e2);
    const int k = kShownDigits - e0;
    t.s[i].e0 = e0;
    if (k >= 0) {
      const int r = -(e2 + k);
      const int up = kScaleShift + 1 - r;
      if (k >= 2 * kOneWordPower || r < 0 || up < 0 || bit_length(five_to(k)) + up > 128) {
        t.complete = false;
        continue;
      }
      t.s[i].factor = wide::shift_left(five_to(k), up);
    } else {
      const int j = -k;
      if (e2 + 1 < j || j >= 2 * kOneWordPower ||
          bit_length(five_to(j)) >= kScaleShift - kFractionBits - 1 ||
          kScaleShift + e2 + 1 - bit_length(wide::shift_left(five_to(j), j)) >= 127) {
        t.complete = false;
        continue;
      }
      t.s[i].factor = ceil_power_of_two_over(kScaleShift + e2 + 1, wide::shift_left(five_to(j), j));
    }
  }
  return t;
}
constexpr ShownScales kShownScales = make_shown_scales();
static_assert(kShownScales.complete);

// x = |v| 10^(7 - E0) has seven integer digits when E0 is E, eight when E0
// is E - 1; then x / 10 is the one, and its fraction is a half or more
// exactly when x's last integer digit is 5 or more, so that x / 10 rounded
// is floor((floor(x) + 5) / 10).
SevenDigits rounded_seven(std::uint32_t m, int scale, bool negative) {
  const ShownScale& s = kShownScales.s[scale];
  // m c in three words; 2x is its bits from kScaleShift up.
  const U128 low = wide::multiply(m, s.factor.lo);
  const U128 high = wide::multiply_add(m, s.factor.hi, low.hi);
  constexpr int kUp = 128 - kScaleShift;
  const u64 twice = high.hi << kUp | high.lo >> (64 - kUp);
  const u64 floor = twice >> 1;
  const bool eight = floor >= kTen7;
  // Both roundings, and one chosen by a mask: which applies follows the
  // values, and a branch on it would be mispredicted.
  const u64 tenth = (floor + 5) / 10;
  const u64 plain = floor + (twice & 1);
  const auto q = static_cast<std::uint32_t>(plain ^ ((plain ^ tenth) & (u64{0} - eight)));
  SevenDigits r{q, s.e0 + eight, false, negative, Special::none};
  if (q == kTen7) [[unlikely]] {
    r.q = kTen6;
    ++r.exponent;
    r.carried = true;
  }
  return r;
}

// Zeros, subnormals and the special values.
SevenDigits rare_seven_digits(float v) {
  const Unpacked u = unpack(v);
  if (u.special != Special::none || u.zero) return SevenDigits{0, 0, false, u.negative, u.special};
  return rounded_seven(u.m, u.e2 + kExponentBias + kFractionBits + kDenormalReach, u.negative);
}

}  // namespace

SevenDigits seven_digits(float v) {
  const auto bits = rtsup::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> kFractionBits) & kExponentMask;
  if (biased - 1 >= kExponentMask - 1) [[unlikely]]
    return rare_seven_digits(v);
  return rounded_seven((bits & kFractionMask) | kHiddenBit,
                       static_cast<int>(biased) + kDenormalReach, (bits & kSignBit) != 0);
}

DecimalForm to_decimal(float v) {
  const Unpacked u = unpack(v);
  DecimalForm f{};
  f.negative = u.negative;
  f.special = u.special;
  if (u.special != Special::none) return f;
  const SixteenDigits d = sixteen_digits(u);
  if (d.digits == 0) {
    f.count = 1;
    f.digits[0] = '0';
    return f;
  }
  store_bytes(f.digits, eight_digits(static_cast<std::uint32_t>(d.digits / kTen8)));
  store_bytes(f.digits + 8, eight_digits(static_cast<std::uint32_t>(d.digits % kTen8)));
  int count = kDecimalDigits;
  while (f.digits[count - 1] == '0') --count;
  f.count = static_cast<std::uint8_t>(count);
  f.exponent = static_cast<std::int16_t>(d.exponent);
  return f;
}

bool round_decimal(DecimalForm& form, int n) {
  if (form.count <= n) return false;
  const bool up = form.digits[n] >= '5';
  form.count = static_cast<std::uint8_t>(n);
  if (!up) {
    // Never a minus sign before digits that are all zero.
    bool all_zero = true;
    for (int i = 0; i < n; ++i) all_zero = all_zero && form.digits[i] == '0';
    if (all_zero) form.negative = false;
    return false;
  }
  int i = n - 1;
  while (i >= 0 && form.digits[i] == '9') form.digits[i--] = '0';
  if (i >= 0) {
    ++form.digits[i];
    return false;
  }
  // The carry passed the first digit: 1 followed by n zeros.
  form.digits[0] = '1';
  for (int k = 1; k <= n; ++k) form.digits[k] = '0';
  form.count = static_cast<std::uint8_t>(n + 1);
  ++form.exponent;
  return true;
}

std::size_t format_integer_text(std::int32_t v, char* out) {
  char digits[10];
  int n = 0;
  // Work on the magnitude as unsigned, so the most negative value has one.
  std::uint32_t m = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  char* p = out;
  if (v < 0) *p++ = '-';
  while (n) *p++ = digits[--n];
  return static_cast<std::size_t>(p - out);
}

static_assert(eight_digits(12345678) == 0x3837363534333231u);
static_assert(eight_digits(99999999) == 0x3939393939393939u);
static_assert(eight_digits(9) == 0x3930303030303030u);

}  // namespace rtsup::detail
