// The text-to-single conversion beside strtof, on the same million texts.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arith.h"
#include "scan_real.h"

namespace {

using rtsup::detail::scan_real;

constexpr std::size_t kTextCount = 1'000'000;
constexpr std::uint64_t kSeed = 0x5EED'0F'5CA'11ull;

// A small deterministic generator, the same on every machine.
struct SplitMix {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The remainder gives 0 to n - 1, so n must be positive: zero would divide by zero, and a
  // negative n would turn into a huge unsigned divisor.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// Texts that both conversions read in full: exponents only with the letter E
// or e, magnitudes well inside the single range.
struct Texts {
  std::vector<char> bytes;  // each text followed by a NUL for strtof
  // Offsets into bytes rather than pointers, since bytes reallocates as it grows. A text takes at
  // most 42 bytes with its NUL, so a million of them stay far below the 32-bit limit.
  std::vector<std::uint32_t> start;
  std::vector<std::uint8_t> length;

  Texts() {
    SplitMix rng{kSeed};
    // The longest text comes from the long digit string: a sign, 10 digits, the point and 29
    // digits make 41 characters, which also fits the 8-bit length.
    char t[64];
    for (std::size_t i = 0; i < kTextCount; ++i) {
      int n = 0;
      // Appends at n. Every draw advances the one generator, so adding or reordering a draw
      // changes all the texts after it.
      auto digits = [&](int count) {
        for (int k = 0; k < count; ++k) t[n++] = static_cast<char>('0' + rng.below(10));
      };
      if (rng.below(4) == 0) t[n++] = '-';
      switch (rng.below(5)) {
        case 0:  // integer
          t[n++] = static_cast<char>('1' + rng.below(9));
          digits(rng.below(9));
          break;
        case 1:  // decimal
          digits(1 + rng.below(4));
          t[n++] = '.';
          digits(1 + rng.below(6));
          break;
        case 2:  // exponent
          t[n++] = static_cast<char>('1' + rng.below(9));
          t[n++] = '.';
          digits(rng.below(8));
          t[n++] = rng.below(2) ? 'E' : 'e';
          // The exponent is signed and runs from -30 to +30, so values stay between 1.E-30 and
          // about 1E+31. The NUL that snprintf adds is not counted in n.
          n += std::snprintf(t + n, sizeof t - static_cast<std::size_t>(n), "%+d",
                             rng.below(61) - 30);
          break;
        case 3:  // long digit string
          digits(1 + rng.below(10));
          t[n++] = '.';
          digits(10 + rng.below(20));
          break;
        default:  // small value
          t[n++] = '0';
          t[n++] = '.';
          // Up to five zeros and then a nonzero digit, so the smallest magnitude is 0.000001.
          for (int z = rng.below(6); z > 0; --z) t[n++] = '0';
          t[n++] = static_cast<char>('1' + rng.below(9));
          digits(rng.below(6));
          break;
      }
      start.push_back(static_cast<std::uint32_t>(bytes.size()));
      length.push_back(static_cast<std::uint8_t>(n));
      bytes.insert(bytes.end(), t, t + n);
      bytes.push_back('\0');
    }
  }
};

const Texts& texts() {
  // Built on the first call, which both benchmarks make ahead of their timed loops.
  static const Texts t;
  return t;
}

void BM_scan_real(benchmark::State& state) {
  const Texts& t = texts();
  rtsup::detail::set_program_environment();  // the programs' environment
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kTextCount; ++i) {
      const auto r = scan_real(t.bytes.data() + t.start[i], t.length[i]);
      // Summing the bits and the failures keeps each conversion's result in use; unsigned
      // wraparound is harmless here.
      sum += std::bit_cast<std::uint32_t>(r.value) + (r.ok ? 0u : 1u);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTextCount));
}

void BM_strtof(benchmark::State& state) {
  const Texts& t = texts();
  rtsup::detail::set_program_environment();  // the programs' environment
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kTextCount; ++i) {
      char* end = nullptr;
      const char* s = t.bytes.data() + t.start[i];
      const float v = std::strtof(s, &end);
      // A text counts as read in full only if strtof stopped at its NUL, the counterpart of r.ok.
      sum += std::bit_cast<std::uint32_t>(v) + (end == s + t.length[i] ? 0u : 1u);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTextCount));
}

BENCHMARK(BM_scan_real)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strtof)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
