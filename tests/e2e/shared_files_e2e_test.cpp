// Unit 1's file against the others who use it: another run writing it, the
// program's own standard input, output and error; and standard streams that
// another process sharing them made non-blocking.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_texts.h"
#include "process_harness.h"

namespace rtsup::test {
namespace {

const std::string kTabfun1 = TABFUN1;
const std::string kTabfun2 = TABFUN2;
const std::string kMatrix4 = MATRIX4;

const std::string kMatrixInput = "1 2 3 4\n5 6 7 8\n9 1 2 3\n4 5 6 7\n";
const std::string kInUse = "access denied";

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A program of this build started by the shell with `redirections`, so that
// its standard streams are the files they name.
RunResult run_redirected(const std::string& program, const std::vector<std::string>& args,
                         const std::string& redirections, const std::string& input,
                         const std::string& dir) {
  std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" " + redirections};
  for (const std::string& w : program_command(program)) shell.push_back(w);
  shell.insert(shell.end(), args.begin(), args.end());
  return run_piped("/bin/sh", shell, input, dir);
}

// The first run is held where it has written twelve blocks of its rows and
// still holds the rest: its walk-stop diagnostic waits for room in a full
// standard error. Another run naming the same file is refused at once and
// touches nothing; once the first run has ended, the file is its rows, and
// a later run may use it again.
TEST(SharedFiles, AFileAnotherRunWritesIsInUse) {
  struct Second {
    std::string program;
    std::string input;
  };
  const Second seconds[] = {{kTabfun1, kThreeRowsInput}, {kMatrix4, kMatrixInput}};
  for (const Second& s : seconds) {
    SCOPED_TRACE(s.program);
    TempDir dir;
    Child first(kTabfun1, {"same.txt"}, dir.path);
    const std::size_t junk = first.fill_pipe(2);
    first.type(kGuardInput);
    ASSERT_TRUE(first.wait_until_in_call(kCallWrite, 2));
    const std::string written = read_file(dir.file("same.txt")).value_or("");
    ASSERT_EQ(written.size(), 12u * 1024);

    const RunResult second = run_piped(s.program, {"same.txt"}, s.input, dir.path);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, diagnostic(6414, "OPEN", "same.txt", kInUse));
    if (s.program == kTabfun1) {
      EXPECT_EQ(second.out, kTabfun1Screen + "\r\n");
    }
    EXPECT_TRUE(read_file(dir.file("same.txt")) == written) << "the second run touched the file";

    const RunResult r = first.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(junk, 'J') + kWalkStopY);
    EXPECT_TRUE(read_file(dir.file("same.txt")) == guard_rows());

    const RunResult later = run_piped(kTabfun1, {"same.txt"}, kThreeRowsInput, dir.path);
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(read_file(dir.file("same.txt")), kThreeRows);
  }
}

