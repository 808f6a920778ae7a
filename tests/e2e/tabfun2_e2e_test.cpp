// tabfun2 end to end: the dialogue, the grid walk with both branches of u,
// the stops at y = 0 and the guard against walks that cannot end, through
// pipes and through a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_bytes.h"
#include "process_harness.h"
#include "program_texts.h"

namespace rtsup::test {
namespace {

const std::string kTabfun2 = TABFUN2;

const std::string kPromptX = kTabfun2AskX.cp866;
const std::string kPromptY = kTabfun2AskY.cp866;
const std::string kHeader = "x    y     u";

// A row as the console shows it: the record's leading blank is consumed as
// carriage control, so the line starts with x's own field.
std::string row(const std::string& x, const std::string& y, const std::string& u) {
  auto field = [](const std::string& t) { return std::string(15 - t.size(), ' ') + t; };
  return field(x) + "   " + field(y) + "   " + field(u);
}

// Standard output through pipes: each record after the first starts with the
// line end the previous one owes; the program end pays the last one.
std::string piped_screen(const std::vector<std::string>& rows) {
  std::string s = kPromptX + "\r\n" + kPromptY + "\r\n" + kHeader;
  for (const std::string& r : rows) s += "\r\n" + r;
  return s + "\r\n";
}

std::string walk_stop(const char* step, const char* coordinate, const char* end) {
  return std::string("\r\nrun-time error: grid walk cannot end\r\n- step ") + step +
         " does not advance " + coordinate + " toward " + end + "\r\n";
}

struct Case {
  const char* why;
  std::string input;
  std::vector<std::string> rows;
  std::string err;
  int status;
};

const std::string kOne = "1.000000";
const Case kCases[] = {
    {"both branches on a 2 by 2 grid",
     "1 2 1\n1 2 1\n",
     {row(kOne, kOne, kOne), row(kOne, "2.000000", "-143.413200"), row("2.000000", kOne, kOne),
      row("2.000000", "2.000000", kOne)},
     "",
     0},
    {"tangent above 1 is the value itself",
     "1.6 1.6 1\n1 1 1\n",
     {row("1.600000", kOne, "1.423102")},
     "",
     0},
    {"a repeat count's leading zeros, 101 of them, leave it three",
     std::string(101, '0') + "3*1\n1 1 1\n",
     {row(kOne, kOne, kOne)},
     "",
     0},
    {"x = 0 takes the first branch: u = 2",
     "0 0 1\n1 1 1\n",
     {row("0.000000E+00", kOne, "2.000000")},
     "",
     0},
    {"negative x and y of the same sign take the tangent branch",
     "-2 -2 1\n-1 -1 1\n",
     {row("-2.000000", "-1.000000", kOne)},
     "",
     0},
    {"xn above xk: one pass of the outer loop",
     "3 1 1\n1 1 1\n",
     {row("3.000000", kOne, kOne)},
     "",
     0},
    {"a negative step that leaves the bound is not stopped by the guard",
     "5 1 -1\n1 1 1\n",
     {row("5.000000", kOne, "10.173580")},
     "",
     0},
    {"y = 0 with x not 0: division by zero after the rows before it",
     "1 1 1\n-1 1 1\n",
     {row(kOne, "-1.000000", "-143.413200")},
     fp_error("03", "divide by 0"),
     131},
    {"y = 0 at the first point: nothing but the header",
     "1 1 1\n0 0 1\n",
     {},
     fp_error("03", "divide by 0"),
     131},
    {"x = 0 and y = 0: invalid operation", "0 0 1\n0 0 1\n", {}, fp_error("01", "invalid"), 129},
    {"a zero x step would repeat x for ever",
     "1 2 0\n1 1 1\n",
     {row(kOne, kOne, kOne)},
     walk_stop("hx", "x", "xk"),
     1},
    {"a y step too small to change y",
     "1 1 1\n1e8 2e8 1\n",
     {row(kOne, "1.000000E+08", "-143.413200")},
     walk_stop("hy", "y", "yk"),
     1},
    {"a zero x step at the end: its single column, then a normal end",
     "2 2 0\n1 2 1\n",
     {row("2.000000", kOne, kOne), row("2.000000", "2.000000", kOne)},
     "",
     0},
    {"a zero y step at the end",
     "1 2 1\n1 1 0\n",
     {row(kOne, kOne, kOne), row("2.000000", kOne, kOne)},
     "",
     0},
};

TEST(Tabfun2E2e, ThroughPipes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const RunResult r = run_piped(kTabfun2, {}, c.input, dir.path);
    EXPECT_EQ(r.out, piped_screen(c.rows));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.timed_out);
  }
}

