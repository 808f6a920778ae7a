// Units and records: carriage control and the owed line end on device
// connections, blocks and CR LF on disk files, and write failures.
#include "units.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "connect.h"
#include "fake_platform.h"

namespace rtsup::detail {
namespace {

using test::Call;
using test::FakePlatform;
using test::Fault;
using test::kConsoleKinds;
using test::Writes;

// One record whose bytes, first character included, are given as they are.
void record(Unit u, const std::string& bytes) {
  // The connection returned by begin_output carries the record through the two calls after it. All
  // bytes go in by a single put, so any splitting into pieces or blocks seen in the tests is done
  // by the layer under test.
  Connection& c = begin_output(u);
  put_record_bytes(c, bytes.data(), bytes.size());
  end_record(c);
}

void records(Unit u, const std::vector<std::string>& rs) {
  for (const std::string& r : rs) record(u, r);
}

// Also used for the disk file, where `expected` lists the writes on the file's descriptor instead.
struct ControlCase {
  std::vector<std::string> records;
  Writes expected;  // write calls on standard output, program end included
  const char* why;
};

TEST(CarriageControl, DeviceRecords) {
  // A control byte and 131 data bytes fill one piece of 132 exactly. The 68 further bytes make a
  // record of 200, whose rest must go out in a second write.
  const std::string b131(131, 'b'), b68(68, 'c');
  // A record's line end is not written with it but owed. " a" writes "a" and owes; "0b" pays that
  // CR LF, adds its own and writes "\r\n\r\nb" in one call; the program end pays for "b". "+"
  // sends a lone CR and leaves the line's debt standing.
  const ControlCase cases[] = {
      {{" a"}, {"a", "\r\n"}, "first record: nothing before it; program end pays its line end"},
      {{" a", " b"}, {"a", "\r\nb", "\r\n"}, "a later record starts with CR LF, in its write"},
      {{"0a"}, {"\r\na", "\r\n"}, "\"0\" first: one CR LF"},
      {{" a", "0b"}, {"a", "\r\n\r\nb", "\r\n"}, "\"0\" with a line end owed: two"},
      {{"1a"}, {"\r\n\f\b \ra", "\r\n"}, "\"1\" first"},
      {{" a", "1b"}, {"a", "\r\n\f\b \rb", "\r\n"}, "\"1\" owed or not: the same six bytes"},
      {{"+a"}, {"\ra", "\r\n"}, "\"+\" first: a lone CR"},
      {{" a", "+b"}, {"a", "\rb", "\r\n"}, "\"+\" overwrites the line: no line end"},
      {{"xa", "#b"}, {"a", "\r\nb", "\r\n"}, "any other byte acts as a blank"},
      {{""}, {"\r\n"}, "an empty record is one blank: nothing shows, a line end is owed"},
      {{" a", "", " c"}, {"a", "\r\n", "\r\nc", "\r\n"}, "an empty record between two"},
      {{" "}, {"\r\n"}, "a record of its control byte alone"},
      {{"0"}, {"\r\n", "\r\n"}, "\"0\" alone: its control, then the program end's"},
      {{" a", "+"}, {"a", "\r", "\r\n"}, "\"+\" alone: CR, and the line is still owed"},
      {{" " + b131 + b68}, {b131, b68, "\r\n"}, "200 bytes: control with 131, then 68"},
      {{" a", " " + b131 + b68},
       {"a", "\r\n" + b131, b68, "\r\n"},
       "no control bytes between the pieces"},
      {{" " + b131}, {b131, "\r\n"}, "132 bytes exactly: one piece"},
      {{" " + b131 + "z"}, {b131, "z", "\r\n"}, "133 bytes: the last one in a piece of its own"},
      {{" " + b131 + std::string(132, 'd')},
       {b131, std::string(132, 'd'), "\r\n"},
       "two full pieces: no blank added for the empty rest"},
      {{}, {}, "no record: nothing at program end"},
  };
  // The same writes are expected on each kind of console, so the list of writes must not depend on
  // how the console is set up.
  for (const test::ConsoleKind& con : kConsoleKinds) {
    for (const ControlCase& c : cases) {
      SCOPED_TRACE(std::string(con.name) + ": " + c.why);
      FakePlatform fp(con);
      EXPECT_EQ(fp.run([&] { records(console, c.records); }), 0);
      // The comparison is per write call, not on the joined bytes: "a" then "\r\nb" differs from
      // "a\r\n" then "b", although the output reads the same.
      EXPECT_EQ(fp.writes(1), c.expected);
      EXPECT_EQ(fp.output(2), "");
    }
  }
}

struct DesignatorCase {
  Unit unit;
  std::vector<std::string> arguments;
  const char* why;
};

TEST(CarriageControl, EveryConsoleDesignator) {
  // The argument names the file a unit would be connected to. "never.txt" is a trap for units that
  // must go to the console without looking at the arguments.
  const DesignatorCase cases[] = {
      {console, {}, "the console unit"},
      {Unit(0), {"never.txt"}, "unit 0 is the console, never connected"},
      {Unit(6), {"never.txt"}, "unit 6 is the console's output side"},
      {Unit(5), {"never.txt"}, "an output statement on unit 5 also reaches the console"},
      {Unit(1), {"CON"}, "a unit connected to CON"},
      {Unit(1), {"user"}, "a unit connected to USER, in any case"},
  };
  for (const DesignatorCase& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp(false, false);
    fp.arguments = c.arguments;
    // The two records tell a device from a disk file: a file would keep the leading blank and the
    // "0" as data, while the console turns them into line control.
    EXPECT_EQ(fp.run([&] { records(c.unit, {" a", "0b"}); }), 0);
    EXPECT_EQ(fp.writes(1), (Writes{"a", "\r\n\r\nb", "\r\n"}));
    // count() looks without inserting; files["never.txt"] would create the very entry whose
    // absence is checked.
    EXPECT_EQ(fp.files.count("never.txt"), 0u);
  }
}

// Before a console read the shared connection pays its owed line end, so the
// typing starts on a new line; a separate input connection owes nothing.
TEST(OwedLineEnd, BeforeAConsoleRead) {
  struct Case {
    bool shared;
    std::vector<std::string> before;
    const char* at_read;
    const char* why;
  };
  // In the third case "+b" returns to the start of the line with a lone CR, so a single CR LF is
  // still due and is paid before the read.
  const Case cases[] = {
      {true, {" a"}, "a\r\n", "shared: CR LF before the read"},
      {true, {}, "", "shared, nothing written: nothing owed"},
      {true, {" a", "+b"}, "a\rb\r\n", "after an overwriting record"},
      {false, {" a"}, "a", "two connections: the output side keeps its debt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp(c.shared, c.shared);
    std::string at_read;
    fp.run([&] {
      records(console, c.before);
      begin_input(console);
      // Sampled inside the run, before the program end writes its own line end. Afterwards the
      // output would be "a\r\n" with one connection or two, and the cases could not be told apart.
      at_read = fp.output(1);
    });
    EXPECT_EQ(at_read, c.at_read);
  }
}

// A console read between output records: on the shared console the owed
// line end is written before the read and the next record starts without
// one; with two connections the same bytes come out, the CR LF written by the
// next record's carriage control or at program end instead.
TEST(OwedLineEnd, ReadBetweenRecords) {
  struct Case {
    bool shared;
    bool record_after;
    Writes at_read;
    Writes all;
    const char* why;
  };
  // With a following record both setups produce a CR LF b CR LF in total; only the grouping into
  // calls differs. A shared connection clears its debt at the read, so the next record must not
  // start with a CR LF again, or an empty line would appear.
  const Case cases[] = {
      {true,
       true,
       {"a", "\r\n"},
       {"a", "\r\n", "b", "\r\n"},
       "shared: CR LF before the read, none before the next record"},
      {true, false, {"a", "\r\n"}, {"a", "\r\n"}, "shared: nothing more after a final read"},
      {false,
       true,
       {"a"},
       {"a", "\r\nb", "\r\n"},
       "two connections: the CR LF moves before the next record"},
      {false, false, {"a"}, {"a", "\r\n"}, "two connections: the CR LF at program end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp(c.shared, c.shared);
    // One line of input for the read statement, which takes no items from it.
    fp.fds[0].reads = {"12\n"};
    Writes at_read;
    EXPECT_EQ(fp.run([&] {
      // The record goes first so that a line end is owed when the read begins; `at_read` is then
      // taken between the read and the optional second record.
      record(console, " a");
      read_begin(console);
      read_end();
      at_read = fp.writes(1);
      if (c.record_after) record(console, " b");
    }),
              0);
    EXPECT_EQ(at_read, c.at_read);
    EXPECT_EQ(fp.writes(1), c.all);
  }
}

constexpr char kFile[] = "out.txt";
// The unit's file is the first one opened in these runs, so it gets the first free descriptor and
// its write calls can be looked up by that number.
constexpr int kFileFd = test::kFirstOpenFd;

TEST(DiskFile, RecordsKeepEveryByteAndEndWithCrLf) {
  // The long record is 1 + 1099 = 1100 bytes. The first block takes 1024 of them, the blank and
  // 1023 x's; the remaining 76 and the CR LF go out together at close.
  const ControlCase cases[] = {
      {{" a"}, {" a\r\n"}, "the first character is data"},
      {{" a", "0b", "1c", "+d"}, {" a\r\n0b\r\n1c\r\n+d\r\n"}, "no carriage control"},
      {{""}, {"\r\n"}, "an empty record: CR LF alone, no blank"},
      {{" " + std::string(1099, 'x')},
       {" " + std::string(1023, 'x'), std::string(76, 'x') + "\r\n"},
       "a record longer than the buffer continues in the next block"},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.arguments = {kFile};
    EXPECT_EQ(fp.run([&] { records(Unit(1), c.records); }), 0);
    EXPECT_EQ(fp.writes(kFileFd), c.expected);
    std::string all;
    for (const std::string& w : c.expected) all += w;
    // The exact comparison also fails if a byte is added after the last CR LF.
    EXPECT_EQ(fp.files[kFile].data, all) << "no end-of-file byte";
    EXPECT_FALSE(fp.fds[kFileFd].open) << "closed at program end";
    EXPECT_EQ(fp.output(1), "") << "the console is untouched";
  }
}

TEST(DiskFile, WholeBlocksWhileRunningAndTheRestAtClose) {
  struct Case {
    int records;  // of 10 bytes, 12 with the CR LF
    std::size_t writes_while_running;
    std::vector<std::size_t> sizes;
  };
  // Bytes gather in a 1024-byte buffer. 85 records are 85 * 12 = 1020 bytes and fit; 86 make 1032,
  // one full block and 8 bytes left for close; 200 make 2400, two blocks and 352.
  const Case cases[] = {
      {1, 0, {12}},
      {85, 0, {1020}},
      {86, 1, {1024, 8}},  // the 86th record's CR LF spills over
      {200, 2, {1024, 1024, 352}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    FakePlatform fp;
    fp.arguments = {kFile};
    std::size_t running = 0;
    fp.run([&] {
      for (int i = 0; i < c.records; ++i) record(Unit(1), " 123456789");
      // Counted before the program ends, which separates the blocks written while running from the
      // remainder written by the closing.
      running = fp.writes(kFileFd).size();
    });
    EXPECT_EQ(running, c.writes_while_running);
    std::vector<std::size_t> sizes;
    for (const std::string& w : fp.writes(kFileFd)) sizes.push_back(w.size());
    EXPECT_EQ(sizes, c.sizes);
    // The total size shows that nothing is lost or repeated where a record crosses a block
    // boundary.
    EXPECT_EQ(fp.files[kFile].data.size(), 12u * static_cast<std::size_t>(c.records));
  }
}

TEST(DiskFile, ExactlyOneBlockIsWrittenAtClose) {
  FakePlatform fp;
  fp.arguments = {kFile};
  std::size_t running = 0;
  fp.run([&] {
    // 1022 bytes and the CR LF come to exactly 1024. The buffer is full but not over, so no write
    // happens while running, and the close must write one block without an empty write after it.
    record(Unit(1), std::string(1022, 'q'));
    running = fp.writes(kFileFd).size();
  });
  EXPECT_EQ(running, 0u) << "a full buffer waits until more bytes come";
  ASSERT_EQ(fp.writes(kFileFd).size(), 1u);
  EXPECT_EQ(fp.writes(kFileFd)[0], std::string(1022, 'q') + "\r\n");
}

TEST(DiskFile, AnExistingFileIsEmptied) {
  FakePlatform fp;
  fp.arguments = {kFile};
  // The old text is longer than the 6 bytes written over it, so a file opened without being
  // emptied would still show its tail.
  fp.files[kFile].data = "old contents that are longer\r\n";
  EXPECT_EQ(fp.run([] { record(Unit(1), " new"); }), 0);
  EXPECT_EQ(fp.files[kFile].data, " new\r\n");
}

struct FailureCase {
  std::vector<Fault> faults;
  int status;
  Writes stdout_writes;
  const char* stderr_bytes;
  const char* why;
};

constexpr char kDiskFullCon[] =
    "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n";

TEST(WriteFailures, OnTheConsole) {
  // Without faults these take four write calls: "a", "\r\nbcdef", "\r\n\r\ng" and the closing CR
  // LF. The call numbers in the faults count along this sequence.
  const std::vector<std::string> three = {" a", " bcdef", "0g"};
  // A fault names a call, which occurrence of it, and its result: a negative errno, or the number
  // of bytes accepted. Result 4 on write 2 takes "\r\nbc", so "def" needs another call. Two -EINTR
  // in a row hit the same record twice, since the retry is itself write 3. After a real failure
  // the closing CR LF is missing as well, because nothing more is sent on that connection.
  const FailureCase cases[] = {
      {{}, 0, {"a", "\r\nbcdef", "\r\n\r\ng", "\r\n"}, "", "no fault"},
      {{{Call::write, 1, 0}}, 1, {}, kDiskFullCon, "a write accepting nothing: F6422"},
      {{{Call::write, 1, -ENOSPC}}, 1, {}, kDiskFullCon, "no space: F6422"},
      {{{Call::write, 1, -EACCES}},
       1,
       {},
       "\r\nrun-time error F6421: WRITE(CON)\r\n- write refused: access denied\r\n",
       "access denied: F6421"},
      {{{Call::write, 1, -EIO}},
       1,
       {},
       "\r\nrun-time error F6423: WRITE(CON)\r\n- write failed\r\n",
       "another errno: F6423"},
      {{{Call::write, 2, 4}},
       0,
       {"a", "\r\nbc", "def", "\r\n\r\ng", "\r\n"},
       "",
       "a partial write is continued"},
      {{{Call::write, 2, -EINTR}, {Call::write, 3, -EINTR}},
       0,
       {"a", "\r\nbcdef", "\r\n\r\ng", "\r\n"},
       "",
       "an interrupted write is retried"},
      {{{Call::write, 2, -EAGAIN}, {Call::write, 3, -EAGAIN}},
       0,
       {"a", "\r\nbcdef", "\r\n\r\ng", "\r\n"},
       "",
       "a write that would wait (a pipe made non-blocking by another process) waits until "
       "there is room"},
      {{{Call::write, 2, -EAGAIN}, {Call::wait, 1, -EIO}},
       1,
       {"a"},
       "\r\nrun-time error F6423: WRITE(CON)\r\n- write failed\r\n",
       "the wait fails: the write's failure"},
      {{{Call::write, 2, -ENOSPC}},
       1,
       {"a"},
       kDiskFullCon,
       "the second record's write, its control bytes first, fails: the record is dropped, "
       "nothing more on the connection"},
      {{{Call::write, 3, 0}},
       1,
       {"a", "\r\nbcdef"},
       kDiskFullCon,
       "the third record's write fails"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp(true, true);
    fp.faults = c.faults;
    EXPECT_EQ(fp.run([&] { records(console, three); }), c.status);
    // Failed attempts are not listed among the writes, so a retried record shows up once.
    EXPECT_EQ(fp.writes(1), c.stdout_writes);
    EXPECT_EQ(fp.output(2), c.stderr_bytes);
  }
}

// The console's reader has gone: the closing runs, nothing is said, and the
// program ends by SIGPIPE with its default action (the fake's exit after the
// signal shows the status a shell would). A disk file's broken pipe (a FIFO
// whose reader left) stays the write diagnostic.
TEST(WriteFailures, ABrokenPipe) {
  struct Case {
    Fault fault;
    int status;
    std::vector<int> ended_by;
    std::string file;
    std::string stderr_bytes;
    const char* why;
  };
  // Unit 1's short record stays in its buffer, so write 1 is the console's record although it
  // comes second. At the close, write 2 is the file's block and write 3 the console's line end.
  // The file must be complete in each case, as the closing still runs after the console has
  // failed.
  const Case cases[] = {
      {{Call::write, 1, -EPIPE},
       128 + test::kBrokenPipeEvent,
       {test::kBrokenPipeEvent},
       " r\r\n",
       "",
       "the console's record"},
      {{Call::write, 3, -EPIPE},
       128 + test::kBrokenPipeEvent,
       {test::kBrokenPipeEvent},
       " r\r\n",
       "",
       "the console's line end at the close, after unit 1's file"},
      {{Call::write, 1, -EIO},
       1,
       {},
       " r\r\n",
       "\r\nrun-time error F6423: WRITE(CON)\r\n- write failed\r\n",
       "another error on the console is said"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp(true, true);
    fp.arguments = {kFile};
    fp.faults = {c.fault};
    EXPECT_EQ(fp.run([] {
      record(Unit(1), " r");
      record(console, " a");
    }),
              c.status);
    // Lists the signals the program ended by; it stays empty when the end is an ordinary exit with
    // a diagnostic.
    EXPECT_EQ(fp.ended_by, c.ended_by);
    EXPECT_EQ(fp.files[kFile].data, c.file);
    EXPECT_EQ(fp.output(2), c.stderr_bytes);
  }
  FakePlatform fp;
  fp.arguments = {kFile};
  // With no console output, the first write is the file's, made at close. The same errno therefore
  // leads to a CLOSE diagnostic and status 1 rather than to the signal.
  fp.faults = {{Call::write, 1, -EPIPE}};
  EXPECT_EQ(fp.run([] { record(Unit(1), " r"); }), 1);
  EXPECT_EQ(fp.ended_by, std::vector<int>{});
  EXPECT_EQ(fp.output(2), "\r\nrun-time error F6423: CLOSE(out.txt)\r\n- write failed\r\n");
}

TEST(WriteFailures, OnADiskFile) {
  struct Case {
    std::vector<Fault> faults;
    int status;
    std::string file;
    std::string stderr_bytes;
    const char* why;
  };
  // 1018 + 2 + 4 = 1024: the first record, its CR LF and the second record's text fill the buffer
  // exactly. The second record's CR LF then forces the block out while the statement is running,
  // which is why a failure there is named WRITE and not CLOSE.
  const std::string full_block = std::string(1018, 'r') + "\r\n" + " abc";  // 1024 bytes
  // Write calls are counted over all descriptors, the diagnostic included. When write 1 fails,
  // write 2 is the diagnostic and write 3 the retry at close. With 600 bytes taken by write 1 and
  // write 2 failing, the retry sends the remaining 424; sending the whole block again would double
  // the first 600.
  const Case cases[] = {
      {{}, 0, full_block + "\r\n", "", "no fault"},
      {{{Call::write, 1, -ENOSPC}},
       1,
       full_block,
       "\r\nrun-time error F6422: WRITE(out.txt)\r\n- no space left on device\r\n",
       "the block written while running fails: named by the output statement, and the block "
       "is tried again at close (the record it interrupted ends there without CR LF)"},
      {{{Call::write, 1, -ENOSPC},
        {Call::write, 3, -ENOSPC}},  // the second write is the diagnostic's
       1,
       "",
       "\r\nrun-time error F6422: WRITE(out.txt)\r\n- no space left on device\r\n",
       "the block fails again at close: not reported twice"},
      {{{Call::write, 1, 600}, {Call::write, 2, -EIO}},
       1,
       full_block,
       "\r\nrun-time error F6423: WRITE(out.txt)\r\n- write failed\r\n",
       "a block taken in part before the failure: only the rest is tried again"},
      {{{Call::write, 2, -ENOSPC}},
       1,
       full_block + "\r\n",
       "\r\nrun-time error F6422: CLOSE(out.txt)\r\n- no space left on device\r\n",
       "the rest fails at close: reported once, naming the close, and tried once more"},
      {{{Call::write, 2, 0}, {Call::write, 4, 0}},
       1,
       full_block,
       "\r\nrun-time error F6422: CLOSE(out.txt)\r\n- no space left on device\r\n",
       "the close's write accepting nothing, twice: reported once"},
      {{{Call::write, 2, 1}}, 0, full_block + "\r\n", "", "a partial write at close is continued"},
      {{{Call::close, 1, -EIO}},
       1,
       full_block + "\r\n",
       "\r\nrun-time error F6423: CLOSE(out.txt)\r\n- write failed\r\n",
       "the data fails to reach the disk at close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.arguments = {kFile};
    fp.faults = c.faults;
    EXPECT_EQ(fp.run([] {
      record(Unit(1), std::string(1018, 'r'));
      record(Unit(1), " abc");
    }),
              c.status);
    EXPECT_EQ(fp.files[kFile].data, c.file);
    EXPECT_EQ(fp.output(2), c.stderr_bytes);
    // A failed write does not keep the closing from closing the handle; a
    // failing close of the fake leaves it open.
    bool close_fails = false;
    // Collects whether the case faults the close call in any of its entries, since the
    // descriptor's final state is checked only when it does not.
    for (const Fault& f : c.faults) close_fails |= f.call == Call::close;
    if (!close_fails) {
      EXPECT_FALSE(fp.fds[kFileFd].open);
    }
  }
}

// A failure raised in the middle of an output statement: on a device the
// part of the record not yet written is dropped, on a disk file the record
// stays and is written at close without a line end. A line end the console
// owes is still written at the end; but a device record whose first piece
// went out paid the owed line end with its carriage control and owes none
// itself until it ends, so nothing more comes at close.
TEST(WriteFailures, InterruptedStatement) {
  const std::string b131(131, 'b');
  struct Case {
    Unit unit;
    bool console_first;  // a console record " a" before the statement
    std::string part;    // the bytes put before the failure
    Writes console;      // write calls on standard output
    const char* file;
    const char* why;
  };
  // " " + b131 + "cc" is 134 bytes: the first 132 go out as one piece at once and "cc" waits. A
  // failure then drops "cc". If a record came before, its line end went out in front of that
  // piece, so the close finds no debt; without the piece, as in the first case, the debt of " a"
  // is still there and is paid.
  const Case cases[] = {
      {console, true, " part", {"a", "\r\n"}, "", "device: the partial record is dropped"},
      {Unit(1),
       true,
       " part",
       {"a", "\r\n"},
       " r\r\n part",
       "disk file: the partial record is kept, no CR LF"},
      {console,
       true,
       " " + b131 + "cc",
       {"a", "\r\n" + b131},
       "",
       "device, after the first piece: its control paid the line end, the rest is dropped"},
      {console,
       false,
       " " + b131 + "cc",
       {b131},
       "",
       "device, first record, after the first piece: nothing owed, nothing at close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.arguments = {kFile};
    EXPECT_EQ(fp.run([&] {
      if (c.console_first) record(console, " a");
      // A complete record first, so the file shows both forms: " r" ends with CR LF, and the
      // interrupted " part" after it does not.
      if (!c.unit.is_console) record(c.unit, " r");
      Connection& conn = begin_output(c.unit);
      put_record_bytes(conn, c.part.data(), c.part.size());
      // Reporting takes the place of end_record: it ends the program while the record is still
      // open, and the closing has to deal with the half-built record. The error is not a write
      // failure, so the connection itself is still usable at close.
      report_unit_error(conn, Operation::write, IoError::real_item_mismatch);
    }),
              1);
    EXPECT_EQ(fp.writes(1), c.console);
    if (!c.unit.is_console) {
      EXPECT_EQ(fp.files[kFile].data, c.file);
    }
  }
}

}  // namespace
}  // namespace rtsup::detail
