// The programs against the streams they are given: closed standard
// descriptors, a console pipe whose reader has gone, a FIFO or a pipe named as
// unit 1, and input whose Ctrl-Z and NUL bytes fall at the end of a read.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_texts.h"
#include "process_harness.h"

namespace rtsup::test {
namespace {

const std::string kTabfun1 = TABFUN1;
const std::string kTabfun2 = TABFUN2;
const std::string kMatrix4 = MATRIX4;

// Long enough for a program that works; a program that hangs is stopped here.
constexpr int kHangMs = 5000;

const std::string kTabfun2Input = "1 2 1\n1 2 1\n";
const std::string kMatrixInput = "1 2 3 4\n5 6 7 8\n9 1 2 3\n4 5 6 7\n";

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A descriptor 0, 1 or 2 that the program starts without is /dev/null to it:
// no file it opens takes the place of a standard stream, a closed standard
// input reads as the end of the input, and a closed standard output refuses
// the first output as before.
TEST(ClosedDescriptors, NoFileTakesTheirPlace) {
  struct Case {
    std::vector<int> closed;
    std::string program;
    std::vector<std::string> args;
    std::string input;
    const char* unit1;  // compared with the same run with every descriptor open
    std::string err;
    int status;
    const char* why;
  };
  const Case cases[] = {
      {{2},
       kTabfun1,
       {"ov.txt"},
       "80 100 1\n0 0 1\n",
       "ov.txt",
       "",
       132,
       "standard error closed: the overflow's diagnostic goes nowhere, not into the rows"},
      {{2},
       kMatrix4,
       {"m.txt"},
       kMatrixInput,
       "m.txt",
       "",
       0,
       "standard error closed, a normal run"},
      {{0},
       kTabfun2,
       {},
       "",
       nullptr,
       diagnostic(6501, "READ", "CON", "end of file"),
       1,
       "standard input closed: the end of the input"},
      {{1},
       kTabfun1,
       {"out.txt"},
       kThreeRowsInput,
       nullptr,
       write_failed("WRITE", "CON"),
       1,
       "standard output closed: the first prompt is refused"},
      {{0, 2}, kMatrix4, {"m.txt"}, "", nullptr, "", 1, "input and error closed"},
      {{1, 2}, kTabfun1, {"out.txt"}, kThreeRowsInput, nullptr, "", 1, "output and error closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir open_dir;
    const RunResult open_run = run_piped(c.program, c.args, c.input, open_dir.path);
    TempDir dir;
    ChildSetup setup;
    setup.closed = c.closed;
    Child child(c.program, c.args, dir.path, setup);
    child.type(c.input);
    const RunResult r = child.finish();
    auto closed = [&](int fd) {
      return std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
    };
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // The screen is the one of the run with every descriptor open.
    EXPECT_EQ(r.out, closed(1) ? "" : open_run.out);
    if (c.unit1) {
      EXPECT_EQ(open_run.status, c.status);
      EXPECT_EQ(read_file(dir.file(c.unit1)), read_file(open_dir.file(c.unit1)));
    } else {
      for (const std::string& a : c.args) EXPECT_FALSE(read_file(dir.file(a))) << a;
    }
  }
}

// A console whose reader has gone ends the program quietly, as any program
// in a pipeline ends when its reader leaves: by SIGPIPE, nothing on standard
// error, and the closing run first.
TEST(BrokenPipe, ConsoleWithoutAReader) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {kTabfun2, {}, kTabfun2Input},
      {kTabfun1, {"out.txt"}, kThreeRowsInput},
      {kMatrix4, {"m.txt"}, kMatrixInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    ChildSetup setup;
    setup.stdout_reader_gone = true;
    Child child(c.program, c.args, dir.path, setup);
    child.type(c.input);
    const RunResult r = child.finish();
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
    // The first prompt met the broken pipe: unit 1 was never connected.
    for (const std::string& a : c.args) EXPECT_FALSE(read_file(dir.file(a))) << a;
  }
}

// Started with SIGPIPE ignored, the program is being asked to report a broken
// pipe as the failed write it is: F6423, the closing, status 1.
TEST(BrokenPipe, IgnoredAtStartIsTheWriteDiagnostic) {
  TempDir dir;
  ChildSetup setup;
  setup.stdout_reader_gone = true;
  std::vector<std::string> shell = {"-c", "trap '' PIPE; exec \"$0\" \"$@\""};
  for (const std::string& w : program_command(kTabfun2)) shell.push_back(w);
  Child child("/bin/sh", shell, dir.path, setup);
  child.type(kTabfun2Input);
  const RunResult r = child.finish();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, write_failed("WRITE", "CON"));
}

// `tabfun2 | head -3` in a shell: the pipeline is quiet and the program's
// status is the death by SIGPIPE, 141 in the shell.
TEST(BrokenPipe, APipelineThroughHead) {
  TempDir dir;
  std::vector<std::string> shell = {
      "-c", "set -o pipefail; \"$0\" \"$@\" < in.txt | head -3 > head.txt; echo $?"};
  for (const std::string& w : program_command(kTabfun2)) shell.push_back(w);
  write_file(dir.file("in.txt"), "1 1000 1\n1 10 1\n");  // 10000 rows
  const RunResult r = run_piped("/bin/bash", shell, "", dir.path);
  EXPECT_EQ(r.out, "141\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("head.txt")),
            kTabfun2AskX.cp866 + "\r\n" + kTabfun2AskY.cp866 + "\r\nx    y     u\r\n");
}

// The usage text too: a reader that has gone ends the program by SIGPIPE;
// with SIGPIPE ignored at the start the failure is said.
TEST(BrokenPipe, TheUsageText) {
  TempDir dir;
  ChildSetup setup;
  setup.stdout_reader_gone = true;
  {
    Child child(kTabfun1, {"--help"}, dir.path, setup);
    const RunResult r = child.finish();
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
  }
  std::vector<std::string> shell = {"-c", "trap '' PIPE; exec \"$0\" \"$@\" --help"};
  for (const std::string& w : program_command(kTabfun1)) shell.push_back(w);
  Child child("/bin/sh", shell, dir.path, setup);
  const RunResult r = child.finish();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tabfun1: cannot write to standard output\n");
}

// The reader of the console leaves while the program waits for unit 1's
// name. The rows then go to the file, and the closing still writes the rows
// buffered for unit 1; the console's owed line end after them meets the
// broken pipe. After a normal end that is the death by SIGPIPE; after a
// failure already reported, the failure's status stays and nothing more is
// said.
TEST(BrokenPipe, RecordsBufferedForUnitOneStillReachTheFile) {
  struct Case {
    std::string input;
    std::string rows;
    std::string err;
    int signal;
    int status;
    const char* why;
  };
  const Case cases[] = {
      {kGuardInput, guard_rows(), kWalkStopY, 0, 1,
       "the walk stops with 298 bytes of rows still buffered"},
      {kThreeRowsInput, kThreeRows, "", SIGPIPE, -1, "a normal end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    Child child(kTabfun1, {}, dir.path);
    child.type(c.input);
    ASSERT_TRUE(child.wait_for(kPrompt));
    child.break_output();
    child.type("w.txt\n");
    const RunResult r = child.finish();
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir.file("w.txt")), c.rows);
  }
}

