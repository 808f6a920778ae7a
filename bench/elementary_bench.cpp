// The elementary functions through their error frame beside their bare
// kernels (the C runtime's functions on the x87, the binary128 kernels with
// the software type), on the same arguments in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "arith.h"
#include "elementary_kernels.h"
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
  rtsup::detail::set_program_environment();
}

using Unary = extended (*)(extended);
using Binary = extended (*)(extended, extended);

// Both sides are called through a pointer, so neither is inlined into the loop.
void run_unary(benchmark::State& state, Unary f, const extended* x) {
  set_program_control_word();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(x[i]));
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

namespace bare = rtsup::kernels;
const UnaryCase kUnary[] = {
    {"exp", rtsup::exp, bare::exp<extended>, args.exp},
    {"sin", rtsup::sin, bare::sin<extended>, args.trig},
    {"cos", rtsup::cos, bare::cos<extended>, args.trig},
    {"tan", rtsup::tan, bare::tan<extended>, args.trig},
    {"log10", rtsup::log10, bare::log10<extended>, args.log},
};
constexpr Binary kBarePow = bare::pow_general<extended>;

// The console report, then each function's frame against its bare call: the
// ratios of the medians and of the fastest of their repetitions, which run
// interleaved. On a busy machine the fastest is the steadier figure: other
// work only ever adds time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
      }
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min") {
        minimums_[r.run_name.function_name] = r.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nframe / bare call:   medians                    fastest\n");
    for (const char* name : {"exp", "sin", "cos", "tan", "log10", "pow"}) {
      const std::string frame = std::string(name) + "/frame";
      const std::string bare = std::string(name) + "/bare";
      if (!medians_.count(frame) || !medians_.count(bare)) continue;
      std::printf("  %-6s %.3f (%6.1f / %6.1f ns)   %.3f (%6.1f / %6.1f ns)\n", name,
                  medians_[frame] / medians_[bare], medians_[frame], medians_[bare],
                  minimums_[frame] / minimums_[bare], minimums_[frame], minimums_[bare]);
    }
  }

 private:
  std::map<std::string, double> medians_, minimums_;
};

double fastest(const std::vector<double>& v) {
  double m = v.front();
  for (double x : v) m = x < m ? x : m;
  return m;
}

}  // namespace

// Each function through its frame beside its bare kernel. Unless
// told otherwise, every benchmark runs in fifteen repetitions interleaved
// with the others, so that both sides of a ratio meet the same machine.
int main(int argc, char** argv) {
  for (const UnaryCase& c : kUnary) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark((name + "/frame").c_str(), run_unary, c.frame, c.x)
        ->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark((name + "/bare").c_str(), run_unary, c.bare, c.x)
        ->ComputeStatistics("min", fastest);
  }
  benchmark::RegisterBenchmark("pow/frame", run_binary, rtsup::pow, args.base, args.power)
      ->ComputeStatistics("min", fastest);
  benchmark::RegisterBenchmark("pow/bare", run_binary, kBarePow, args.base, args.power)
      ->ComputeStatistics("min", fastest);
  std::vector<char*> arguments(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=15";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char min_time[] = "--benchmark_min_time=0.05";
  char aggregates[] = "--benchmark_display_aggregates_only=true";
  arguments.insert(arguments.begin() + 1, {repetitions, interleave, min_time, aggregates});
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
