// Checks the 15-column field of real items, and the text in it, for every
// single-precision bit pattern (or every stride-th one) against a slow
// reference built on exact decimal integers, on all cores, and stops at the
// first mismatch.
//
//   sweep_free_layout [--stride N] [--threads N]
//
// The reference knows nothing of the fast conversion: it writes m * 2^e as a
// decimal integer N times 10^-k (k = -e when e < 0, where 2^e = 5^k / 10^k),
// reads the leading digits of N, rounds them half away from zero to seven
// and lays them out in the fixed or exponent form.
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "real_item.h"

namespace {

constexpr std::uint32_t kLimbBase = 1000000000;  // nine decimal digits a limb
constexpr int kLimbDigits = 9;
constexpr int kMaxLimbs = 16;  // 2^24 * 5^149 has 112 digits
constexpr int kShownDigits = 7;
constexpr int kFixedMaxExponent = 7;
constexpr int kMinBinaryExponent = -149;  // of the integer significand
constexpr int kMaxBinaryExponent = 104;
constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
constexpr std::uint64_t kBlock = std::uint64_t{1} << 16;

// A decimal integer in base 10^9, least significant limb first.
struct Decimal {
  std::uint32_t limb[kMaxLimbs];
  int size;
};

Decimal times(const Decimal& a, std::uint32_t factor) {
  Decimal r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < a.size; ++i) {
    const std::uint64_t x = std::uint64_t{a.limb[i]} * factor + carry;
    r.limb[i] = static_cast<std::uint32_t>(x % kLimbBase);
    carry = x / kLimbBase;
  }
  r.size = a.size;
  while (carry != 0) {
    if (r.size == kMaxLimbs) std::abort();
    r.limb[r.size++] = static_cast<std::uint32_t>(carry % kLimbBase);
    carry /= kLimbBase;
  }
  return r;
}

// For every binary exponent e of the integer significand: 2^e, or 5^-e when
// e is negative.
struct Powers {
  Decimal p[kMaxBinaryExponent - kMinBinaryExponent + 1];
};

void make_powers(Powers& t) {
  for (int e = kMinBinaryExponent; e <= kMaxBinaryExponent; ++e) {
    Decimal d{};
    d.limb[0] = 1;
    d.size = 1;
    const int n = e < 0 ? -e : e;
    for (int i = 0; i < n; ++i) d = times(d, e < 0 ? 5u : 2u);
    t.p[e - kMinBinaryExponent] = d;
  }
}

void put(char*& p, const char* s) {
  while (*s) *p++ = *s++;
}