// Unit 1 named as the program's own standard output or error where that is
// a file: the unit writes through that same open file, which is not emptied,
// so the file holds the console's bytes and the rows in the order they were
// written, exactly as a pipe named /dev/stdout receives them.
TEST(SharedFiles, UnitOneOnTheProgramsOwnOutputFile) {
  TempDir pipe_dir;
  const RunResult piped = run_piped(kTabfun1, {"/dev/stdout"}, kThreeRowsInput, pipe_dir.path);
  ASSERT_EQ(piped.status, 0);
  // The rows follow the header, whose line end the closing writes last.
  const std::string through_pipe = kTabfun1Screen + kThreeRows + "\r\n";
  ASSERT_EQ(piped.out, through_pipe);
  const RunResult piped_blocks = run_piped(kTabfun1, {"/dev/stdout"}, kBlocksInput, pipe_dir.path);
  ASSERT_EQ(piped_blocks.status, 0);

  struct Case {
    std::vector<std::string> args;
    std::string redirections;
    std::string input;
    const char* file;
    std::string old_contents;  // empty: no file before the run
    std::string expected;
    std::string out;  // standard output, when not redirected
    const char* why;
  };
  const Case cases[] = {
      {{"/dev/stdout"},
       "> so.txt",
       kThreeRowsInput,
       "so.txt",
       "",
       through_pipe,
       "",
       "/dev/stdout, standard output a file"},
      {{"f.txt"},
       "> f.txt",
       kThreeRowsInput,
       "f.txt",
       "",
       through_pipe,
       "",
       "the file that standard output is, by its own name"},
      {{"/dev/stdout"},
       "> so.txt",
       kBlocksInput,
       "so.txt",
       "",
       piped_blocks.out,
       "",
       "201 rows: whole blocks while it runs, the rest at the close"},
      {{"/dev/stdout"},
       ">> so.txt",
       kThreeRowsInput,
       "so.txt",
       "old\r\n",
       "old\r\n" + through_pipe,
       "",
       "appended to: what the file held stays"},
      {{"/dev/stderr"},
       "2> e.txt",
       kThreeRowsInput,
       "e.txt",
       "",
       kThreeRows,
       kTabfun1Screen + "\r\n",
       "/dev/stderr, standard error a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    if (!c.old_contents.empty()) write_file(dir.file(c.file), c.old_contents);
    const RunResult r = run_redirected(kTabfun1, c.args, c.redirections, c.input, dir.path);
    EXPECT_EQ(r.status, 0);
    if (std::string(c.file) != "e.txt") {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(read_file(dir.file(c.file)) == c.expected)
        << "the file holds " << read_file(dir.file(c.file)).value_or("").size() << " bytes, "
        << c.expected.size() << " expected";
  }
}

// Unit 1 named as the program's own standard input, a pipe or a file: the
// rows would fill a pipe that only the program itself empties, or empty the
// input it is reading. The file is in use; nothing is written to it.
TEST(SharedFiles, UnitOneOnTheProgramsOwnInputIsInUse) {
  struct Case {
    std::vector<std::string> args;
    std::string redirections;  // empty: standard input is the harness's pipe
    const char* why;
  };
  const Case cases[] = {
      {{"/dev/stdin"}, "", "/dev/stdin, standard input a pipe"},
      {{"/dev/stdin"}, "< in.txt", "/dev/stdin, standard input a file"},
      {{"in.txt"}, "< in.txt", "the file that standard input is, by its own name"},
  };
  // A grid of a million rows, far more than a pipe holds.
  const std::string grid = "0 80 0.08\n0 10 0.01\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    write_file(dir.file("in.txt"), grid);
    const RunResult r = c.redirections.empty()
                            ? run_piped(kTabfun1, c.args, grid, dir.path)
                            : run_redirected(kTabfun1, c.args, c.redirections, "", dir.path);
    EXPECT_FALSE(r.timed_out) << "the program writes into its own input";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, diagnostic(6414, "OPEN", c.args[0], kInUse));
    EXPECT_EQ(r.out, kTabfun1Screen + "\r\n");
    EXPECT_TRUE(read_file(dir.file("in.txt")) == grid) << "the input was written to";
  }
}

// Standard descriptors that another process sharing them has made
// non-blocking: a read that finds no data yet, and a write that finds the
// pipe full, wait until the descriptor is ready and go on; the run is the
// one with ordinary descriptors.
TEST(NonBlockingStreams, ReadsAndWritesWaitUntilReady) {
  // Long enough that the program reaches its read, or fills the pipe,
  // before the test goes on; any shorter only makes the test weaker.
  constexpr auto kWhile = std::chrono::milliseconds(200);
  const std::string big_grid = "1 2 0.01\n1 2 0.05\n";  // 2121 rows, more than a pipe holds
  TempDir dir;

  {
    SCOPED_TRACE("standard input: the data comes after the first read");
    const RunResult plain = run_piped(kTabfun2, {}, "1 2 1\n1 2 1\n", dir.path);
    ChildSetup setup;
    setup.nonblocking = {0};
    Child child(kTabfun2, {}, dir.path, setup);
    ASSERT_TRUE(child.wait_for(kTabfun2AskX.cp866));
    std::this_thread::sleep_for(kWhile);
    child.type("1 2 1\n");
    std::this_thread::sleep_for(kWhile);
    child.type("1 2 1\n");
    const RunResult r = child.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, plain.out);
  }
  {
    SCOPED_TRACE("standard output: a reader that reads late");
    const RunResult plain = run_piped(kTabfun2, {}, big_grid, dir.path);
    ASSERT_GT(plain.out.size(), 65536u);
    ChildSetup setup;
    setup.nonblocking = {1};
    Child child(kTabfun2, {}, dir.path, setup);
    child.type(big_grid);
    std::this_thread::sleep_for(kWhile);
    const RunResult r = child.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == plain.out)
        << r.out.size() << " bytes, " << plain.out.size() << " expected";
  }
  {
    SCOPED_TRACE("standard error: a diagnostic into a full pipe");
    ChildSetup setup;
    setup.nonblocking = {2};
    Child child(kTabfun1, {"w.txt"}, dir.path, setup);
    const std::size_t junk = child.fill_pipe(2);
    child.type(kGuardInput);
    std::this_thread::sleep_for(kWhile);
    const RunResult r = child.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(junk, 'J') + kWalkStopY);
    EXPECT_TRUE(read_file(dir.file("w.txt")) == guard_rows());
  }
}

}  // namespace
}  // namespace rtsup::test
