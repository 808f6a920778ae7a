// Checks the software extended type against the x87 over random operand
// pairs, bit for bit and flag for flag.
//
//   soft_extended_sweep [--count N] [--threads N] [--seed S]
//
// N pairs (default 10^8; 1e9 style accepted) drawn by the generators of
// soft_extended_cases.h: uniform bits, the whole range, near-equal magnitudes,
// products and quotients near overflow and underflow, denormals, the single
// range, exact halves, special operands. Each pair goes through + - * /,
// both comparisons, the store of its first operand to single and the load of
// a single from the low half of its second, on both sides: a pair counts
// once for those eight operations. Pairs come in chunks, each with its own
// seed made from S and the chunk number, so a mismatch is reproduced by the
// seed and chunk it prints. The sweep stops at the first mismatch and exits
// with status 1.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "x87_check.h"

namespace {

constexpr std::uint64_t kChunk = 1 << 16;  // pairs a thread takes at a time

struct Sweep {
  std::uint64_t count;
  std::uint64_t seed;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> checked{0};
  std::atomic<bool> failed{false};
  std::mutex report;
};

std::uint64_t chunk_seed(std::uint64_t seed, std::uint64_t chunk) {
  return seed ^ (chunk * 0x9E3779B97F4A7C15);
}

void run(Sweep& s) {
  while (!s.failed.load(std::memory_order_relaxed)) {
    const std::uint64_t first = s.next.fetch_add(kChunk);
    if (first >= s.count) return;
    const std::uint64_t last = first + kChunk < s.count ? first + kChunk : s.count;
    const std::uint64_t chunk = first / kChunk;
    soft_cases::Rng rng(chunk_seed(s.seed, chunk));
    for (std::uint64_t i = first; i < last; ++i) {
      const soft_cases::Pair p = soft_cases::next_pair(rng);
      x87check::Report r;
      if (!x87check::check_pair(p.a, p.b, r)) {
        const std::lock_guard<std::mutex> lock(s.report);
        if (!s.failed.exchange(true)) {
          std::printf("mismatch: seed %llu, chunk %llu, pair %llu: %s\n",
                      static_cast<unsigned long long>(s.seed),
                      static_cast<unsigned long long>(chunk),
                      static_cast<unsigned long long>(i - first), r.text);
        }
        return;
      }
    }
    s.checked.fetch_add(last - first);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t count = 100'000'000;
  std::uint64_t seed = 1;
  unsigned threads = std::thread::hardware_concurrency();
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--count") && i + 1 < argc) {
      count = static_cast<std::uint64_t>(std::strtod(argv[++i], nullptr));
    } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--count N] [--threads N] [--seed S]\n", argv[0]);
      return 2;
    }
  }
  if (threads == 0) threads = 1;

  Sweep s;
  s.count = count;
  s.seed = seed;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(run, std::ref(s));
  for (std::thread& t : pool) t.join();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (s.failed) return 1;
  std::printf("%llu operand pairs (seed %llu), 8 operations each, all equal; %u threads, %.1f s\n",
              static_cast<unsigned long long>(s.checked.load()),
              static_cast<unsigned long long>(seed), threads, took.count());
  return 0;
}