// A file-size limit (the shell's ulimit -f) is a full device for the file
// that reaches it: the write diagnostic F6422, the closing, status 1, and
// the file holds what fitted. The limit's signal does not end the program.
TEST(FileSizeLimit, AFileThatCannotGrowIsAFullDevice) {
  TempDir dir;
  const RunResult rows_run = run_piped(kTabfun1, {"all.txt"}, kBlocksInput, dir.path);
  ASSERT_EQ(rows_run.status, 0);
  const std::string rows = read_file(dir.file("all.txt")).value_or("");
  const RunResult screen_run = run_piped(kTabfun2, {}, kTabfun2Input, dir.path);
  ASSERT_EQ(screen_run.status, 0);
  ASSERT_GT(screen_run.out.size(), 100u);

  struct Case {
    std::string program;
    std::vector<std::string> words;  // after the program's
    std::string input;
    std::uint64_t limit;
    const char* file;
    std::string err;
    std::string out;
    std::string file_bytes;
    const char* why;
  };
  const Case cases[] = {
      {kTabfun1,
       {"fs.txt"},
       kBlocksInput,
       10000,
       "fs.txt",
       diagnostic(6422, "WRITE", "fs.txt", "no space left on device"),
       kTabfun1Screen + "\r\n",
       rows.substr(0, 10000),
       "unit 1's file: its tenth block fits only in part"},
      {kTabfun1,
       {"fs.txt"},
       kBlocksInput,
       10240,
       "fs.txt",
       diagnostic(6422, "WRITE", "fs.txt", "no space left on device"),
       kTabfun1Screen + "\r\n",
       rows.substr(0, 10240),
       "the eleventh block finds no room at all"},
      {kTabfun2,
       {},
       kTabfun2Input,
       100,
       "out.txt",
       diagnostic(6422, "WRITE", "CON", "no space left on device"),
       "",
       screen_run.out.substr(0, 100),
       "the console redirected to a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir run_dir;
    ChildSetup setup;
    setup.file_size_limit = c.limit;
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" > out.txt"};
    for (const std::string& w : program_command(c.program)) shell.push_back(w);
    shell.insert(shell.end(), c.words.begin(), c.words.end());
    Child child("/bin/sh", shell, run_dir.path, setup);
    child.type(c.input);
    const RunResult r = child.finish();
    EXPECT_EQ(r.signal, 0) << "ended by the file-size signal";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    if (c.program == kTabfun1) {
      EXPECT_EQ(read_file(run_dir.file("out.txt")), c.out);
    }
    EXPECT_TRUE(read_file(run_dir.file(c.file)) == c.file_bytes)
        << read_file(run_dir.file(c.file)).value_or("").size() << " bytes";
  }
}

