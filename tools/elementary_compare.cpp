// The elementary functions of the software type against the hardware path,
// on x86-64 in a build with RTSUP_SOFT_EXTENDED: the layer's exp, sin, cos,
// tan, log10 and pow (the software frame and kernels) beside what the x87
// path computes for the same arguments (the C runtime's long double
// functions, and for NO87 the same reduction and half-angle formulas in
// x87 arithmetic). Only arguments that return a value are compared; the
// errors and the bounds are the same code in both builds and are checked
// by the unit tests of each.
//
//   elementary_compare [--count N] [--seed S]
//
// N random arguments (default 10^5; 1e7 style accepted) for each function
// and argument class, after the edge cases of each function. Prints, per
// function, the arguments compared, how many results differ and the largest
// difference in units of the last extended place; exits with status 1 when
// any difference exceeds one unit.
#if __has_include(<quadmath.h>)
#include <quadmath.h>
#else
extern "C" {  // the quad library's functions, where GCC's header is not seen
__float128 expq(__float128);
__float128 sinq(__float128);
__float128 cosq(__float128);
__float128 tanq(__float128);
__float128 log10q(__float128);
__float128 powq(__float128, __float128);
}
#endif

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arith.h"
#include "process.h"
#include "rtsup/rtsup.h"
#include "rtsup/uint128.h"

static_assert(RTSUP_SOFT_EXTENDED && LDBL_MANT_DIG == 64,
              "compares the software type with the x87: a soft build on x86-64");

namespace {

using rtsup::extended;
using rtsup::SoftExtended;

// The place of a finite value among all extended values of its sign:
// consecutive values have consecutive places.
rtsup::wide::U128 place(SoftExtended x) {
  const std::uint64_t e = x.biased_exponent();
  const std::uint64_t s = x.significand();
  // e x 2^63 plus the fraction, which is below 2^63.
  return e == 0 ? rtsup::wide::U128{0, s}
                : rtsup::wide::U128{e >> 1, (e & 1) << 63 | (s & ~SoftExtended::kIntegerBit)};
}

// Units of the last place between two results; equal bits are 0, opposite
// signs or a NaN count as far apart.
std::uint64_t units_apart(SoftExtended a, SoftExtended b) {
  if (same_bits(a, b)) return 0;
  if (a.negative() != b.negative() || a.biased_exponent() == 0x7FFF ||
      b.biased_exponent() == 0x7FFF) {
    return UINT64_MAX;
  }
  const rtsup::wide::U128 pa = place(a), pb = place(b);
  const rtsup::wide::U128 d =
      rtsup::wide::less(pb, pa) ? rtsup::wide::subtract(pa, pb) : rtsup::wide::subtract(pb, pa);
  return d.hi != 0 ? UINT64_MAX : d.lo;
}

// splitmix64
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi), every bit of the significand random.
  long double uniform(long double lo, long double hi) {
    const long double u = static_cast<long double>(next()) * 0x1p-64L;
    return lo + (hi - lo) * u;
  }
  // |x| in [2^lo, 2^hi) with a random sign when `sign`, spread over the binades.
  long double binades(int lo, int hi, bool sign) {
    const int e = lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo));
    const long double m = static_cast<long double>(next() | 1ull << 63) * 0x1p-63L;  // [1, 2)
    const long double v = std::ldexp(m, e);
    return sign && (next() & 1) ? -v : v;
  }
  // A random single in [lo, hi), widened: the programs' own arguments.
  long double single(float lo, float hi) {
    const float u = static_cast<float>(next() >> 40) * 0x1p-24f;
    return static_cast<long double>(lo + (hi - lo) * u);
  }
};

