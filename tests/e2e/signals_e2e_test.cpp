// Signals sent to a running program: the ones that end it write what is
// buffered for unit 1 first and then end it by the same signal; a SIGFPE that
// another process sends is no floating-point diagnostic.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "e2e_texts.h"
#include "process_harness.h"

namespace rtsup::test {
namespace {

const std::string kTabfun1 = TABFUN1;

// Long enough for a program that works; a program that hangs is stopped here.
constexpr int kHangMs = 5000;

struct Deadly {
  int signal;
  const char* why;
};
const Deadly kDeadly[] = {
    {SIGINT, "SIGINT, as Ctrl-C sends it"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP, as a closed terminal sends it"},
    {SIGQUIT, "SIGQUIT"},
    {SIGFPE, "SIGFPE from another process"},
};

// The program is stopped where it has handed every row to unit 1 and its
// walk stops: the diagnostic waits for room in a standard error pipe that is
// full, with 298 bytes of rows still in unit 1's buffer. The signal must get
// them into the file and then end the program by that same signal, without
// the closing (neither the diagnostic nor the console's owed line end is
// written).
TEST(Signals, BufferedRecordsReachTheFileBeforeTheSignalEndsTheProgram) {
  for (const Deadly& d : kDeadly) {
    SCOPED_TRACE(d.why);
    TempDir dir;
    Child child(kTabfun1, {}, dir.path);
    child.type(kGuardInput);
    ASSERT_TRUE(child.wait_for(kPrompt));
    const std::size_t junk = child.fill_pipe(2);
    child.type("w.txt\n");
    ASSERT_TRUE(child.wait_until_in_call(kCallWrite, 2));
    child.send_signal(d.signal);
    // Room in the pipe before the signal is taken would let the write go on.
    ASSERT_TRUE(child.wait_until_signal_taken(d.signal));
    const RunResult r = child.finish();
    EXPECT_EQ(r.signal, d.signal);
    EXPECT_EQ(r.out, kTabfun1Screen + "\r\n" + kPrompt);
    EXPECT_EQ(r.err.size(), junk) << "nothing after the bytes that filled the pipe";
    EXPECT_EQ(r.err.find_first_not_of('J'), std::string::npos);
    const auto file = read_file(dir.file("w.txt"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), kGuardRowCount * 58);
    EXPECT_TRUE(*file == guard_rows()) << "unit 1's file differs from every row handed to it";
  }
}

// A FIFO as unit 1 whose reader has stopped reading: the program waits to
// write its fifth block into the full FIFO when the signal comes. The
// signal's work never waits: the block that cannot go in is given up, and
// the program ends by the signal at once. The reader, reading only after
// that, gets the four whole blocks written before, once each.
TEST(Signals, AFifoThatTakesNothingMoreCannotKeepTheProgramAlive) {
  TempDir dir;
  const RunResult clean = run_piped(kTabfun1, {"clean.txt"}, kBlocksInput, dir.path);
  ASSERT_EQ(clean.status, 0);
  const std::string rows = read_file(dir.file("clean.txt")).value_or("");
  ASSERT_EQ(rows.size(), 201u * 58);

  for (const Deadly& d : kDeadly) {
    SCOPED_TRACE(d.why);
    Fifo fifo(dir.file("ff"));
    fifo.open_reader_now();  // room for four blocks of 1024
    Child child(kTabfun1, {"ff"}, dir.path);
    child.type(kBlocksInput);
    ASSERT_TRUE(child.wait_until_in_call(kCallWrite, kUnit1Fd));
    child.send_signal(d.signal);
    const RunResult r = child.finish(kHangMs);
    EXPECT_FALSE(r.timed_out) << "the signal's work waits for a reader that does not read";
    EXPECT_EQ(r.signal, d.signal);
    EXPECT_EQ(r.err, "");
    const std::string got = fifo.read_to_end();
    EXPECT_EQ(got.size(), 4u * 1024);
    EXPECT_TRUE(got == rows.substr(0, got.size())) << "the reader got other bytes than the rows";
    ::unlink(dir.file("ff").c_str());
  }
}

// A FIFO with room takes what the signal's work writes: the program is held
// where every row is handed to unit 1 and its walk-stop diagnostic waits for
// room in a full standard error, with 298 bytes of rows still buffered. The
// reader gets every row, and the program ends by the signal.
TEST(Signals, AFifoWithRoomGetsTheBufferedRecords) {
  TempDir dir;
  Fifo fifo(dir.file("ff"));
  Child child(kTabfun1, {"ff"}, dir.path);
  const std::size_t junk = child.fill_pipe(2);
  child.type(kGuardInput);
  fifo.open_reader();
  ASSERT_TRUE(child.wait_until_in_call(kCallWrite, 2));
  child.send_signal(SIGTERM);
  ASSERT_TRUE(child.wait_until_signal_taken(SIGTERM));
  const std::string got = fifo.read_to_end();
  const RunResult r = child.finish();
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.err.size(), junk) << "nothing after the bytes that filled the pipe";
  EXPECT_EQ(got.size(), kGuardRowCount * 58);
  EXPECT_TRUE(got == guard_rows()) << "the reader got other bytes than the rows";
}

// A SIGFPE that another process sends, by kill or with a queued value, is not
// a floating-point exception of the program: it ends the program as the
// signal does by default, with no diagnostic.
TEST(Signals, SigfpeFromAnotherProcessIsNoDiagnostic) {
  for (const bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "sigqueue" : "kill");
    TempDir dir;
    Child child(kTabfun1, {"w.txt"}, dir.path);
    ASSERT_TRUE(child.wait_for(kAskX));
    ASSERT_TRUE(child.wait_until_in_call(kCallRead, 0));
    if (queued) {
      child.queue_signal(SIGFPE);
    } else {
      child.send_signal(SIGFPE);
    }
    const RunResult r = child.finish();
    EXPECT_EQ(r.signal, SIGFPE);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kAskX);
  }
}