// The expected text of a real item, NUL-terminated.
void reference_text(const Powers& powers, std::uint32_t bits, char* out) {
  char* p = out;
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (biased == 0xFF) {
    put(p, fraction == 0 ? "1#INF" : bits == 0xFFC00000u ? "1#IND" : "1#NAN");
    put(p, "........");
    *p = 0;
    return;
  }
  if (biased == 0 && fraction == 0) {
    put(p, "0.000000E+00");
    *p = 0;
    return;
  }
  const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000;
  const int e = biased == 0 ? kMinBinaryExponent : static_cast<int>(biased) - 150;
  const int k = e < 0 ? -e : 0;  // value = n * 10^-k
  const Decimal n = times(powers.p[e - kMinBinaryExponent], m);

  // The leading digits of n; two limbs hold at least ten of them.
  char lead[2 * kLimbDigits + 1];
  int lead_count =
      std::snprintf(lead, sizeof lead, "%u", static_cast<unsigned>(n.limb[n.size - 1]));
  const int total_digits = lead_count + kLimbDigits * (n.size - 1);
  if (n.size >= 2) {
    std::snprintf(lead + lead_count, sizeof lead - static_cast<std::size_t>(lead_count), "%09u",
                  static_cast<unsigned>(n.limb[n.size - 2]));
    lead_count += kLimbDigits;
  }
  const int exponent = total_digits - k;  // 10^(E-1) <= |v| < 10^E

  // Seven digits rounded half away from zero: the eighth digit decides.
  std::uint32_t r = 0;
  for (int i = 0; i < kShownDigits; ++i)
    r = r * 10 + (i < lead_count ? static_cast<std::uint32_t>(lead[i] - '0') : 0u);
  int rounded_exponent = exponent;
  if (kShownDigits < lead_count && lead[kShownDigits] >= '5') {
    if (++r == 10000000) {
      r = 1000000;
      ++rounded_exponent;
    }
  }
  char shown[kShownDigits + 1];
  std::snprintf(shown, sizeof shown, "%07u", static_cast<unsigned>(r));
  auto digit = [&](int i) { return i < kShownDigits ? shown[i] : '0'; };

  if (negative) *p++ = '-';
  if (exponent >= 1 && exponent <= kFixedMaxExponent) {
    int i = 0;
    for (; i < rounded_exponent; ++i) *p++ = digit(i);
    *p++ = '.';
    for (int j = 0; j < 6; ++j) *p++ = digit(i + j);
    *p = 0;
    return;
  }
  *p++ = shown[0];
  *p++ = '.';
  for (int i = 1; i < kShownDigits; ++i) *p++ = shown[i];
  const int shown_exponent = rounded_exponent - 1;
  const int magnitude = shown_exponent < 0 ? -shown_exponent : shown_exponent;
  if (magnitude > 99) std::abort();  // no single has one
  *p++ = 'E';
  *p++ = shown_exponent < 0 ? '-' : '+';
  *p++ = static_cast<char>('0' + magnitude / 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  *p = 0;
}

struct Mismatch {
  std::uint32_t bits;
  char got[32];
  char expected[32];
};

struct Sweep {
  const Powers* powers;
  std::uint64_t stride;
  std::uint64_t count;  // patterns 0, stride, 2 * stride, ... below 2^32
  std::atomic<std::uint64_t> next_block{0};
  std::atomic<std::uint64_t> checked{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  Mismatch first{};
};

void work(Sweep& s) {
  char expected[32];
  while (!s.failed.load(std::memory_order_relaxed)) {
    const std::uint64_t begin = s.next_block.fetch_add(kBlock);
    if (begin >= s.count) return;
    const std::uint64_t end = begin + kBlock < s.count ? begin + kBlock : s.count;
    for (std::uint64_t i = begin; i < end; ++i) {
      const auto bits = static_cast<std::uint32_t>(i * s.stride);
      reference_text(*s.powers, bits, expected);
      // The 15 columns as a record gets them: the text right-justified,
      // then a blank.
      char field[rtsup::detail::kRealItemStore];
      const std::size_t n = rtsup::detail::format_real_item(std::bit_cast<float>(bits), field);
      const std::size_t en = std::strlen(expected);
      const auto columns = static_cast<std::size_t>(rtsup::detail::kRealItemColumns);
      bool field_ok = n == en && en <= columns && field[columns] == ' ' &&
                      std::memcmp(field + columns - en, expected, en) == 0;
      for (std::size_t k = 0; field_ok && k < columns - en; ++k) field_ok = field[k] == ' ';
      if (!field_ok) {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.failed.load() || bits < s.first.bits) {
          s.first.bits = bits;
          std::memcpy(s.first.got, field, columns + 1);
          s.first.got[columns + 1] = 0;
          std::memcpy(s.first.expected, expected, sizeof expected);
        }
        s.failed.store(true);
        return;
      }
    }
    s.checked.fetch_add(end - begin, std::memory_order_relaxed);
  }
}

bool parse_count(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != 0 || v == 0) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t stride = 1;
  std::uint64_t threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--stride") == 0 && has_value && parse_count(argv[i + 1], stride)) {
      ++i;
    } else if (std::strcmp(argv[i], "--threads") == 0 && has_value &&
               parse_count(argv[i + 1], threads)) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--stride N] [--threads N]\n", argv[0]);
      return 2;
    }
  }

  static Powers powers;
  make_powers(powers);
  Sweep s;
  s.powers = &powers;
  s.stride = stride;
  s.count = (kPatterns + stride - 1) / stride;

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (std::uint64_t t = 0; t < threads; ++t) pool.emplace_back(work, std::ref(s));
  for (std::thread& t : pool) t.join();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

  if (s.failed.load()) {
    std::printf("mismatch at 0x%08X: got \"%s\", expected \"%s\"\n",
                static_cast<unsigned>(s.first.bits), s.first.got, s.first.expected);
    return 1;
  }
  std::printf("%llu patterns (stride %llu, %llu threads): no mismatch, %.1f s\n",
              static_cast<unsigned long long>(s.checked.load()),
              static_cast<unsigned long long>(stride), static_cast<unsigned long long>(threads),
              seconds.count());
  return 0;
}
