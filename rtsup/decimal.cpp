// The decimal form of a single-precision value, by exact integer arithmetic,
// and the texts of real and integer items made from it.
//
// A finite nonzero single is m * 2^e with m < 2^24. Its first sixteen
// significant digits are D = floor(m * 2^e * 10^q) with q = 16 - E, and
// 10^15 <= D < 10^16. For q >= 0 that is (m * 5^q) shifted by e + q bits,
// where m * 5^q is held exactly in three 64-bit words; for q < 0 the value is
// an integer below 2^128 and D is its quotient by 10^-q. No floating-point
// operation is involved, so the result does not depend on the control word.
#include "decimal.h"

#include <bit>
#include <cstring>

namespace rtsup::detail {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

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
constexpr u64 kTen9 = 10 * kTen8;
constexpr std::uint32_t kTen6 = 1000000;
constexpr std::uint32_t kTen7 = 10 * kTen6;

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

// 5^k in three words, least significant first.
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
      const u128 x = u128{t.p[k - 1].w[i]} * 5 + carry;
      t.p[k].w[i] = static_cast<u64>(x);
      carry = static_cast<u64>(x >> 64);
    }
  }
  return t;
}
constexpr PowersOfFive kPowersOfFive = make_powers_of_five();
// m * 5^kMaxScale must fit in the three words: 24 + 60 * log2(5) < 192 bits.
static_assert(kPowersOfFive.p[kMaxScale].w[2] < (u64{1} << 40));

constexpr u64 pow5_small(int k) {
  u64 r = 1;
  for (int i = 0; i < k; ++i) r *= 5;
  return r;
}

struct SmallPowersOfFive {
  u64 p[1 - kMinScale];
};
constexpr SmallPowersOfFive make_small_powers_of_five() {
  SmallPowersOfFive t{};
  for (int k = 0; k <= -kMinScale; ++k) t.p[k] = pow5_small(k);
  return t;
}
constexpr SmallPowersOfFive kSmallPowersOfFive = make_small_powers_of_five();

void put_pair(std::uint32_t v, char* out) {
  std::memcpy(out, kDigitPairs + 2 * v, 2);
}

// Eight digits of v < 10^8, leading zeros included.
void put_eight(u64 v, char* out) {
  auto x = static_cast<std::uint32_t>(v);
  for (int i = 6; i >= 0; i -= 2) {
    const std::uint32_t pair = x % 100;
    x /= 100;
    out[i] = kDigitPairs[2 * pair];
    out[i + 1] = kDigitPairs[2 * pair + 1];
  }
}

// floor(m * 2^e2 * 10^q), m < 2^24, for a q that makes it less than 10^17.
u64 scaled_digits(u64 m, int e2, int q) {
  if (q < 0) {
    // m * 2^e2 >= 10^16 here, so e2 + q >= 0 and the quotient fits a word.
    const u128 n = u128{m} << (e2 + q);
    return static_cast<u64>(n / kSmallPowersOfFive.p[-q]);
  }
  const Wide& f = kPowersOfFive.p[q];
  const u128 t0 = u128{m} * f.w[0];
  const u128 t1 = u128{m} * f.w[1] + static_cast<u64>(t0 >> 64);
  const u128 t2 = u128{m} * f.w[2] + static_cast<u64>(t1 >> 64);
  const int s = e2 + q;
  if (s >= 0) return static_cast<u64>(t0) << s;
  const int r = -s;
  // The result is below 2^57, so the words above those read are zero.
  if (r >= 64) {
    const u128 high = (t2 << 64) | static_cast<u64>(t1);
    return static_cast<u64>(high >> (r - 64));
  }
  const u128 low = (t1 << 64) | static_cast<u64>(t0);
  return static_cast<u64>(low >> r);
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

DecimalDigits decimal_digits(float v) {
  DecimalDigits r{0, 0, false, Special::none};
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> kFractionBits) & kExponentMask;
  std::uint32_t m = bits & kFractionMask;

  if (biased == kExponentMask) {
    r.negative = (bits & kSignBit) != 0;
    r.special = m == 0                    ? Special::infinity
                : bits == kIndefiniteBits ? Special::indefinite
                                          : Special::nan;
    return r;
  }
  if (biased == 0 && m == 0) return r;  // either zero, without a sign
  r.negative = (bits & kSignBit) != 0;

  // Normalize so that 2^23 <= m < 2^24 and |v| = m * 2^e2.
  int e2;
  if (biased == 0) {
    const int shift = std::countl_zero(m) - (31 - kFractionBits);
    m <<= shift;
    e2 = 1 - kExponentBias - kFractionBits - shift;
  } else {
    m |= kHiddenBit;
    e2 = static_cast<int>(biased) - kExponentBias - kFractionBits;
  }

  // 2^p <= |v| < 2^(p+1) puts E at floor(p log10 2) + 1 or one above.
  int e10 = floor_log10_pow2(e2 + kFractionBits) + 1;
  u64 d = scaled_digits(m, e2, kDecimalDigits - e10);
  if (d >= kTen16) {
    // floor(floor(x) / 10) = floor(x / 10): one digit fewer, no recomputation.
    d /= 10;
    ++e10;
  }
  r.digits = d;
  r.exponent = static_cast<std::int16_t>(e10);
  return r;
}

