// The elementary functions through their error frame beside their bare
// kernels (the C runtime's functions on the x87, the binary128 kernels with
// the software type), on the same arguments in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "arith.h"
#include "rtsup/rtsup.h"
#if RTSUP_SOFT_EXTENDED
#include "soft_kernels.h"
#endif

namespace {

using rtsup::extended;

// Arguments of the programs' kind: moderate, all on the fast path, none
// trapping under the programs' control word.
constexpr std::size_t kArguments = 64;

struct Arguments {
  extended trig[kArguments];   // within (-20, 20)
  extended exp[kArguments];    // within (-20, 20)
  extended log[kArguments];    // within (0.01, 1000)
  extended base[kArguments];   // within (0.1, 2)
  extended power[kArguments];  // within (-5, 5)
};

Arguments make_arguments() {
  Arguments a{};
  for (std::size_t i = 0; i < kArguments; ++i) {
    const extended t = static_cast<extended>(i) / kArguments;  // [0, 1)
    a.trig[i] = 40 * t - 19.75L;
    a.exp[i] = 40 * t - 19.875L;
    a.log[i] = 0.01L + 1000 * t * t;
    a.base[i] = 0.1L + 1.9L * t;
    a.power[i] = 10 * t - 4.9375L;
  }
  return a;
}

const Arguments args = make_arguments();

// The programs run under their own control word; so do the benchmarks.
void set_program_control_word() {
  rtsup::detail::set_program_environment();
}

void clear_exceptions() {
#if RTSUP_SOFT_EXTENDED
  rtsup::detail::soft_environment.status = 0;
#else
  rtsup::detail::clear_exceptions();
#endif
}

using Unary = extended (*)(extended);
using Binary = extended (*)(extended, extended);

// Both sides are called through a pointer, so neither is inlined into the loop.
void run_unary(benchmark::State& state, Unary f, const extended* x, bool clear) {
  set_program_control_word();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(x[i]));
    // The one step no frame can leave out: clearing the exception flags.
    if (clear) clear_exceptions();
    i = (i + 1) % kArguments;
  }
  state.SetItemsProcessed(state.iterations());
}

void run_binary(benchmark::State& state, Binary f, const extended* b, const extended* e) {
  set_program_control_word();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(b[i], e[i]));
    i = (i + 1) % kArguments;
  }
  state.SetItemsProcessed(state.iterations());
}

struct UnaryCase {
  const char* name;
  Unary frame, bare;
  const extended* x;
};

#if RTSUP_SOFT_EXTENDED
namespace bare = rtsup::detail::soft_kernels;
const UnaryCase kUnary[] = {
    {"exp", rtsup::exp, bare::exp, args.exp},       {"sin", rtsup::sin, bare::sin, args.trig},
    {"cos", rtsup::cos, bare::cos, args.trig},      {"tan", rtsup::tan, bare::tan, args.trig},
    {"log10", rtsup::log10, bare::log10, args.log},
};
constexpr Binary kBarePow = bare::pow;
#else
const UnaryCase kUnary[] = {
    {"exp", rtsup::exp, expl, args.exp},       {"sin", rtsup::sin, sinl, args.trig},
    {"cos", rtsup::cos, cosl, args.trig},      {"tan", rtsup::tan, tanl, args.trig},
    {"log10", rtsup::log10, log10l, args.log},
};
constexpr Binary kBarePow = powl;
#endif

}  // namespace

// Each function through its frame, then the bare C runtime function, then
// the bare function followed by clearing the flags: the floor of the frame.
int main(int argc, char** argv) {
  for (const UnaryCase& c : kUnary) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark((name + "/frame").c_str(), run_unary, c.frame, c.x, false);
    benchmark::RegisterBenchmark((name + "/bare").c_str(), run_unary, c.bare, c.x, false);
    benchmark::RegisterBenchmark((name + "/bare+clear").c_str(), run_unary, c.bare, c.x, true);
  }
  benchmark::RegisterBenchmark("pow/frame", run_binary, rtsup::pow, args.base, args.power);
  benchmark::RegisterBenchmark("pow/bare", run_binary, kBarePow, args.base, args.power);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