// The console's reader leaves while tabfun1 writes a large table, whose rows
// go to the file while the console waits for its last line end: the closing
// writes every record handed to unit 1 before the program dies.
TEST(BrokenPipe, UnitOneIsComplete) {
  TempDir clean_dir;
  const std::string big = "0 20 0.01\n0 10 0.5\n";  // 2001 * 21 rows
  const RunResult clean = run_piped(kTabfun1, {"out.txt"}, big, clean_dir.path);
  ASSERT_EQ(clean.status, 0);
  const auto rows = read_file(clean_dir.file("out.txt"));
  ASSERT_TRUE(rows && rows->size() > 100000);

  TempDir dir;
  Child child(kTabfun1, {"out.txt"}, dir.path);
  child.type(big);
  ASSERT_TRUE(child.wait_for(kTabfun1Screen));
  child.break_output();
  const RunResult r = child.finish();
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(read_file(dir.file("out.txt")) == rows) << "unit 1's file is not the clean run's";
}

// A FIFO named as unit 1 is opened for writing only, as any writer opens one:
// the open waits for a reader, and the reader gets every row.
TEST(Fifo, TheOpenWaitsForAReaderThatGetsEveryRow) {
  TempDir dir;
  Fifo fifo(dir.file("ff"));
  Child child(kTabfun1, {"ff"}, dir.path);
  child.type(kThreeRowsInput);
  ASSERT_TRUE(child.wait_for(kTabfun1Screen));
  if (!child.wait_until_in_call(kCallOpenat)) {
    const RunResult r = child.finish();
    FAIL() << "unit 1 did not wait for a reader of its FIFO: the program ended with status "
           << r.status << " before anybody could read its rows";
  }
  fifo.open_reader();
  const std::string rows = fifo.read_to_end();
  const RunResult r = child.finish();
  EXPECT_EQ(rows, kThreeRows);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kTabfun1Screen + "\r\n");
}

