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

#include "rtsup/bit_cast.h"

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

// Eight bytes stored in their order in memory, the first at the lowest address.
void store_bytes(char* out, u64 bytes) {
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  std::memcpy(out, &bytes, sizeof bytes);
}

constexpr u64 kBlanks8 = 0x2020202020202020u;
constexpr u64 kAsciiZeros8 = 0x3030303030303030u;

// The eight decimal digits of v < 10^8, leading zeros included, as the bytes
// of a word (first digit lowest), computed in the word itself: v splits into
// two halves of four digits, each half into two pairs, each pair into its
// two digits, all halves, pairs and digits at once.
constexpr u64 eight_digits(std::uint32_t v) {
  const u64 halves = u64{v / 10000} | u64{v % 10000} << 32;
  // x / 100 for x < 10000 is (x * 5243) >> 19; x / 10 for x < 100 is (x * 103) >> 10.
  const u64 high_pairs = (halves * 5243 >> 19) & 0x0000007F0000007Fu;
  const u64 pairs = high_pairs | (halves - high_pairs * 100) << 16;
  const u64 tens = (pairs * 103 >> 10) & 0x000F000F000F000Fu;
  const u64 digits = tens | (pairs - tens * 10) << 8;
  return digits + kAsciiZeros8;
}
static_assert(eight_digits(12345678) == 0x3837363534333231u);
static_assert(eight_digits(99999999) == 0x3939393939393939u);
static_assert(eight_digits(9) == 0x3930303030303030u);

// A real item's 15 columns, and a blank after them, as two words.
constexpr u64 word_of(const char (&t)[17], int from) {
  u64 w = 0;
  for (int i = 7; i >= 0; --i) w = w << 8 | static_cast<unsigned char>(t[from + i]);
  return w;
}
constexpr char kInfinityField[17] = "  1#INF........ ";
constexpr char kIndefiniteField[17] = "  1#IND........ ";
constexpr char kNanField[17] = "  1#NAN........ ";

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
int estimated_exponent(int e2) {
  return floor_log10_pow2(e2 + kFractionBits) + 1;
}

}  // namespace

DecimalDigits decimal_digits(float v) {
  const Unpacked u = unpack(v);
  DecimalDigits r{0, 0, u.negative, u.special};
  if (u.special != Special::none || u.zero) return r;
  int e10 = estimated_exponent(u.e2);
  u64 d = scaled_digits(u.m, u.e2, kDecimalDigits - e10);
  // floor(floor(x) / 10) = floor(x / 10): one digit fewer, no recomputation.
  // Which of the two it is depends on the digits alone, so it is chosen
  // without a branch.
  const bool one_more = d >= kTen16;
  d = one_more ? d / 10 : d;
  e10 += one_more;
  r.digits = d;
  r.exponent = static_cast<std::int16_t>(e10);
  return r;
}

namespace {

// The seven digits a real item shows: |v| rounded half away from zero to
// seven significant digits, q with 10^6 <= q < 10^7 and |v| about 0.q x 10^E;
// q = 0 and E = 0 for zero. The same digits as rounding decimal_digits to
// seven, found with less work: x = |v| 10^(7 - E) is taken exactly, as its
// integer part and the bit that says whether its fraction is a half or more.
struct ShownDigits {
  std::uint32_t q;
  int exponent;  // E, after the rounding
  bool carried;  // the rounding carried into a new digit: E is one above |v|'s
  bool negative;
  Special special;
};

// floor(m * 2^e2 * 10^k) and whether the fraction is at least a half, for
// the k that makes the floor less than 10^8.
struct Scaled {
  u64 floor;
  bool half;
};

// One word of 5^k is enough up to here.
constexpr int kOneWordPower = 27;
static_assert(kPowersOfFive.p[kOneWordPower].w[1] == 0);

constexpr int kMaxShownScale = 7 - (floor_log10_pow2(kMinBinaryPower) + 1);
constexpr int kMaxShownDivisor = -(7 - (floor_log10_pow2(kMaxBinaryPower) + 1));
static_assert(kMaxShownScale <= kMaxScale);

struct PowersOfTen {
  u128 p[kMaxShownDivisor + 1];
};
constexpr PowersOfTen make_powers_of_ten() {
  PowersOfTen t{};
  t.p[0] = 1;
  for (int k = 1; k <= kMaxShownDivisor; ++k) t.p[k] = t.p[k - 1] * 10;
  return t;
}
constexpr PowersOfTen kPowersOfTenWide = make_powers_of_ten();

// The floor and the half bit of P / 2^r, P = m * 5^k in three words.
Scaled shifted_wide(u64 m, int k, int r) {
  const Wide& f = kPowersOfFive.p[k];
  const u128 t0 = u128{m} * f.w[0];
  const u128 t1 = u128{m} * f.w[1] + static_cast<u64>(t0 >> 64);
  const u128 t2 = u128{m} * f.w[2] + static_cast<u64>(t1 >> 64);
  // The floor is below 2^27, so the words above the 128 bits read are zero.
  if (r >= 64) {
    const u128 high = (t2 << 64) | static_cast<u64>(t1);
    const int s = r - 64;
    const bool half = s == 0 ? (static_cast<u64>(t0) >> 63) != 0 : ((high >> (s - 1)) & 1) != 0;
    return Scaled{static_cast<u64>(high >> s), half};
  }
  const u128 low = (t1 << 64) | static_cast<u64>(t0);
  return Scaled{static_cast<u64>(low >> r), ((low >> (r - 1)) & 1) != 0};
}

Scaled scaled(u64 m, int e2, int k) {
  if (k < 0) {
    // |v| >= 10^7 here, an integer: a quotient and its remainder, in one
    // word while |v| < 2^64.
    if (e2 < 64 - kFractionBits - 1) {
      const u64 n = m << e2;
      const auto d = static_cast<u64>(kPowersOfTenWide.p[-k]);
      const u64 quotient = n / d;
      const u64 remainder = n % d;
      return Scaled{quotient, remainder >= d - remainder};
    }
    const u128 n = u128{m} << e2;
    const u128 d = kPowersOfTenWide.p[-k];
    const u128 quotient = n / d;
    const u128 remainder = n - quotient * d;
    return Scaled{static_cast<u64>(quotient), remainder >= d - remainder};
  }
  const int s = e2 + k;
  if (s >= 0) return Scaled{m * kPowersOfFive.p[k].w[0] << s, false};  // k = 0: |v| < 2^24
  const int r = -s;
  if (k > kOneWordPower) return shifted_wide(m, k, r);
  const u128 p = u128{m} * kPowersOfFive.p[k].w[0];
  return Scaled{static_cast<u64>(p >> r), ((p >> (r - 1)) & 1) != 0};
}

ShownDigits shown_digits(float v) {
  const Unpacked u = unpack(v);
  ShownDigits r{0, 0, false, u.negative, u.special};
  if (u.special != Special::none || u.zero) return r;
  const int e0 = estimated_exponent(u.e2);
  // x = |v| 10^(7 - E0) has seven integer digits when E0 is E, eight when
  // E0 is E - 1; then x / 10 is the one, and its fraction is a half or more
  // exactly when x's last integer digit is 5 or more.
  const Scaled x = scaled(u.m, u.e2, 7 - e0);
  const bool eight = x.floor >= kTen7;
  const auto tenth = static_cast<std::uint32_t>(x.floor / 10);
  const bool tenth_half = x.floor % 10 >= 5;
  std::uint32_t q = eight ? tenth : static_cast<std::uint32_t>(x.floor);
  q += eight ? tenth_half : x.half;
  r.exponent = e0 + eight;
  if (q == kTen7) [[unlikely]] {
    q = kTen6;
    ++r.exponent;
    r.carried = true;
  }
  r.q = q;
  return r;
}

}  // namespace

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
  store_bytes(f.digits, eight_digits(static_cast<std::uint32_t>(d.digits / kTen8)));
  store_bytes(f.digits + 8, eight_digits(static_cast<std::uint32_t>(d.digits % kTen8)));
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

