// The cost of free-form output records on a disk unit, through the statement
// interface as the programs call it: an empty record (write_begin, write_end)
// and a row of tabfun1 (three reals, three texts). The unit is connected to
// a file named by the program argument; the system's write is replaced by
// one that takes every byte, so the figures are the layer's own, without the
// kernel's share. The `_to_file` variant writes the blocks for real.
//   record_bench [benchmark flags] (the file is made in $TMPDIR or /tmp)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "entry.h"
#include "platform.h"
#include "rtsup/rtsup.h"

namespace {

using namespace rtsup;

std::int64_t bytes_taken;

long take_all(int, const void*, std::size_t n) {
  bytes_taken += static_cast<std::int64_t>(n);
  return static_cast<long>(n);
}

// The values of tabfun1's grid rows: x, y and u over a part of the grid.
struct Row {
  float x, y, u;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> r = [] {
    std::vector<Row> out;
    float x = 0;
    for (int i = 0; i < 64; ++i) {
      float y = 0;
      for (int j = 0; j < 16; ++j) {
        out.push_back(Row{x, y, store(exp(ext(x)) + cos(ext(x)))});
        y = store(ext(y) + 0.01L);
      }
      x = store(ext(x) + 0.08L);
    }
    return out;
  }();
  return r;
}

void set_write(bool to_file) {
  detail::platform.write = to_file ? detail::host_platform.write : take_all;
}

void BM_empty_record(benchmark::State& state) {
  set_write(false);
  bytes_taken = 0;
  for (auto _ : state) {
    write_begin(Unit(1));
    write_end();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes/record"] =
      benchmark::Counter(static_cast<double>(bytes_taken), benchmark::Counter::kAvgIterations);
}

void write_rows(benchmark::State& state, bool to_file) {
  set_write(to_file);
  const std::vector<Row>& r = rows();
  std::size_t i = 0;
  for (auto _ : state) {
    const Row& row = r[i];
    write_begin(Unit(1));
    write_real(row.x);
    write_text(u8"   "_cp866);
    write_real(row.y);
    write_text(u8"    "_cp866);
    write_real(row.u);
    write_text(u8"   "_cp866);
    write_end();
    i = i + 1 == r.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
  set_write(false);
}

void BM_tabfun1_row(benchmark::State& state) {
  write_rows(state, false);
}
void BM_tabfun1_row_to_file(benchmark::State& state) {
  write_rows(state, true);
}

BENCHMARK(BM_empty_record);
BENCHMARK(BM_tabfun1_row);
// A million rows, as many as the whole-program grid writes.
BENCHMARK(BM_tabfun1_row_to_file)->Iterations(1000000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/record_bench.XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return 1;
  close(fd);
  // The layer as a program has it, with unit 1 named by the argument.
  char name[] = "record_bench";
  char* program_argv[] = {name, path.data(), nullptr};
  detail::start_up(2, program_argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(path.c_str());
  return 0;
}
