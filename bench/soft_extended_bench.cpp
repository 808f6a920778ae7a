// The software extended operations beside the x87's, on the same operands:
// each operation alone, and the step of a grid walk as the programs write it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rtsup/soft_extended.h"

namespace {

using rtsup::SoftExtended;

constexpr std::size_t kOperands = 64;  // a power of two

// Operands of the programs' kind: singles widened, moderate magnitudes.
template <typename T>
struct Operands {
  T a[kOperands], b[kOperands];
  float f[kOperands];
};

template <typename T>
const Operands<T>& operands() {
  static const Operands<T> o = [] {
    Operands<T> r{};
    for (std::size_t i = 0; i < kOperands; ++i) {
      const float x = static_cast<float>(i) * 0.37f - 11.5f;
      const float y = static_cast<float>(i % 7) * 1.25f + 0.1f;
      r.a[i] = T(static_cast<long double>(x));
      r.b[i] = T(static_cast<long double>(y));
      r.f[i] = x;
    }
    return r;
  }();
  return o;
}

// The hardware runs under the programs' own control word; so does the
// software type's environment, by default.
void program_environment() {
  constexpr std::uint16_t kControl = rtsup::x87::kControlWord;
  asm volatile("fnclex\n\tfldcw %0" : : "m"(kControl));
  rtsup::soft::environment = {kControl, 0};
}

long double widen(long double, float v) {
  return static_cast<long double>(v);
}
SoftExtended widen(SoftExtended, float v) {
  return SoftExtended::from_float(v);
}
float narrow(long double v) {
  float r;  // as the layer's store does on the x87
  asm volatile("fstps %0\n\tfwait" : "=m"(r) : "t"(v) : "st");
  return r;
}
float narrow(SoftExtended v) {
  return v.to_float();
}

enum class Kind { add, subtract, multiply, divide, less_equal, equal, widen, store };

template <typename T, Kind K>
void operation(benchmark::State& state) {
  program_environment();
  const Operands<T>& o = operands<T>();
  std::size_t i = 0;
  for (auto _ : state) {
    const T a = o.a[i], b = o.b[i];
    if constexpr (K == Kind::add) benchmark::DoNotOptimize(a + b);
    if constexpr (K == Kind::subtract) benchmark::DoNotOptimize(a - b);
    if constexpr (K == Kind::multiply) benchmark::DoNotOptimize(a * b);
    if constexpr (K == Kind::divide) benchmark::DoNotOptimize(a / b);
    if constexpr (K == Kind::less_equal) benchmark::DoNotOptimize(a <= b);
    if constexpr (K == Kind::equal) benchmark::DoNotOptimize(a == b);
    if constexpr (K == Kind::widen) benchmark::DoNotOptimize(widen(T{}, o.f[i]));
    if constexpr (K == Kind::store) benchmark::DoNotOptimize(narrow(a));
    i = (i + 1) & (kOperands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// One step of the inner walk of tabfun1: y advanced and stored, then the
// bottom test against the end with its tolerance.
template <typename T>
void walk_step(benchmark::State& state) {
  program_environment();
  const Operands<T>& o = operands<T>();
  std::size_t i = 0;
  float y = 0.0f;
  for (auto _ : state) {
    const float hy = o.f[i] * 0.001f, yk = o.f[(i + 1) & (kOperands - 1)];
    y = narrow(widen(T{}, y) + widen(T{}, hy));
    benchmark::DoNotOptimize(widen(T{}, y) <= widen(T{}, yk) + widen(T{}, hy) / T(1000.0L));
    if (y > 1.0e6f || y < -1.0e6f) y = 0.0f;
    i = (i + 1) & (kOperands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

#define SOFT_EXTENDED_PAIR(name, kind)                        \
  BENCHMARK(operation<long double, kind>)->Name("x87/" name); \
  BENCHMARK(operation<SoftExtended, kind>)->Name("soft/" name)

SOFT_EXTENDED_PAIR("add", Kind::add);
SOFT_EXTENDED_PAIR("subtract", Kind::subtract);
SOFT_EXTENDED_PAIR("multiply", Kind::multiply);
SOFT_EXTENDED_PAIR("divide", Kind::divide);
SOFT_EXTENDED_PAIR("less_equal", Kind::less_equal);
SOFT_EXTENDED_PAIR("equal", Kind::equal);
SOFT_EXTENDED_PAIR("widen_single", Kind::widen);
SOFT_EXTENDED_PAIR("store_single", Kind::store);
BENCHMARK(walk_step<long double>)->Name("x87/walk_step");
BENCHMARK(walk_step<SoftExtended>)->Name("soft/walk_step");

}  // namespace

BENCHMARK_MAIN();