// A reader that goes away ends the program with the write diagnostic and the
// closing. The FIFO holds one page, so the program waits for room long before
// its rows are done.
TEST(Fifo, AReaderThatLeavesEndsTheProgramWithTheWriteDiagnostic) {
  TempDir dir;
  Fifo fifo(dir.file("ff"));
  fifo.open_reader_now();
  Child child(kTabfun1, {"ff"}, dir.path);
  child.type(kBlocksInput);
  ASSERT_TRUE(child.wait_until_in_call(kCallWrite, kUnit1Fd));
  fifo.close_reader();
  const RunResult r = child.finish(kHangMs);
  EXPECT_FALSE(r.timed_out) << "the program is a reader of its own FIFO and never learns that "
                               "the reader has gone";
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, write_failed("WRITE", "ff"));
  EXPECT_EQ(r.out, kTabfun1Screen + "\r\n");
}

// Unit 1 named /dev/stdout where standard output is a pipe: the rows go into
// that pipe, and when its reader leaves (as `head -c 100` does) the program
// ends instead of filling the pipe for ever. The console's owed line end
// meets the broken pipe too, and says nothing more.
TEST(Pipe, UnitOneOnStandardOutputEndsWhenTheReaderLeaves) {
  TempDir dir;
  Child child(kTabfun1, {"/dev/stdout"}, dir.path);
  child.type("0 5 0.0001\n0 0 1\n");  // 50001 rows, 2.9 MB
  ASSERT_TRUE(child.wait_for(kTabfun1Screen));
  child.break_output();
  const RunResult r = child.finish(kHangMs);
  EXPECT_FALSE(r.timed_out) << "the program is a reader of its own standard output";
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, write_failed("WRITE", "/dev/stdout"));
}

// Bytes held back from the end of one read (Ctrl-Z and NUL, which a file is
// sought back over) are data of the next: a pipe and a file with the same
// bytes give the same run, and where the held-back bytes sit in the rest of a
// line, the run of the same input without them.
TEST(HeldBackBytes, APipeAndAFileAgree) {
  struct Case {
    std::string input;
    std::string without;  // the same values without the held-back bytes; empty: no such run
    const char* why;
  };
  const std::string nul(1, '\0');
  const std::string values = "1 2 0.5\n1 2 1\n";
  const Case cases[] = {
      {"1 2 0.5" + std::string(120, ' ') + std::string(10, '\0') + "\n1 2 1\n", values,
       "ten NULs across the end of the first read"},
      {"1 2 0.5 \x1a" + nul + "\x1a" + nul + " \n1 2 1 " + nul + nul + "\x1a \n", values,
       "Ctrl-Z and NUL bytes in the rest of each line"},
      {"1 2 0.5" + std::string(125, ' ') + "\x1a\x1a\x1a\x1a \n1 2 1\n", values,
       "Ctrl-Z bytes just past the first read"},
      {"1 2 0.5 " + std::string(300, '\0') + "\n1 2 1\n", "",
       "a read of nothing but NULs is the end of the input, from a pipe as from a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    write_file(dir.file("in.txt"), c.input);
    const RunResult piped = run_piped(kTabfun2, {}, c.input, dir.path);
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" < in.txt"};
    for (const std::string& w : program_command(kTabfun2)) shell.push_back(w);
    const RunResult filed = run_piped("/bin/sh", shell, "", dir.path);
    EXPECT_EQ(piped.out, filed.out);
    EXPECT_EQ(piped.err, filed.err);
    EXPECT_EQ(piped.status, filed.status);
    if (!c.without.empty()) {
      const RunResult plain = run_piped(kTabfun2, {}, c.without, dir.path);
      EXPECT_EQ(plain.status, 0);
      EXPECT_EQ(piped.out, plain.out);
      EXPECT_EQ(piped.err, plain.err);
      EXPECT_EQ(piped.status, plain.status);
    } else {
      EXPECT_EQ(piped.err, diagnostic(6501, "READ", "CON", "end of file"));
    }
  }
}

}  // namespace
}  // namespace rtsup::test