std::size_t format_real_item(float v, char* out) {
  const ShownDigits d = shown_digits(v);
  if (d.special != Special::none) {
    // The special text, then periods up to the 13 characters it always takes.
    const char(&field)[17] = d.special == Special::infinity     ? kInfinityField
                             : d.special == Special::indefinite ? kIndefiniteField
                                                                : kNanField;
    store_bytes(out, word_of(field, 0));
    store_bytes(out + 8, word_of(field, 8));
    return kSpecialTextLength + 8;
  }
  // The layout is chosen by E before rounding: a rounding that carries into
  // a new digit stays in its form, so just below 1 shows 1.000000E+00.
  const int e = d.exponent;
  const int before = e - d.carried;
  const bool fixed = before >= 1 && before <= 7;
  const std::uint32_t q = d.q;
  const u64 minus = d.negative ? 1 : 0;
  // The field is built in two words, columns 1 to 8 and 9 to 15 with the
  // blank after them, and stored whole. The seven digits a single ever shows
  // are bytes 1 to 7 of eight_digits(q), the first digit lowest.
  const u64 digits = eight_digits(q);
  if (fixed) {
    // E digits, the point, the other 7 - E digits and E - 1 zeros. E stays
    // at most 7 after rounding: a single at or above 10^7 - 1/2 is an
    // integer, which seven digits hold exactly.
    const u64 seven = digits >> 8;  // d1 to d7 in bytes 0 to 6
    const int lead = 8 - e;         // columns before the first digit: 1 to 7
    const u64 integer = seven & ((u64{1} << 8 * e) - 1);
    const u64 lead_mask = (u64{1} << 8 * lead) - 1;
    u64 first = integer << 8 * lead | (kBlanks8 & lead_mask);
    first += minus * (u64{'-' - ' '} << 8 * (lead - 1));  // over the blank before the digits
    const u64 decimals = (seven >> 8 * e | kAsciiZeros8 << 8 * (7 - e)) & 0xFFFFFFFFFFFFu;
    const u64 second = '.' | decimals << 8 | u64{' '} << 56;
    store_bytes(out, first);
    store_bytes(out + 8, second);
    return static_cast<std::size_t>(e) + 7 + static_cast<std::size_t>(minus);
  }
  // Exponent form, "d.ddddddE+xx" in columns 4 to 15. Zero shows E+00.
  const int shown = q == 0 ? 0 : e - 1;
  const auto a = static_cast<std::uint32_t>(shown < 0 ? -shown : shown);  // below 100
  const u64 sign = minus ? '-' : ' ';
  const u64 first = kBlanks8 >> 48 | sign << 16 | (digits & 0xFF00) << 16 | u64{'.'} << 32 |
                    (digits & 0xFFFFFF0000u) << 24;
  const u64 exponent_sign = shown < 0 ? '-' : '+';
  const u64 second = digits >> 40 | u64{'E'} << 24 | exponent_sign << 32 | u64{'0' + a / 10} << 40 |
                     u64{'0' + a % 10} << 48 | u64{' '} << 56;
  store_bytes(out, first);
  store_bytes(out + 8, second);
  return 12 + static_cast<std::size_t>(minus);
}

std::size_t format_real_text(float v, char* out) {
  char field[kRealItemStore];
  const std::size_t n = format_real_item(v, field);
  std::memcpy(out, field + kRealItemColumns - n, n);
  return n;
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
