// Checks the real fields of the edit lists against a slow exact reference for
// float bit patterns: every one with --full, else every stride-th one.
//
//   real_field_sweep [--full | --stride N] [--threads N]
//
// The reference expands each value exactly as a big decimal integer, rounds
// it half away from zero at the last decimal but to no more than seven
// significant digits, and lays the field out from that integer. It shares no
// code with the support layer. The sweep stops at the first mismatch and
// exits with status 1.
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

#include "edit_output.h"

namespace {

struct Field {
  int width;
  int decimals;
};
// The real fields of matrix4's lists.
constexpr Field kFields[] = {{10, 3}, {8, 2}, {10, 5}};
constexpr int kMaxWidth = 10;
constexpr int kSignificant = 7;
constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
constexpr std::uint64_t kChunk = 1 << 16;  // patterns a thread takes at a time

// A non-negative integer in base 10^9, least significant limb first.
struct Big {
  static constexpr std::uint32_t kBase = 1000000000;
  std::uint32_t limb[16];
  int n;

  explicit Big(std::uint32_t v) : limb{}, n(1) {
    limb[0] = v % kBase;
    if (v >= kBase) limb[n++] = v / kBase;
  }
  void multiply(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t x = std::uint64_t{limb[i]} * f + carry;
      limb[i] = static_cast<std::uint32_t>(x % kBase);
      carry = x / kBase;
    }
    while (carry) {
      limb[n++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }
  // Decimal digits without leading zeros ("0" for zero); returns their count.
  int digits(char* out) const {
    char* p = out;
    put_limb(limb[n - 1], false, p);
    for (int i = n - 2; i >= 0; --i) put_limb(limb[i], true, p);
    return static_cast<int>(p - out);
  }

 private:
  static void put_limb(std::uint32_t v, bool padded, char*& p) {
    char d[9];
    int k = 0;
    do {
      d[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (padded)
      while (k < 9) d[k++] = '0';
    while (k) *p++ = d[--k];
  }
};

// |v| = digits x 10^-scale exactly, for a finite v.
struct Exact {
  char digits[128];
  int length;
  int scale;
};

Exact expand(std::uint32_t bits) {
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  // |v| = m x 2^e
  const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000;
  const int e = (biased == 0 ? 1 : biased) - 127 - 23;
  Big b(m);
  Exact x{};
  // Powers in steps that keep a limb times the factor within 64 bits.
  constexpr int kTwoStep = 29, kFiveStep = 13;
  constexpr std::uint32_t kTwoToStep = 1u << kTwoStep, kFiveToStep = 1220703125;  // 5^13
  if (e >= 0) {
    int k = e;
    for (; k >= kTwoStep; k -= kTwoStep) b.multiply(kTwoToStep);
    b.multiply(1u << k);
  } else {
    // m / 2^k = m x 5^k / 10^k
    int k = -e;
    for (; k >= kFiveStep; k -= kFiveStep) b.multiply(kFiveToStep);
    for (; k > 0; --k) b.multiply(5);
    x.scale = -e;
  }
  x.length = b.digits(x.digits);
  return x;
}

// The reference field of `w` columns with `d` decimals for the bit pattern,
// whose exact expansion is `x` when it is finite.
void reference_field(std::uint32_t bits, const Exact& x, int w, int d, char* out) {
  const float v = std::bit_cast<float>(bits);
  if (v != v || v == std::numeric_limits<float>::infinity() ||
      v == -std::numeric_limits<float>::infinity()) {
    const char* s = v == v ? "1#INF" : bits == 0xFFC00000u ? "1#IND" : "1#NAN";
    for (int i = 0; i < w; ++i) out[i] = i < 5 ? s[i] : '.';
    return;
  }
  // R = |v| x 10^d rounded, as digits: the value in units of the last decimal.
  char r[160];
  int rn = 0;
  if (!(x.length == 1 && x.digits[0] == '0')) {
    const int to_decimals = x.scale - d;           // digits to drop to reach d decimals
    const int to_seven = x.length - kSignificant;  // digits to drop to keep seven
    const int drop = to_decimals > to_seven ? to_decimals : to_seven;
    if (drop <= 0) {
      std::memcpy(r, x.digits, static_cast<std::size_t>(x.length));
      rn = x.length;
      for (int k = 0; k < -to_decimals; ++k) r[rn++] = '0';
    } else if (drop <= x.length) {
      const int kept = x.length - drop;
      std::memcpy(r, x.digits, static_cast<std::size_t>(kept));
      rn = kept;
      if (x.digits[kept] >= '5') {
        int i = rn - 1;
        while (i >= 0 && r[i] == '9') r[i--] = '0';
        if (i >= 0) {
          ++r[i];
        } else {
          std::memmove(r + 1, r, static_cast<std::size_t>(rn));
          r[0] = '1';
          ++rn;
        }
      }
      for (int k = 0; k < drop - to_decimals; ++k) r[rn++] = '0';
    }
    // drop > length: even the first digit is below half a unit, R = 0.
  }
  int lead = 0;
  while (lead < rn && r[lead] == '0') ++lead;
  const bool zero = lead == rn;
  char t[200];
  int tn = 0;
  if (!zero && (bits >> 31)) t[tn++] = '-';
  const int significant = rn - lead;
  if (significant > d) {
    for (int i = lead; i < rn - d; ++i) t[tn++] = r[i];
  } else if (d == 0) {
    t[tn++] = '0';
  }
  t[tn++] = '.';
  for (int k = significant; k < d; ++k) t[tn++] = '0';
  for (int i = significant > d ? rn - d : lead; i < rn; ++i) t[tn++] = r[i];
  if (tn > w) {
    std::memset(out, '*', static_cast<std::size_t>(w));
  } else {
    std::memset(out, ' ', static_cast<std::size_t>(w - tn));
    std::memcpy(out + (w - tn), t, static_cast<std::size_t>(tn));
  }
}

struct Sweep {
  std::uint64_t stride;
  std::uint64_t count;  // patterns to check: index i is pattern i x stride
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> checked{0};
  std::atomic<bool> failed{false};
};

void run(Sweep& s) {
  char expected[kMaxWidth], got[kMaxWidth];
  while (!s.failed.load(std::memory_order_relaxed)) {
    const std::uint64_t first = s.next.fetch_add(kChunk);
    if (first >= s.count) return;
    const std::uint64_t last = first + kChunk < s.count ? first + kChunk : s.count;
    for (std::uint64_t i = first; i < last; ++i) {
      const auto bits = static_cast<std::uint32_t>(i * s.stride);
      const float v = std::bit_cast<float>(bits);
      const Exact x = ((bits >> 23) & 0xFF) == 0xFF ? Exact{} : expand(bits);
      for (const Field& f : kFields) {
        rtsup::detail::format_real_field(v, f.width, f.decimals, got);
        reference_field(bits, x, f.width, f.decimals, expected);
        if (std::memcmp(got, expected, static_cast<std::size_t>(f.width)) != 0) {
          if (!s.failed.exchange(true)) {
            std::printf(
                "mismatch: bits %08X (%.9g), width %d, %d decimals: got \"%.*s\", "
                "expected \"%.*s\"\n",
                bits, static_cast<double>(v), f.width, f.decimals, f.width, got, f.width, expected);
          }
          return;
        }
      }
    }
    s.checked.fetch_add(last - first);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t stride = 4093;
  unsigned threads = std::thread::hardware_concurrency();
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--full")) {
      stride = 1;
    } else if (!std::strcmp(argv[i], "--stride") && i + 1 < argc) {
      stride = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: %s [--full | --stride N] [--threads N]\n", argv[0]);
      return 2;
    }
  }
  if (stride == 0) stride = 1;
  if (threads == 0) threads = 1;

  Sweep s;
  s.stride = stride;
  s.count = (kPatterns + stride - 1) / stride;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(run, std::ref(s));
  for (std::thread& t : pool) t.join();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (s.failed) return 1;
  std::printf("%llu bit patterns (stride %llu), %zu fields each, all equal; %u threads, %.1f s\n",
              static_cast<unsigned long long>(s.checked.load()),
              static_cast<unsigned long long>(stride), std::size(kFields), threads, took.count());
  return 0;
}
