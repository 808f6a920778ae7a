// Every single-precision argument of each elementary function's working
// range against MPFR, in parallel: the largest error in units of the last
// extended place, and the argument that has it.
//
//   elementary_sweep [--function NAME]... [--stride S] [--threads N]
//
// NAME is exp, sin, cos, tan, log10 or pow (the fifth power, as tabfun1
// takes it); all six by default. S (default 1: every single) samples every
// S-th bit pattern. Exits with status 1 when an error exceeds 0.9 units.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arith.h"
#include "elementary_reference.h"
#include "extended_ops.h"
#include "rtsup/rtsup.h"

namespace {

using rtsup::extended;
using rtsup::test::Function;

constexpr double kBound = 0.9;
constexpr std::uint32_t kSignBit = 0x80000000u;

// The bit patterns of one sign's singles from the smallest denormal to
// `last` (its magnitude's pattern).
struct Range {
  bool negative;
  std::uint32_t last;
};

struct Sweep {
  Function f;
  std::vector<Range> ranges;
};

std::uint32_t magnitude_bits(float v) {
  return std::bit_cast<std::uint32_t>(v) & ~kSignBit;
}

// Each function's working range among the singles: exp up to its largest
// finite result and down to where every result is 0; sin, cos and tan up to
// 2^31 in magnitude; log10 and the fifth power every finite single.
std::vector<Sweep> all_sweeps() {
  const std::uint32_t largest = magnitude_bits(3.40282347e38f);
  const std::uint32_t trig = magnitude_bits(0x1p31f);
  return {
      {Function::exp,
       {{false, magnitude_bits(11356.5224609375f)}, {true, magnitude_bits(11400.0f)}}},
      {Function::sin, {{false, trig}, {true, trig}}},
      {Function::cos, {{false, trig}, {true, trig}}},
      {Function::tan, {{false, trig}, {true, trig}}},
      {Function::log10, {{false, largest}}},
      {Function::pow, {{false, largest}, {true, largest}}},
  };
}

extended call(Function f, extended x) {
  switch (f) {
    case Function::exp:
      return rtsup::exp(x);
    case Function::sin:
      return rtsup::sin(x);
    case Function::cos:
      return rtsup::cos(x);
    case Function::tan:
      return rtsup::tan(x);
    case Function::log10:
      return rtsup::log10(x);
    case Function::pow:
      return rtsup::pow(x, 5.0L);
  }
  return 0;
}

rtsup::kernels::Bits bits_of(extended x) {
  return {rtsup::kernels::sign_exponent_of(x), rtsup::kernels::significand_of(x)};
}

struct Worst {
  double error = 0;
  float x = 0;
  std::uint64_t count = 0;
};

Worst run(const Sweep& s, std::uint32_t stride, unsigned threads) {
  constexpr std::uint64_t kChunk = 1 << 16;
  std::atomic<std::uint64_t> next{0};
  std::uint64_t total = 0;
  for (const Range& r : s.ranges) total += r.last;  // patterns 1..last of each range
  Worst worst;
  std::mutex m;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      rtsup::detail::set_program_environment();
      const extended five = 5.0L;
      Worst mine;
      for (;;) {
        const std::uint64_t begin = next.fetch_add(kChunk * stride);
        if (begin >= total) break;
        const std::uint64_t end = std::min(total, begin + kChunk * stride);
        for (std::uint64_t i = begin; i < end; i += stride) {
          // The i-th pattern over the ranges, in order.
          std::uint64_t k = i;
          const Range* r = s.ranges.data();
          while (k >= r->last) k -= (r++)->last;
          const std::uint32_t bits =
              static_cast<std::uint32_t>(k + 1) | (r->negative ? kSignBit : 0);
          const float x = std::bit_cast<float>(bits);
          const extended got = call(s.f, extended(x));
          const double e =
              rtsup::test::units_apart(s.f, bits_of(extended(x)), bits_of(got), bits_of(five));
          ++mine.count;
          if (e > mine.error) {
            mine.error = e;
            mine.x = x;
          }
        }
      }
      const std::lock_guard<std::mutex> lock(m);
      worst.count += mine.count;
      if (mine.error > worst.error) {
        worst.error = mine.error;
        worst.x = mine.x;
      }
    });
  }
  for (std::thread& t : pool) t.join();
  return worst;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: elementary_sweep [--function exp|sin|cos|tan|log10|pow]... [--stride S] "
               "[--threads N]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t stride = 1;
  unsigned threads = std::thread::hardware_concurrency();
  std::vector<std::string> wanted;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) usage();
    if (a == "--function") {
      wanted.emplace_back(argv[++i]);
    } else if (a == "--stride") {
      stride = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--threads") {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      usage();
    }
  }
  if (stride == 0 || threads == 0) usage();
  int status = 0;
  for (const Sweep& s : all_sweeps()) {
    const std::string name = rtsup::test::name_of(s.f);
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    const auto start = std::chrono::steady_clock::now();
    const Worst w = run(s, stride, threads);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-6s %12llu arguments  max %.4f units at %a (%.9g)  %.0f s\n", name.c_str(),
                static_cast<unsigned long long>(w.count), w.error, static_cast<double>(w.x),
                static_cast<double>(w.x), seconds);
    std::fflush(stdout);
    if (w.error > kBound) status = 1;
  }
  return status;
}
