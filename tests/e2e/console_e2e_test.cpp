// The support layer in a real process: the console driver through pipes (two
// console connections) and through a pseudo-terminal (one shared connection).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_bytes.h"
#include "process_harness.h"

namespace rtsup::test {
namespace {

const std::string kDriver = CONSOLE_DRIVER;

struct Case {
  std::vector<std::string> steps;
  EnvOverrides env;
  std::string out;  // standard output, identical on a pipe and on the terminal
  std::string err;
  int status;
  const char* why;
};

const Case kCases[] = {
    {{}, {}, "", "", 0, "nothing written: nothing at program end"},
    {{"t:first"}, {}, "first\r\n", "", 0, "the first record has nothing before it"},
    {{"t:a", "t:b"}, {}, "a\r\nb\r\n", "", 0, "a later record starts with CR LF"},
    {{"c:0a"}, {}, "\r\na\r\n", "", 0, "\"0\" first: one CR LF"},
    {{"t:a", "c:0b"}, {}, "a\r\n\r\nb\r\n", "", 0, "\"0\" with a line end owed: two"},
    {{"c:1a", "t:b", "c:1c"},
     {},
     "\r\n\f\b \ra\r\nb\r\n\f\b \rc\r\n",
     "",
     0,
     "\"1\" the same six bytes, owed or not"},
    {{"t:abc", "c:+X"}, {}, "abc\rX\r\n", "", 0, "\"+\" returns to the line's start"},
    {{"t:a", "c:", "t:b"}, {}, "a\r\n\r\nb\r\n", "", 0, "an empty record shows as an empty line"},
    {{"n:"}, {}, "\r\n", "", 0, "a statement with no items"},
    {{"r:2.5", "i:-5"},
     {},
     "       2.500000\r\n         -5\r\n",
     "",
     0,
     "numeric items without the record's leading blank"},
#if defined(__x86_64__)
    // Only the x86's division traps on a zero divisor; no path of the layer
    // divides by a value that can be zero, so elsewhere R6003 never arises.
    {{"t:a", "div0"},
     {},
     "a\r\n",
     "\r\nrun-time error R6003\r\n- integer divide by 0\r\n",
     255,
     "integer division by zero: exit routines run"},
#endif
    {{"t:a", "fdiv0"},
     {},
     "a\r\n",
     fp_error("03", "divide by 0"),
     131,
     "a trapped division by zero"},
    {{"t:a", "fatal:6000"},
     {},
     "a",
     "\r\nrun-time error R6000\r\n- stack overflow\r\n",
     255,
     "R6000 ends at once: no line end"},
    {{"t:a", "fatal:6002"},
     {},
     "a",
     "\r\nrun-time error R6002\r\n- floating point not loaded\r\n",
     255,
     "R6002 ends at once"},
    {{"t:a", "fatal:6009"},
     {},
     "a",
     "\r\nrun-time error R6009\r\n- not enough space for environment\r\n",
     255,
     "R6009 ends at once"},
    {{"t:a", "fatal:6003"},
     {},
     "a\r\n",
     "\r\nrun-time error R6003\r\n- integer divide by 0\r\n",
     255,
     "R6003 reported directly"},
    {{"io:6501"},
     {},
     "",
     "\r\nrun-time error F6501\r\n- end of file\r\n",
     1,
     "no statement yet: no context"},
    {{"t:a", "io:6422"},
     {},
     "a\r\n",
     "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n",
     1,
     "the last statement's context"},
    {{"fp:1"}, {}, "", fp_error("01", "invalid"), 129, ""},
    {{"fp:2"}, {}, "", fp_error("02", "denormal"), 130, ""},
    {{"fp:3"}, {}, "", fp_error("03", "divide by 0"), 131, ""},
    {{"fp:4"}, {}, "", fp_error("04", "overflow"), 132, ""},
    {{"fp:5"}, {}, "", fp_error("05", "underflow"), 133, ""},
    {{"fp:6"}, {}, "", fp_error("06", "inexact"), 134, ""},
    {{"fp:7"}, {}, "", fp_error("07", "unemulated"), 135, ""},
    {{"fp:8"}, {}, "", fp_error("08", "square root"), 136, ""},
    {{"fp:9"}, {}, "", fp_error("09", ""), 137, "the kind without a text"},
    {{"fp:10"}, {}, "", fp_error("10", "stack overflow"), 138, ""},
    {{"fp:11"}, {}, "", fp_error("11", "stack underflow"), 139, ""},
    {{"fp:12"}, {}, "", fp_error("12", "explicitly generated"), 140, ""},
    {{"math:1:** "},
     {},
     "",
     "\r\nrun-time error M6201: MATH\r\n- ** : DOMAIN error\r\n",
     1,
     "the power's report name keeps its blank"},
    {{"math:2:log10"}, {}, "", "\r\nrun-time error M6202: MATH\r\n- log10: SING error\r\n", 1, ""},
    {{"math:3:exp"}, {}, "", "\r\nrun-time error M6203: MATH\r\n- exp: OVERFLOW error\r\n", 1, ""},
    {{"math:5:tan"}, {}, "", "\r\nrun-time error M6205: MATH\r\n- tan: TLOSS error\r\n", 1, ""},
    {{"math:4:exp", "math:6:exp", "t:on"},
     {},
     "on\r\n",
     "",
     0,
     "underflow and partial loss are not reported"},
    {{"t:a"}, {{"NO87", "emulated"}}, "emulated\r\na\r\n", "", 0, "NO87's value comes first"},
    {{"t:a"}, {{"NO87", "   "}}, "a\r\n", "", 0, "NO87 of blanks: nothing"},
};

TEST(ConsoleE2e, ThroughPipes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    SCOPED_TRACE(c.steps.empty() ? std::string("(no steps)") : c.steps.back());
    TempDir dir;
    const RunResult r = run_piped(kDriver, c.steps, "", dir.path, c.env);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.signal, 0);
  }
}

