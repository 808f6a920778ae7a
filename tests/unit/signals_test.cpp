// The signals that end a program: the actions start-up sets, and what a
// signal's handler writes before the program ends by it, wherever it arrives.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "connect.h"
#include "fake_platform.h"
#include "platform.h"
#include "rtsup/rtsup.h"
#include "units.h"

namespace rtsup::detail {
namespace {

using test::Call;
using test::FakePlatform;
using test::Fault;

// Unit 1's records: 100 bytes and CR LF.
std::string row(int i) {
  return std::string(100, static_cast<char>('a' + i % 26)) + "\r\n";
}

// The process end leaves the body by a jump, so the body owns nothing.
void write_rows(int count) {
  static char text[100];
  for (int i = 0; i < count; ++i) {
    std::memset(text, 'a' + i % 26, sizeof text);
    Connection& c = begin_output(Unit(1));
    put_record_bytes(c, text, sizeof text);
    end_record(c);
  }
}

std::string rows(int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += row(i);
  return all;
}

TEST(Signals, StartUpCatchesTheEventsAndTheTraps) {
  FakePlatform fp;
  EXPECT_EQ(fp.run([] {}), 0);
  EXPECT_TRUE(fp.broken_pipes_ignored) << "a broken pipe is a failed write";
  EXPECT_TRUE(fp.file_size_limit_ignored) << "so is a write past the file-size limit";
  EXPECT_TRUE(fp.traps_caught);
  EXPECT_NE(fp.ending_handler, nullptr);
  EXPECT_FALSE(fp.endings_restored);
  EXPECT_TRUE(fp.ended_by.empty());
}

// Rows of 102 bytes: the first block of 1024 is written with the eleventh,
// the rest of which is not handed over before that write returns; after it
// 98 bytes stay in the buffer.
constexpr int kRows = 11;
constexpr std::size_t kRowBytes = 102;

struct Arrival {
  int signal;
  int at_write;  // the write call the signal arrives in: 1 unit 1's block, 2 the console's
  int rows;      // whole rows handed to unit 1 before the console record
  bool torn;     // then 50 bytes of one more row, which never ends
  std::size_t file_bytes;  // the whole rows the file ends with
  const char* why;
};

// The signal comes while the system takes a write, after it has taken the
// bytes and before the call returns. Whatever that write is, unit 1's file
// ends with the last whole row handed over before the signal: the bytes of
// a row that the signal cut are cut from the file too, none is written
// twice, the closing does not run, and the program ends by the signal.
TEST(Signals, TheFileEndsAtTheLastWholeRecord) {
  const Arrival cases[] = {
      {SIGTERM, 1, kRows, false, 10 * kRowBytes,
       "during the first block, which ends 4 bytes into the 11th row: cut back"},
      {SIGINT, 2, kRows, false, kRows * kRowBytes, "during the console record after the rows"},
      {SIGFPE, 1, kRows, false, 10 * kRowBytes, "a SIGFPE from another process during the block"},
      {test::kHangUpEvent, 2, kRows, false, kRows * kRowBytes, "SIGHUP during the console record"},
      {SIGTERM, 2, kRows, true, kRows * kRowBytes,
       "a row begun in the buffer after the whole ones: not written"},
      {SIGTERM, 2, 10, true, 10 * kRowBytes,
       "a row begun in the block the file has: the file is cut back to the row before"},
      {SIGTERM, 1, 10, true, 10 * kRowBytes, "the same, the signal during that block"},
  };
  for (const Arrival& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.arguments = {"out.txt"};
    fp.deliver_at_write = c.at_write;
    fp.deliver_signal = c.signal;
    const int status = fp.run([&c] {
      write_rows(c.rows);
      if (c.torn)
        put_record_bytes(begin_output(Unit(1)),
                         "tttttttttttttttttttttttttttttttttttttttttttttttttt", 50);
      write_begin(console);
      write_text(Text{"done", 4});
      write_end();
      write_rows(5);  // never reached
    });
    EXPECT_EQ(status, 128 + c.signal) << "the fake's stand-in for the death by the signal";
    EXPECT_EQ(fp.ended_by, std::vector<int>{c.signal});
    EXPECT_TRUE(fp.endings_restored) << "a second signal ends the program at once";
    EXPECT_EQ(fp.files["out.txt"].data, rows(kRows).substr(0, c.file_bytes));
    EXPECT_EQ(fp.output(2), "") << "no diagnostic";
    EXPECT_EQ(fp.counts[Call::close], 0) << "the closing does not run";
  }
}

// A signal before unit 1 holds anything writes nothing.
TEST(Signals, NothingBufferedNothingWritten) {
  FakePlatform fp;
  fp.deliver_at_write = 1;
  fp.deliver_signal = SIGTERM;
  const int status = fp.run([] {
    write_begin(console);
    write_text(Text{"first", 5});
    write_end();
  });
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(fp.writes(1), std::vector<std::string>{"first"});
  EXPECT_TRUE(fp.files.empty());
}

// A second signal that comes before the first one's handler has put the
// default actions back finds the handler still installed: the handler must
// end the program by it at once, writing nothing more, as the default action
// would. Without that, the second handler would go on to write the buffers
// itself, and to wait, as the first one may, on a reader that never reads.
TEST(Signals, ASecondSignalBeforeTheDefaultsAreBackEndsTheProgramAtOnce) {
  FakePlatform fp;
  fp.arguments = {"out.txt"};
  fp.deliver_at_write = 2;  // the console record after the rows
  fp.deliver_signal = SIGTERM;
  fp.second_signal = SIGINT;
  const int status = fp.run([] {
    write_rows(kRows);
    write_begin(console);
    write_text(Text{"done", 4});
    write_end();
  });
  EXPECT_EQ(status, 128 + SIGINT);
  EXPECT_EQ(fp.ended_by, std::vector<int>{SIGINT});
  EXPECT_EQ(fp.files["out.txt"].data, rows(kRows).substr(0, 1024))
      << "only the block written before the signals, as it went";
  EXPECT_EQ(fp.counts[Call::write], 2) << "no write after the second signal";
}

// The signal's work never waits for a unit's file. Every unit's own
// descriptor stops waiting first; a write that would wait then gives up with
// what it took, and the program ends by the signal: a FIFO whose reader has
// stopped reading cannot keep it alive.
TEST(Signals, TheSignalsWorkNeverWaits) {
  struct Case {
    int deliver_at_write;
    std::vector<Fault> faults;
    std::size_t file_bytes;
    const char* why;
  };
  const Case cases[] = {
      {2,
       {{Call::write, 3, -EAGAIN}},
       1024,
       "during the console record: the handler's write of the whole rows would wait"},
      {2,
       {{Call::write, 3, 60}, {Call::write, 4, -EAGAIN}},
       1024 + 60,
       "it takes 60 bytes, then would wait: the 60 stay"},
      {1,
       {{Call::write, 1, 500}, {Call::write, 2, -EAGAIN}},
       10 * kRowBytes,
       "during a block that the system takes in part: the block's write gives up waiting, "
       "and the signal's work then writes the whole rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.arguments = {"out.txt"};
    fp.deliver_at_write = c.deliver_at_write;
    fp.deliver_signal = SIGTERM;
    fp.faults = c.faults;
    const int status = fp.run([] {
      write_rows(kRows);
      write_begin(console);
      write_text(Text{"done", 4});
      write_end();
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(fp.ended_by, std::vector<int>{SIGTERM});
    EXPECT_EQ(fp.files["out.txt"].data, rows(kRows).substr(0, c.file_bytes));
    EXPECT_TRUE(fp.fds[test::kFirstOpenFd].never_waits);
    EXPECT_EQ(fp.fds[test::kFirstOpenFd].waits, 0) << "a wait in the signal's work";
  }
}

}  // namespace
}  // namespace rtsup::detail