// The signal at many moments chosen at random over a run of 201,000 rows
// (11.7 MB): every file the signal leaves is a byte prefix of the whole run's
// and ends at the end of a row, however the moment falls against the blocks
// and the records being built.
TEST(Signals, AtAnyMomentTheFileIsAPrefixEndingAtARecord) {
  // Fewer under an emulator, where each run takes ten times as long.
  const int kCutRuns = runs_emulated() ? 12 : 50;
  const int kMaxRuns = 6 * kCutRuns;
  const std::string grid = "0 80 0.08\n0 2 0.01\n";
  TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  const RunResult whole = run_piped(kTabfun1, {"whole.txt"}, grid, dir.path);
  const auto run_time = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(whole.status, 0);
  const std::string rows = read_file(dir.file("whole.txt")).value_or("");
  ASSERT_EQ(rows.size(), 1000u * 201 * 58);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  // The moments fall within the shortest run seen so far: the first run
  // warms the caches (and an emulator's translation), so on a loaded machine
  // it may last much longer than the later ones, whose signal would then
  // often come after their end.
  long span = std::chrono::duration_cast<std::chrono::microseconds>(run_time).count();
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  int cut = 0, runs = 0;
  for (; cut < kCutRuns && runs < kMaxRuns; ++runs) {
    const int signal = signals[runs % 4];
    const long at = std::uniform_int_distribution<long>(0, span)(random);
    SCOPED_TRACE(testing::Message() << "signal " << signal << " after " << at << " us");
    const std::string name = "cut" + std::to_string(runs) + ".txt";
    const auto begun = std::chrono::steady_clock::now();
    Child child(kTabfun1, {name}, dir.path);
    child.type(grid);
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    child.send_signal(signal);
    const RunResult r = child.finish();
    const std::string file = read_file(dir.file(name)).value_or("");
    ::unlink(dir.file(name).c_str());
    if (r.signal == 0) {
      // The run ended before the signal came.
      const auto took = std::chrono::steady_clock::now() - begun;
      span = std::min(
          span,
          static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(file == rows);
      continue;
    }
    ++cut;
    EXPECT_EQ(r.signal, signal);
    ASSERT_LE(file.size(), rows.size());
    EXPECT_TRUE(rows.compare(0, file.size(), file) == 0) << "not a prefix of the whole run";
    EXPECT_EQ(file.size() % 58, 0u) << "ends inside a row, after " << file.size() << " bytes";
  }
  EXPECT_GE(cut, kCutRuns) << "too few runs were cut by their signal";
}

}  // namespace
}  // namespace rtsup::test
