// The elementary functions through their error frame beside the bare C
// runtime functions, on the same arguments in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

#include "arith.h"
#include "rtsup/rtsup.h"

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
  rtsup::detail::clear_exceptions();
  rtsup::detail::load_control_word(rtsup::detail::kControlWord);
}

template <extended (*F)(extended)>
void unary(benchmark::State& state, const extended* x) {
  set_program_control_word();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(x[i]));
    i = (i + 1) % kArguments;
  }
  state.SetItemsProcessed(state.iterations());
}

template <extended (*F)(extended, extended)>
void binary(benchmark::State& state) {
  set_program_control_word();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(args.base[i], args.power[i]));
    i = (i + 1) % kArguments;
  }
  state.SetItemsProcessed(state.iterations());
}

// The bare C runtime functions, as plain function pointers of one type.
extended bare_exp(extended x) {
  return expl(x);
}
extended bare_sin(extended x) {
  return sinl(x);
}
extended bare_cos(extended x) {
  return cosl(x);
}
extended bare_tan(extended x) {
  return tanl(x);
}
extended bare_log10(extended x) {
  return log10l(x);
}
extended bare_pow(extended b, extended e) {
  return powl(b, e);
}

void BM_exp_frame(benchmark::State& s) {
  unary<rtsup::exp>(s, args.exp);
}
void BM_exp_bare(benchmark::State& s) {
  unary<bare_exp>(s, args.exp);
}
void BM_sin_frame(benchmark::State& s) {
  unary<rtsup::sin>(s, args.trig);
}
void BM_sin_bare(benchmark::State& s) {
  unary<bare_sin>(s, args.trig);
}
void BM_cos_frame(benchmark::State& s) {
  unary<rtsup::cos>(s, args.trig);
}
void BM_cos_bare(benchmark::State& s) {
  unary<bare_cos>(s, args.trig);
}
void BM_tan_frame(benchmark::State& s) {
  unary<rtsup::tan>(s, args.trig);
}
void BM_tan_bare(benchmark::State& s) {
  unary<bare_tan>(s, args.trig);
}
void BM_log10_frame(benchmark::State& s) {
  unary<rtsup::log10>(s, args.log);
}
void BM_log10_bare(benchmark::State& s) {
  unary<bare_log10>(s, args.log);
}
void BM_pow_frame(benchmark::State& s) {
  binary<rtsup::pow>(s);
}
void BM_pow_bare(benchmark::State& s) {
  binary<bare_pow>(s);
}

BENCHMARK(BM_exp_frame);
BENCHMARK(BM_exp_bare);
BENCHMARK(BM_sin_frame);
BENCHMARK(BM_sin_bare);
BENCHMARK(BM_cos_frame);
BENCHMARK(BM_cos_bare);
BENCHMARK(BM_tan_frame);
BENCHMARK(BM_tan_bare);
BENCHMARK(BM_log10_frame);
BENCHMARK(BM_log10_bare);
BENCHMARK(BM_pow_frame);
BENCHMARK(BM_pow_bare);

}  // namespace

BENCHMARK_MAIN();