TEST(ConsoleE2e, ThroughATerminal) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    SCOPED_TRACE(c.steps.empty() ? std::string("(no steps)") : c.steps.back());
    TempDir dir;
    const RunResult r = run_pty(kDriver, c.steps, {}, dir.path, c.env);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.timed_out);
  }
}

// Output, a read, output: on the terminal the owed line end comes before the
// read, so the typing starts on a new line; through pipes the same bytes come
// out, the CR LF written by the next record instead.
TEST(ConsoleE2e, ReadBetweenRecords) {
  struct ReadCase {
    std::vector<std::string> steps;
    std::string typed;     // on the terminal, after the prompt and its CR LF
    std::string echo;      // what the terminal echoes of it
    std::string piped_in;  // the same line through a pipe
    std::string out;       // the program's own bytes, identical both ways
    const char* why;
  };
  const ReadCase cases[] = {
      {{"t:x?", "read", "rv"},
       "1.5\r",
       "1.5\n",
       "1.5\n",
       "x?\r\n       1.500000\r\n",
       "a record after the read starts without CR LF on the terminal"},
      {{"t:x?", "read"},
       "7\r",
       "7\n",
       "7\r\n",
       "x?\r\n",
       "a read at the end: nothing more on the terminal, the owed CR LF on the pipe"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const RunResult piped = run_piped(kDriver, c.steps, c.piped_in, dir.path);
    EXPECT_EQ(piped.out, c.out);
    EXPECT_EQ(piped.status, 0);
    const RunResult tty = run_pty(kDriver, c.steps, {{"x?\r\n", c.typed}}, dir.path);
    const std::string prompt = "x?\r\n";
    EXPECT_EQ(tty.out, prompt + c.echo + c.out.substr(prompt.size()));
    EXPECT_EQ(tty.status, 0);
    EXPECT_EQ(tty.err, "");
  }
}

TEST(ConsoleE2e, CtrlZAtAPromptEndsTheInput) {
  TempDir dir;
  const RunResult r = run_pty(kDriver, {"t:x?", "read"}, {{"x?\r\n", "\x1a\r"}}, dir.path);
  EXPECT_EQ(r.err, "\r\nrun-time error F6501: READ(CON)\r\n- end of file\r\n");
  EXPECT_EQ(r.status, 1);
  // The echo of the typed line, then the owed line end paid at the close.
  EXPECT_EQ(r.out, "x?\r\n\x1a\n\r\n");
}

TEST(ConsoleE2e, UnitOneFile) {
  TempDir dir;
  const RunResult r = run_piped(kDriver, {"t:a", "u1t:row1", "u1c:0x", "u1n:", "t:b"}, "", dir.path,
                                {{"DRIVER_FILES", "out.txt"}});
  EXPECT_EQ(r.out, "a\r\nb\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("out.txt")), " row1\r\n0x\r\n \r\n");
}

TEST(ConsoleE2e, UnitOneFileCompletedAfterAFailure) {
  TempDir dir;
#if defined(__x86_64__)
  const RunResult r = run_piped(kDriver, {"u1t:row1", "u1t:row2", "div0"}, "", dir.path,
                                {{"DRIVER_FILES", "out.txt"}});
  EXPECT_EQ(r.status, 255);
#else
  // No integer division traps here (see the table above): a floating-point trap.
  const RunResult r = run_piped(kDriver, {"u1t:row1", "u1t:row2", "fdiv0"}, "", dir.path,
                                {{"DRIVER_FILES", "out.txt"}});
  EXPECT_EQ(r.status, 131);
#endif
  EXPECT_EQ(read_file(dir.file("out.txt")), " row1\r\n row2\r\n");
}

TEST(ConsoleE2e, FullDeviceOnUnitOne) {
  TempDir dir;
  const RunResult r =
      run_piped(kDriver, {"t:a", "u1t:row"}, "", dir.path, {{"DRIVER_FILES", "/dev/full"}});
  EXPECT_EQ(r.err, "\r\nrun-time error F6422: CLOSE(/dev/full)\r\n- no space left on device\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a\r\n") << "the console's owed line end is still written";
}

}  // namespace
}  // namespace rtsup::test