TEST(Tabfun2E2e, AccumulatedRoundingStillReachesTheEnd) {
  // Ten steps of 0.1 stop just short of 1.0 or just past it; the tolerance of
  // a thousandth of the step tabulates eleven values, and the guard never
  // interferes with a walk that advances.
  TempDir dir;
  const RunResult r = run_piped(kTabfun2, {}, "0 1 0.1\n1 1 1\n", dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::size_t rows = 0;
  for (std::size_t p = r.out.find(kHeader); (p = r.out.find("\r\n", p + 1)) != std::string::npos;)
    ++rows;
  EXPECT_EQ(rows, 12u);  // eleven rows and the final line end
  EXPECT_NE(r.out.find("\r\n" + row("1.000000", kOne, kOne)), std::string::npos);
}

TEST(Tabfun2E2e, ThroughATerminal) {
  // Keyboard and screen share one connection: CR LF before each read, the
  // typed line echoed by the terminal, and no CR LF before the record after it.
  TempDir dir;
  const RunResult r = run_pty(
      kTabfun2, {}, {{kPromptX + "\r\n", "1 2 1\r"}, {kPromptY + "\r\n", "1 1 1\r"}}, dir.path);
  const std::string expected = kPromptX + "\r\n" + "1 2 1\n" + kPromptY + "\r\n" + "1 1 1\n" +
                               kHeader + "\r\n" + row(kOne, kOne, kOne) + "\r\n" +
                               row("2.000000", kOne, kOne) + "\r\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.timed_out);
}

TEST(Tabfun2E2e, TheTerminalEditsTheLineBeforeTheProgramReadsIt) {
  // A typed 5 erased with the erase key: the terminal echoes the erasure and
  // the program reads only the edited line.
  TempDir dir;
  const RunResult r = run_pty(kTabfun2, {},
                              {{kPromptX + "\r\n",
                                "1 5\x7f"
                                "2 1\r"},
                               {kPromptY + "\r\n", "1 1 1\r"}},
                              dir.path);
  const std::string expected = kPromptX + "\r\n" + "1 5\b \b2 1\n" + kPromptY + "\r\n" + "1 1 1\n" +
                               kHeader + "\r\n" + row(kOne, kOne, kOne) + "\r\n" +
                               row("2.000000", kOne, kOne) + "\r\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
}

TEST(Tabfun2E2e, StopOnATerminalKeepsTheRowsOnTheScreen) {
  TempDir dir;
  const RunResult r = run_pty(
      kTabfun2, {}, {{kPromptX + "\r\n", "1 1 1\r"}, {kPromptY + "\r\n", "-1 1 1\r"}}, dir.path);
  // After the diagnostic the close still pays the owed line end.
  const std::string expected = kPromptX + "\r\n" + "1 1 1\n" + kPromptY + "\r\n" + "-1 1 1\n" +
                               kHeader + "\r\n" + row(kOne, "-1.000000", "-143.413200") + "\r\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, fp_error("03", "divide by 0"));
  EXPECT_EQ(r.status, 131);
}

TEST(Tabfun2E2e, StandardOutputToAFileGetsTheScreenBytes) {
  // Redirected to a regular file, the console still applies carriage control:
  // the file holds the same bytes a pipe receives.
  TempDir dir;
  const std::string input = "1 2 1\n1 2 1\n";
  const RunResult piped = run_piped(kTabfun2, {}, input, dir.path);
  std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" > screen.txt"};
  for (const std::string& w : program_command(kTabfun2)) shell.push_back(w);
  const RunResult filed = run_piped("/bin/sh", shell, input, dir.path);
  EXPECT_EQ(filed.status, 0);
  EXPECT_EQ(filed.out, "");
  EXPECT_EQ(read_file(dir.file("screen.txt")), piped.out);
}

TEST(Tabfun2E2e, EndOfInputAtTheFirstPrompt) {
  TempDir dir;
  const RunResult r = run_piped(kTabfun2, {}, "", dir.path);
  EXPECT_EQ(r.out, kPromptX + "\r\n");
  EXPECT_EQ(r.err, "\r\nrun-time error F6501: READ(CON)\r\n- end of file\r\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Tabfun2E2e, No87TextComesFirst) {
  TempDir dir;
  const RunResult r = run_piped(kTabfun2, {}, "1 1 1\n1 1 1\n", dir.path, {{"NO87", "  emulated"}});
  EXPECT_EQ(r.out, "emulated\r\n" + piped_screen({row(kOne, kOne, kOne)}));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace rtsup::test
