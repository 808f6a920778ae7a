// Round trip of singles through their nine-digit text: every finite single
// (or, by default, a sample of them) is written with "%.9g" and read back with
// scan_real, which must give the same bits. Nine digits identify a single, and
// the rounding through double cannot move such a text to another single.
//
// Two texts are defined to read otherwise: "-0" is +0.0, and the text of the
// largest single, 3.40282347e+38, lies beyond the bound of the single range
// (F6104). A failure is accepted only where strtod, as the exact reference,
// puts the text beyond that bound.
//
//   scan_real_roundtrip           a sample, every 4099th bit pattern and the edges
//   scan_real_roundtrip --all     all 2^32 bit patterns, on every core
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "arith.h"
#include "scan_real.h"

namespace {

using rtsup::detail::IoError;

constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
constexpr std::uint32_t kSampleStride = 4099;  // odd: the sampled patterns are distinct
constexpr std::uint64_t kBlock = std::uint64_t{1} << 16;
constexpr double kSingleBound = 0x1.fffffe0000001p+127;
constexpr std::uint32_t kMinusZero = 0x80000000u;
constexpr std::uint32_t kPositiveZero = 0;

// Patterns worth checking even in a sample.
constexpr std::uint32_t kEdges[] = {
    0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007FFFFF, 0x00800000, 0x3F800000,
    0x3F800001, 0x3DCCCCCD, 0x4B7FFFFF, 0x4B800000, 0x7F7FFFFE, 0x7F7FFFFF, 0xFF7FFFFF,
};

struct Counts {
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> beyond_bound{0};
  std::atomic<bool> mismatch{false};
};

std::mutex report_lock;

// Checks one pattern; false on a mismatch, which is reported.
bool check(std::uint32_t pattern, Counts& counts, std::uint64_t& checked) {
  // Judged by the bits: on i686 a float passes through the x87, where loading
  // a signalling NaN raises invalid, which the programs' environment unmasks.
  constexpr std::uint32_t kExponentAllOnes = 0x7F800000u;
  if ((pattern & kExponentAllOnes) == kExponentAllOnes) return true;
  const float f = std::bit_cast<float>(pattern);
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
  const auto r = rtsup::detail::scan_real(text, static_cast<std::size_t>(n));
  ++checked;
  const std::uint32_t expected = pattern == kMinusZero ? kPositiveZero : pattern;
  if (r.ok && std::bit_cast<std::uint32_t>(r.value) == expected) return true;
  if (!r.ok && r.error == IoError::real_out_of_range &&
      std::fabs(std::strtod(text, nullptr)) > kSingleBound) {
    counts.beyond_bound.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  std::lock_guard<std::mutex> hold(report_lock);
  if (r.ok) {
    std::printf("mismatch: %08X -> \"%s\" -> %08X\n", pattern, text,
                std::bit_cast<std::uint32_t>(r.value));
  } else {
    std::printf("mismatch: %08X -> \"%s\" -> F%u\n", pattern, text, static_cast<unsigned>(r.error));
  }
  return false;
}

void worker(std::uint32_t stride, std::uint64_t count, std::atomic<std::uint64_t>& next,
            Counts& counts) {
  // The programs' floating-point environment, in this thread too.
  rtsup::detail::set_program_environment();
  std::uint64_t checked = 0;
  for (;;) {
    const std::uint64_t first = next.fetch_add(kBlock);
    if (first >= count || counts.mismatch.load(std::memory_order_relaxed)) break;
    const std::uint64_t last = first + kBlock < count ? first + kBlock : count;
    for (std::uint64_t i = first; i < last; ++i) {
      const auto pattern = static_cast<std::uint32_t>(i * stride);
      if (!check(pattern, counts, checked)) {
        counts.mismatch.store(true);
        break;
      }
    }
  }
  counts.checked.fetch_add(checked);
}

}  // namespace

int main(int argc, char** argv) {
  bool all = false;
  if (argc == 2 && std::strcmp(argv[1], "--all") == 0) {
    all = true;
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--all]\n", argv[0]);
    return 2;
  }
  const std::uint32_t stride = all ? 1 : kSampleStride;
  const std::uint64_t count = all ? kPatterns : kPatterns / kSampleStride;
  const unsigned threads =
      std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;

  Counts counts;
  const auto start = std::chrono::steady_clock::now();
  if (!all) {
    rtsup::detail::set_program_environment();
    std::uint64_t checked = 0;
    for (std::uint32_t p : kEdges)
      if (!check(p, counts, checked)) counts.mismatch.store(true);
    counts.checked.fetch_add(checked);
  }
  std::atomic<std::uint64_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads && !counts.mismatch.load(); ++t)
    pool.emplace_back(worker, stride, count, std::ref(next), std::ref(counts));
  for (auto& t : pool) t.join();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  std::printf("%s: %llu singles checked on %u threads in %.1f s; %llu beyond the bound; %s\n",
              all ? "all" : "sample", static_cast<unsigned long long>(counts.checked.load()),
              threads, elapsed.count(), static_cast<unsigned long long>(counts.beyond_bound.load()),
              counts.mismatch.load() ? "MISMATCH" : "no mismatch");
  return counts.mismatch.load() ? 1 : 0;
}