DecimalForm to_decimal(float v) {
  const DecimalDigits d = decimal_digits(v);
  DecimalForm f{};
  f.negative = d.negative;
  f.special = d.special;
  if (d.special != Special::none) return f;
  if (d.digits == 0) {
    f.count = 1;
    f.digits[0] = '0';
    return f;
  }
  put_eight(d.digits / kTen8, f.digits);
  put_eight(d.digits % kTen8, f.digits + 8);
  int count = kDecimalDigits;
  while (f.digits[count - 1] == '0') --count;
  f.count = static_cast<std::uint8_t>(count);
  f.exponent = d.exponent;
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

std::size_t format_real_text(float v, char* out) {
  const DecimalDigits d = decimal_digits(v);
  char* p = out;
  if (d.special != Special::none) {
    // The special text, then periods up to the 13 characters it always takes.
    constexpr std::size_t kPeriods = 8;
    std::memcpy(p, special_text(d.special), kSpecialTextLength);
    std::memcpy(p + kSpecialTextLength, "........", kPeriods);
    return kSpecialTextLength + kPeriods;
  }
  // The layout is chosen by E before rounding. Rounding to seven digits goes
  // half away from zero on the exact value: the cut-off expansion still holds
  // the eighth digit exactly, so it decides.
  int e = d.exponent;
  const bool fixed = e >= 1 && e <= 7;
  auto q = static_cast<std::uint32_t>(d.digits / kTen9);
  if (d.digits % kTen9 >= 5 * kTen8 && ++q == kTen7) {
    q = kTen6;
    ++e;
  }
  // The seven digits a single ever shows, then zeros for every further
  // digit position.
  char digits[16];
  digits[0] = static_cast<char>('0' + q / kTen6);
  q %= kTen6;
  put_pair(q / 10000, digits + 1);
  put_pair(q / 100 % 100, digits + 3);
  put_pair(q % 100, digits + 5);
  std::memcpy(digits + 7, "000000000", 9);

  *p = '-';
  p += d.negative;
  if (fixed) {
    // E digits, the point and six digits, by fixed-size copies: the first
    // eight digits, the point over digit E's place, then digits E on after it.
    std::memcpy(p, digits, 8);
    p[e] = '.';
    std::memcpy(p + e + 1, digits + e, 8);
    return static_cast<std::size_t>(p - out) + static_cast<std::size_t>(e) + 7;
  }
  const int shown = d.digits == 0 ? 0 : e - 1;  // zero shows E+00
  const int a = shown < 0 ? -shown : shown;
  p[0] = digits[0];
  p[1] = '.';
  std::memcpy(p + 2, digits + 1, 6);
  p[8] = 'E';
  p[9] = shown < 0 ? '-' : '+';
  put_pair(static_cast<std::uint32_t>(a), p + 10);
  return static_cast<std::size_t>(p - out) + 12;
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

}  // namespace rtsup::detail