// The x87 path of NO87 sine and cosine: the layer's reduction and formulas.
struct HostSinCos {
  long double s, c;
};
// The tangent of the reduced argument: the C runtime's, or the reference's.
long double reference_tan(long double x) {
  const __float128 q = tanq(static_cast<__float128>(x));
  return static_cast<long double>(rtsup::soft::from_binary128(rtsup::wide::from_host_order(q)));
}
HostSinCos host_reduced_sin_cos(long double x, long double (*tangent)(long double) = tanl) {
  constexpr long double kPi64 = 0xc.90fdaa22168c235p-2L;
  int quadrant;
  const long double r = remquol(x, kPi64 / 2, &quadrant);
  const long double t = tangent(r / 2);
  const long double d = 1 + t * t;
  const long double s = 2 * t / d;
  const long double c = (1 - t) * (1 + t) / d;
  switch (quadrant & 3) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

long double host_pow(long double b, long double e) {
  if (b > 0) return powl(b, e);
  const long double r = powl(-b, e);
  return fmodl(std::fabs(e), 2) != 0 ? -r : r;
}

// The reference: the binary128 function of the same argument (below a unit
// of 2^-112 from the true value), rounded once to 64 bits.
SoftExtended reference(__float128 q) {
  return rtsup::soft::from_binary128(rtsup::wide::from_host_order(q));
}

struct Difference {
  std::uint64_t differing = 0, worst = 0;
  long double worst_a = 0, worst_b = 0;
  void add(SoftExtended x, SoftExtended y, long double a, long double b) {
    const std::uint64_t d = units_apart(x, y);
    if (d) ++differing;
    if (d > worst) {
      worst = d;
      worst_a = a;
      worst_b = b;
    }
  }
};

struct Tally {
  explicit Tally(const char* n) : name(n) {}
  const char* name;
  std::uint64_t compared = 0;
  Difference soft_hard, soft_reference, hard_reference;
  void add(SoftExtended soft, long double hard, const __float128* ref, long double a,
           long double b = 0) {
    ++compared;
    soft_hard.add(soft, SoftExtended(hard), a, b);
    soft_reference.add(soft, reference(*ref), a, b);
    hard_reference.add(SoftExtended(hard), reference(*ref), a, b);
  }
};

enum Fn { kExp, kSin, kCos, kTan, kLog10, kPow, kSinNo87, kCosNo87, kFunctions };

void check(Tally* t, Fn f, long double a, long double b = 0) {
  const SoftExtended x(a), y(b);
  const auto qa = static_cast<__float128>(a), qb = static_cast<__float128>(b);
  __float128 q = 0;
  rtsup::detail::process.no87 = f == kSinNo87 || f == kCosNo87;
  switch (f) {
    case kExp:
      return t[f].add(rtsup::exp(x), expl(a), &(q = expq(qa)), a);
    case kSin:
      return t[f].add(rtsup::sin(x), sinl(a), &(q = sinq(qa)), a);
    case kCos:
      return t[f].add(rtsup::cos(x), cosl(a), &(q = cosq(qa)), a);
    case kTan:
      return t[f].add(rtsup::tan(x), tanl(a), &(q = tanq(qa)), a);
    case kLog10:
      return t[f].add(rtsup::log10(x), log10l(a), &(q = log10q(qa)), a);
    case kPow:
      q = a > 0 ? powq(qa, qb) : fmodl(std::fabs(b), 2) != 0 ? -powq(-qa, qb) : powq(-qa, qb);
      return t[f].add(rtsup::pow(x, y), host_pow(a, b), &q, a, b);
    // The reference of the reduction against pi held to 64 bits: the same
    // formulas in x87 arithmetic over the reference's tangent.
    case kSinNo87:
      q = static_cast<__float128>(host_reduced_sin_cos(a, reference_tan).s);
      return t[f].add(rtsup::sin(x), host_reduced_sin_cos(a).s, &q, a);
    case kCosNo87:
      q = static_cast<__float128>(host_reduced_sin_cos(a, reference_tan).c);
      return t[f].add(rtsup::cos(x), host_reduced_sin_cos(a).c, &q, a);
    case kFunctions:
      break;
  }
}

constexpr long double kPi64 = 0xc.90fdaa22168c235p-2L;

// The edges of each function's rules, and the hard cases of its kernel.
void edges(Tally* t) {
  for (long double a : {11356.5224609375L, 11356.52L, 11356.5L,  11355.0L, -11355.0L, -11355.5L,
                        -11400.0L,         -22000.0L, 88.0L,     88.7L,    89.0L,     -100.0L,
                        -200.0L,           0x1p-70L,  -0x1p-70L, 0x1p-64L, -0x1p-65L, 0x1p-200L,
                        1e-300L,           1.0L,      -1.0L,     0.5L}) {
    check(t, kExp, a);
  }
  // Around multiples of pi/2 (as held to 64 bits and exactly), the bounds.
  for (int n = 1; n < 4000; ++n) {
    const long double m = n * (kPi64 / 2);
    for (long double a : {m, nextafterl(m, 0), nextafterl(m, 1e30L)}) {
      for (Fn f : {kSin, kCos, kSinNo87, kCosNo87}) check(t, f, a), check(t, f, -a);
      if (n % 2 == 0 || a != m) check(t, kTan, a);  // an exact pole stops the program
    }
  }
  for (long double a : {0x1p27L, 0x1p27L + 0.5L, 0x1p31L, 0x1p31L - 1, 1e8L, 1e9L, -1.5e9L,
                        0x1p-30L, -0x1p-33L, 0x1p-300L, 0.78125L, 0.785L, 0.7853981633974483L}) {
    for (Fn f : {kSin, kCos, kTan, kSinNo87, kCosNo87}) check(t, f, a), check(t, f, -a);
  }
  for (long double a : {1.0L, 10.0L, 1000.0L, 0.1L, 1e-30L, 3e38L, 0x1p-16382L, 1e4000L,
                        nextafterl(1.0L, 0), nextafterl(1.0L, 2), 7.0L}) {
    check(t, kLog10, a);
  }
  for (long double b : {2.0L, 1.5L, 10.0L, 0.9L, -0.9L, -0.5L, -2.0L, 0.5L}) {
    for (long double e : {5.0L, 4.0L, -3.0L, 0.5L, 1000.0L, 999.0L, 2.5L, 16000.0L, -16000.0L}) {
      if (b < 0 && e != std::trunc(e)) continue;
      if (std::fabs(e * std::log2(std::fabs(b))) > 16000) continue;  // an overflow stops
      check(t, kPow, b, e);
    }
  }
}

void random(Tally* t, Rng& rng, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    // The programs' arguments: singles of the grids, and extended values.
    check(t, kExp, rng.single(-90.0f, 90.0f));
    check(t, kExp, rng.uniform(-11350.0L, 11356.0L));
    check(t, kExp, rng.binades(-80, 4, true));
    for (Fn f : {kSin, kCos, kTan, kSinNo87, kCosNo87}) {
      check(t, f, rng.single(-100.0f, 100.0f));
      check(t, f, rng.binades(-40, 31, true));
    }
    check(t, kLog10, rng.binades(-16000, 16000, false));
    check(t, kLog10, rng.uniform(0.5L, 2.0L));
    check(t, kLog10, rng.single(0.0f, 100.0f) + 0x1p-20L);
    // tabfun1's fifth power of a sine, and other powers.
    const long double s = sinl(rng.single(-11.0f, 11.0f));
    if (s != 0) check(t, kPow, s, 5.0L);
    check(t, kPow, rng.uniform(0.1L, 10.0L), rng.uniform(-50.0L, 50.0L));
    check(t, kPow, -rng.uniform(0.1L, 10.0L), static_cast<long double>(rng.next() % 200) - 100);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t count = 100000;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--count") && i + 1 < argc) {
      count = static_cast<std::uint64_t>(std::strtod(argv[++i], nullptr));
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--count N] [--seed S]\n", argv[0]);
      return 2;
    }
  }
  rtsup::detail::set_program_environment();
  Tally t[kFunctions] = {Tally("exp"),   Tally("sin"), Tally("cos"),      Tally("tan"),
                         Tally("log10"), Tally("pow"), Tally("sin NO87"), Tally("cos NO87")};
  edges(t);
  Rng rng{seed};
  random(t, rng, count);
  // Differences in units of the last extended place: how many results
  // differ and the largest difference, with its arguments.
  bool ok = true;
  const auto show = [](const Difference& d) {
    std::printf(" %9llu %3llu", static_cast<unsigned long long>(d.differing),
                static_cast<unsigned long long>(d.worst));
  };
  std::printf("%-9s %10s %13s %13s %13s\n", "", "", "soft-x87", "soft-ref", "x87-ref");
  std::printf("%-9s %10s %13s %13s %13s\n", "function", "compared", "diff worst", "diff worst",
              "diff worst");
  for (const Tally& f : t) {
    std::printf("%-9s %10llu", f.name, static_cast<unsigned long long>(f.compared));
    show(f.soft_hard);
    show(f.soft_reference);
    show(f.hard_reference);
    std::printf("\n");
    // The software path is held to its reference; beside the x87 path only
    // differences that the x87 path's own error does not account for count.
    if (f.soft_reference.worst > 1) ok = false;
    if (f.soft_hard.worst > 1 && f.soft_hard.worst > f.hard_reference.worst + 1) ok = false;
  }
  for (const Tally& f : t) {
    if (f.soft_hard.worst > 1) {
      std::printf("%s: soft-x87 worst at %La %La\n", f.name, f.soft_hard.worst_a,
                  f.soft_hard.worst_b);
    }
    if (f.soft_reference.worst > 0) {
      std::printf("%s: soft-ref worst at %La %La\n", f.name, f.soft_reference.worst_a,
                  f.soft_reference.worst_b);
    }
  }
  return ok ? 0 : 1;
}
