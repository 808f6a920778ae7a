// The reader of input records on its own: the bytes take_byte hands over
// from a pipe, a file and a terminal, wherever the reads end, with the
// Ctrl-Z and NUL bytes held back at the end of a read, the line end supplied
// to an unfinished last line, and the end of the input.
#include "input_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "rtsup/rtsup.h"

namespace rtsup::detail {
namespace {

using test::FakePlatform;

const std::string kEndOfInput = "\r\nrun-time error F6501: READ(CON)\r\n- end of file\r\n";
const std::string kEndOfFileInput = "\r\nrun-time error F6501: READ(in.txt)\r\n- end of file\r\n";

struct Taken {
  std::string bytes;  // every byte take_byte returned, up to the end
  std::string err;
  int status;
};

// Takes every byte of standard input, which is a pipe (or, with `terminal`,
// a terminal) returning `reads` one chunk per read, until the end of the input.
Taken take_from_console(const std::vector<std::string>& reads, bool terminal = false) {
  FakePlatform fp(terminal, false);
  fp.fds[0].reads = reads;
  Taken t;
  t.status = fp.run([&] {
    Connection& c = *units.console_input;
    while (true) t.bytes += take_byte(c);
  });
  t.err = fp.output(2);
  return t;
}

// The same from a file holding `data`, read through a connection of its own.
Taken take_from_file(const std::string& data) {
  FakePlatform fp;
  fp.files["in.txt"].data = data;
  Taken t;
  t.status = fp.run([&] {
    Connection& c = *new_connection(ConnectionKind::disk_file, "in.txt", 6);
    c.read_fd = platform.open("in.txt", OpenMode::existing);
    while (true) t.bytes += take_byte(c);
  });
  t.err = fp.output(2);
  return t;
}

constexpr char kZ = 0x1A;  // Ctrl-Z

struct Case {
  std::vector<std::string> reads;  // from a pipe; a file holds them joined
  std::string taken;               // the bytes handed over before the end of the input
  const char* why;
};

TEST(InputRecords, PipeAndFileGiveTheSameBytes) {
  const Case cases[] = {
      {{"1 2\n3 4\n"}, "1 2\n3 4\n", "two whole lines in one read"},
      {{"1 2\n3", " 4\n"}, "1 2\n3 4\n", "a line that goes on in the next read"},
      {{"1 2\n3"}, "1 2\n3\n", "the last line without its line end gets one, once"},
      {{"1\r\n2\r\n"}, "1\r\n2\r\n", "CR LF line ends are handed over as they are"},
      {{"1\r", "\n2\n"}, "1\r\n2\n", "a read that ends between CR and LF"},
      {{std::string("1") + kZ + '\0', "2\n"},
       std::string("1") + kZ + '\0' + "2\n",
       "Ctrl-Z and NUL at the end of a read are data when more follows"},
      {{std::string("1") + kZ, std::string(1, kZ), "2\n"},
       std::string("1") + kZ + kZ + "2\n",
       "held-back bytes that the next read adds to"},
      {{"ab", std::string(1, '\0')}, "ab\n", "a NUL after the last line is dropped at the end"},
      {{std::string(1, kZ)}, "", "only a Ctrl-Z: the end of the input at once"},
      {{}, "", "no data at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Taken pipe = take_from_console(c.reads);
    EXPECT_EQ(pipe.status, 1);
    EXPECT_EQ(pipe.err, kEndOfInput);
    EXPECT_EQ(pipe.bytes, c.taken);
    std::string joined;
    for (const std::string& r : c.reads) joined += r;
    const Taken file = take_from_file(joined);
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, kEndOfFileInput);
    EXPECT_EQ(file.bytes, c.taken);
  }
}

// Ctrl-Z just before the line end that closes what a read returned ends the
// input there, even with values before it in the same read: from a pipe
// whose read ends there, and from a file, whose read takes up to 132 bytes.
TEST(InputRecords, CtrlZBeforeTheLineEndThatClosesARead) {
  const std::string mark = std::string(1, kZ) + "\r\n";
  EXPECT_EQ(take_from_console({"1\n", mark, "2\n"}).bytes, "1\n");
  EXPECT_EQ(take_from_console({"1\n" + mark}).bytes, "");
  EXPECT_EQ(take_from_file("1\n" + mark).bytes, "");
  EXPECT_EQ(take_from_file("1\n" + mark + "2\n").bytes, "1\n" + mark + "2\n")
      << "inside the data it is data";
}

// Wherever a pipe's reads end, it hands over what the file does, but for a
// Ctrl-Z just before a line end that closes a read.
TEST(InputRecords, EveryReadBoundaryOfAPipe) {
  const std::string data = std::string("1,2 3\r\n4") + kZ + '\0' + "5\n" + kZ + "x\n6";
  const Taken file = take_from_file(data);
  for (std::size_t cut = 1; cut < data.size(); ++cut) {
    if (data[cut - 1] == '\n' && cut >= 2 && data[cut - 2] == kZ) continue;
    SCOPED_TRACE(testing::Message() << "reads end after byte " << cut);
    const Taken pipe = take_from_console({data.substr(0, cut), data.substr(cut)});
    EXPECT_EQ(pipe.bytes, file.bytes);
    EXPECT_EQ(pipe.status, 1);
  }
}

TEST(InputRecords, ATerminalDeliversOneLinePerRead) {
  const Case cases[] = {
      {{"12 3\n", "4\n"}, "12 3\n4\n", "each read a line"},
      {{"abc"}, "abc\n", "a line ended by the end key alone gets its line end"},
      {{std::string("1") + kZ + "\n"}, "", "Ctrl-Z before the line end ends the input"},
      {{std::string(131, '1') + "\n"}, std::string(131, '1') + "\n", "the longest line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Taken t = take_from_console(c.reads, true);
    EXPECT_EQ(t.bytes, c.taken);
    EXPECT_EQ(t.err, kEndOfInput);
  }
  // A line that fills the whole read without its line end is too long.
  const Taken t = take_from_console({std::string(132, '1')}, true);
  EXPECT_EQ(t.bytes, "");
  EXPECT_EQ(t.err, "\r\nrun-time error F6407: READ(CON)\r\n- input line too long\r\n");
}

// A read that would wait (standard input made non-blocking by another
// process sharing it) waits until the descriptor is ready and reads again;
// only a wait that fails is a read failure.
TEST(InputRecords, AReadThatWouldWaitWaits) {
  using test::Call;
  struct Wait {
    std::vector<test::Fault> faults;
    int waits;
    std::string taken;
    std::string err;
    const char* why;
  };
  const Wait cases[] = {
      {{{Call::read, 1, -EAGAIN}}, 1, "1 2\n", kEndOfInput, "no data yet: one wait"},
      {{{Call::read, 1, -EAGAIN}, {Call::read, 2, -EAGAIN}, {Call::read, 3, -EINTR}},
       2,
       "1 2\n",
       kEndOfInput,
       "twice, then interrupted"},
      {{{Call::read, 1, -EAGAIN}, {Call::wait, 1, -EIO}},
       0,
       "",
       "\r\nrun-time error F6500: READ(CON)\r\n- read failed\r\n",
       "the wait fails"},
  };
  for (const Wait& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.fds[0].reads = {"1 2\n"};
    fp.faults = c.faults;
    std::string taken;
    EXPECT_EQ(fp.run([&] {
      while (true) taken += take_byte(*units.console_input);
    }),
              1);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(fp.output(2), c.err);
    EXPECT_EQ(fp.fds[0].waits, c.waits);
  }
}

}  // namespace
}  // namespace rtsup::detail
