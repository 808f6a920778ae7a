// The fields of real items beside the C library's "%.6E" of the same
// values.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "real_item.h"

namespace {

constexpr std::size_t kValues = 1000000;

std::uint64_t split_mix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// A fixed mix: finite bit patterns uniform over every binary exponent (so all
// magnitudes), denormals, exact integers of up to 24 bits and short decimals,
// each kind with both signs.
const std::vector<float>& values() {
  static const std::vector<float> v = [] {
    std::vector<float> out;
    out.reserve(kValues);
    std::uint64_t state = 20250101;
    while (out.size() < kValues) {
      const std::uint64_t r = split_mix(state);
      const auto sign = static_cast<std::uint32_t>(r >> 63) << 31;
      const auto fraction = static_cast<std::uint32_t>(r) & 0x7FFFFFu;
      std::uint32_t bits = 0;
      switch ((r >> 32) % 8) {
        case 0:  // a denormal
          bits = sign | fraction;
          break;
        case 1:
        case 2: {  // an exact integer below 2^24
          const auto n = static_cast<std::uint32_t>(r >> 40) & 0xFFFFFFu;
          bits = std::bit_cast<std::uint32_t>(static_cast<float>(n)) | sign;
          break;
        }
        default: {  // any binary exponent of a finite normal value
          const auto exponent = static_cast<std::uint32_t>((r >> 40) % 254) + 1;
          bits = sign | exponent << 23 | fraction;
          break;
        }
      }
      out.push_back(std::bit_cast<float>(bits));
    }
    return out;
  }();
  return v;
}

// The values as the 15-column fields that free-form output stores straight
// into its records.
void BM_format_real_item(benchmark::State& state) {
  const std::vector<float>& v = values();
  char field[rtsup::detail::kRealItemStore];
  for (auto _ : state) {
    for (float x : v) {
      benchmark::DoNotOptimize(rtsup::detail::format_real_item(x, field));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}
BENCHMARK(BM_format_real_item)->Unit(benchmark::kMillisecond);

void BM_snprintf_E6(benchmark::State& state) {
  const std::vector<float>& v = values();
  char text[32];
  for (auto _ : state) {
    for (float x : v) {
      benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.6E", static_cast<double>(x)));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}
BENCHMARK(BM_snprintf_E6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
