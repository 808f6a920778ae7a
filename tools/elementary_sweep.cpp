// Every single-precision argument of each elementary function's working
// range against MPFR, in parallel: the largest error in units of the last
// extended place, and the argument that has it.
//
//   elementary_sweep [--function NAME]... [--stride S] [--threads N]
//
// NAME is exp, sin, cos, tan, log10 or pow (the fifth power, as tabfun1
// takes it); all six by default. S (default 1: every single) samples every
// S-th bit pattern. Exits with status 1 when an error exceeds 0.9 units or
// a symmetry fails.
//
// Two things keep it to minutes on a whole machine. sin, tan and the fifth
// power are odd and cos even by construction (the reduction, the tables and
// the rounding are symmetric), so each negative argument is checked against
// its positive one bit for bit and only the positive ones against MPFR. And
// log10 x = log10 m + e log10 2 for a normal single's significand m: log10 m
// is computed once for each of the 2^23 significands and kept as three
// doubles (about 128 bits), so each argument costs a few additions.
#include <mpfr.h>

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
      {Function::sin, {{false, trig}}},
      {Function::cos, {{false, trig}}},
      {Function::tan, {{false, trig}}},
      {Function::log10, {{false, largest}}},
      {Function::pow, {{false, largest}}},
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
  std::uint64_t asymmetric = 0;  // negative arguments whose result is not the mirror
};

bool symmetric(Function f) {
  return f != Function::exp && f != Function::log10;
}

// The result at -x from the one at x: -f(x) for the odd functions, f(x)
// for the even one (cos).
bool mirrored(Function f, extended at_x, extended at_minus_x) {
  const rtsup::kernels::Bits a = bits_of(at_x), b = bits_of(at_minus_x);
  const std::uint16_t flip = f == Function::cos ? 0 : rtsup::kernels::kSignBit;
  return a.significand == b.significand && (a.sign_exponent ^ flip) == b.sign_exponent;
}

// log10 of every significand 1 + k 2^-23 of a normal single, as three
// doubles whose sum holds it to the references' precision.
class Log10Table {
 public:
  static constexpr int kSignificands = 1 << 23;

  void fill(unsigned threads) {
    parts_.resize(3 * static_cast<std::size_t>(kSignificands));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([this, t, threads] {
        mpfr_t m, v;
        mpfr_inits2(rtsup::test::kReferencePrecision, m, v, static_cast<mpfr_ptr>(nullptr));
        for (int k = static_cast<int>(t); k < kSignificands; k += static_cast<int>(threads)) {
          mpfr_set_ui(m, static_cast<unsigned long>(k + kSignificands), MPFR_RNDN);
          mpfr_mul_2si(m, m, -23, MPFR_RNDN);
          mpfr_log10(v, m, MPFR_RNDN);
          double* p = &parts_[3 * static_cast<std::size_t>(k)];
          for (int i = 0; i < 3; ++i) {
            p[i] = mpfr_get_d(v, MPFR_RNDN);
            mpfr_sub_d(v, v, p[i], MPFR_RNDN);
          }
        }
        mpfr_clears(m, v, static_cast<mpfr_ptr>(nullptr));
      });
    }
    for (std::thread& th : pool) th.join();
  }

  // The error of `got` as log10 of the normal positive single x.
  double error(float x, extended got) const {
    thread_local struct Scratch {
      mpfr_t v, ln10;
      Scratch() {
        mpfr_inits2(rtsup::test::kReferencePrecision, v, ln10, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_ui(ln10, 10, MPFR_RNDN);
        mpfr_log(ln10, ln10, MPFR_RNDN);
      }
      ~Scratch() { mpfr_clears(v, ln10, static_cast<mpfr_ptr>(nullptr)); }
    } s;
    const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
    const long e = static_cast<long>(b >> 23) - 127;
    const double* p = &parts_[3 * static_cast<std::size_t>(b & 0x7FFFFF)];
    mpfr_const_log2(s.v, MPFR_RNDN);  // e log10 2 = e ln 2 / ln 10
    mpfr_mul_si(s.v, s.v, e, MPFR_RNDN);
    mpfr_div(s.v, s.v, s.ln10, MPFR_RNDN);
    for (int i = 0; i < 3; ++i) mpfr_add_d(s.v, s.v, p[i], MPFR_RNDN);
    return rtsup::test::units_apart(s.v, bits_of(got));
  }

 private:
  std::vector<double> parts_;
};

Log10Table log10_table;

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
          const bool normal_single = (bits >> 23) != 0;
          const double e = s.f == Function::log10 && normal_single
                               ? log10_table.error(x, got)
                               : rtsup::test::units_apart(s.f, bits_of(extended(x)), bits_of(got),
                                                          bits_of(five));
          ++mine.count;
          if (symmetric(s.f)) {
            if (!mirrored(s.f, got, call(s.f, -extended(x)))) ++mine.asymmetric;
            ++mine.count;
          }
          if (e > mine.error) {
            mine.error = e;
            mine.x = x;
          }
        }
      }
      const std::lock_guard<std::mutex> lock(m);
      worst.count += mine.count;
      worst.asymmetric += mine.asymmetric;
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
  if (wanted.empty() || std::find(wanted.begin(), wanted.end(), "log10") != wanted.end()) {
    const auto start = std::chrono::steady_clock::now();
    log10_table.fill(threads);
    std::printf("log10 of the 2^23 significands: %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  for (const Sweep& s : all_sweeps()) {
    const std::string name = rtsup::test::name_of(s.f);
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    const auto start = std::chrono::steady_clock::now();
    const Worst w = run(s, stride, threads);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-6s %12llu arguments  max %.4f units at %a (%.9g)  %llu not symmetric  %.0f s\n",
                name.c_str(), static_cast<unsigned long long>(w.count), w.error,
                static_cast<double>(w.x), static_cast<double>(w.x),
                static_cast<unsigned long long>(w.asymmetric), seconds);
    std::fflush(stdout);
    if (w.error > kBound || w.asymmetric != 0) status = 1;
  }
  return status;
}
