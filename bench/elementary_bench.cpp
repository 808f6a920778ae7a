// The elementary functions as the programs call them, on arguments from the
// programs' own ranges, in two ways:
//   independent  the calls' arguments come from a table, so calls overlap
//                as far as the processor lets them (the programs' rows);
//   dependent    each call's argument waits for the previous result
//                (x + (r - r), two additions more, exactly x): the latency
//                of one call.
// Run it in the x87 build and in the software build for the ratio of the
// two forms; the table at the end gives each function's medians.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "arith.h"
#include "rtsup/rtsup.h"

namespace {

using rtsup::extended;

constexpr std::size_t kArguments = 64;

// Evenly over [lo, hi), the programs' kind of argument: singles.
struct Table {
  extended x[kArguments];
};

Table table(float lo, float hi) {
  Table t{};
  for (std::size_t i = 0; i < kArguments; ++i) {
    const float step = (hi - lo) / static_cast<float>(kArguments);
    t.x[i] = extended(lo + step * static_cast<float>(i));
  }
  return t;
}

// tabfun1: exp(-y) for y in [0, 10] and exp(x) for x up to 80, x sin(x)^5
// where x + y < 11, cos(x) for x up to 80; tabfun2: exp(5x) for x in [0.01,
// 10], tan(log10(x y) e^3) for x y in [10^-4, 100].
const Table kExp = table(-10, 80);
const Table kSin = table(0, 11);
const Table kCos = table(0, 80);
const Table kTan = table(-80, 40);
const Table kLog = table(0.0001f, 100);
const Table kBase = table(-1, 1);

using Unary = extended (*)(extended);

extended fifth_power(extended b) {
  return rtsup::pow(b, 5.0L);
}

void independent(benchmark::State& state, Unary f, const Table* t) {
  rtsup::detail::set_program_environment();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(t->x[i]));
    i = (i + 1) % kArguments;
  }
  state.SetItemsProcessed(state.iterations());
}

void dependent(benchmark::State& state, Unary f, const Table* t) {
  rtsup::detail::set_program_environment();
  std::size_t i = 0;
  extended r = 0;
  for (auto _ : state) {
    r = f(t->x[i] + (r - r));
    i = (i + 1) % kArguments;
  }
  benchmark::DoNotOptimize(r);
  state.SetItemsProcessed(state.iterations());
}

struct Case {
  const char* name;
  Unary f;
  const Table* t;
};

const Case kCases[] = {
    {"exp", rtsup::exp, &kExp}, {"sin", rtsup::sin, &kSin},     {"cos", rtsup::cos, &kCos},
    {"tan", rtsup::tan, &kTan}, {"log10", rtsup::log10, &kLog}, {"pow5", fifth_power, &kBase},
};

// Prints the medians of both ways per function after the usual report.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nmedians, ns a call (%s)   independent   dependent\n",
                RTSUP_SOFT_EXTENDED ? "software type" : "x87");
    for (const Case& c : kCases) {
      const std::string name = c.name;
      std::printf("  %-6s %28.1f %11.1f\n", c.name, medians_[name + "/independent"],
                  medians_[name + "/dependent"]);
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

// Unless told otherwise every benchmark runs in fifteen repetitions
// interleaved with the others, so that all meet the same machine.
int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark((name + "/independent").c_str(), independent, c.f, c.t);
    benchmark::RegisterBenchmark((name + "/dependent").c_str(), dependent, c.f, c.t);
  }
  std::vector<char*> arguments(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=15";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char min_time[] = "--benchmark_min_time=0.05";
  char aggregates[] = "--benchmark_display_aggregates_only=true";
  arguments.insert(arguments.begin() + 1, {repetitions, interleave, min_time, aggregates});
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
