// tabfun1 as a real process, through pipes and through a pseudo-terminal:
// the dialogue on the console, the rows in unit 1's file, how the run ends.
//
// The rows were computed apart from the program by tabfun1_rows.py (inputs
// read as double then single, every extended step at 64 bits, u at 200 bits
// rounded to single once, the free-form real texts laid out from the exact
// decimal value); the test lays them out in their 15-column fields.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "process_harness.h"
#include "program_texts.h"

namespace rtsup::test {
namespace {

const std::string kTabfun1 = TABFUN1;

// The expected console bytes are the cp866 form in the pipe tests and the terminal tests alike.
// Neither prompt holds a line end, because the program writes the line end separately and each
// test adds it where it is due.
const std::string kAskX = kTabfun1AskX.cp866;
const std::string kAskY = kTabfun1AskY.cp866;
const std::string kHeader = "x   y   u";
// The CR LF between the two lines belongs to the prompt, but nothing follows "UNIT 1? ": the
// answer is typed on that same line, and the line end after it stays owed.
const std::string kPrompt = "File name missing or blank - please enter file name\r\nUNIT 1? ";
// Like the other diagnostics here, the text starts with its own CR LF. It is compared with
// standard error only, so that CR LF must not be counted among the line ends expected on the
// console.
const std::string kGuardX =
    "\r\nrun-time error: grid walk cannot end\r\n- step hx does not advance x toward xk\r\n";
const std::string kGuardY =
    "\r\nrun-time error: grid walk cannot end\r\n- step hy does not advance y toward yk\r\n";
const std::string kOverflow =
    "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";

// One expected row, as bare number texts without padding. They carry seven significant digits,
// with an exponent for zero and for magnitudes below 1, so 0.1 is "1.000000E-01" while 1 is
// "1.000000". A u such as 148.6968 is filled up with zeros to "148.696800".
struct Row {
  const char* x;
  const char* y;
  const char* u;
};

// Right-aligns a number text in 15 columns: "1.000000" has 8 characters and gets 7 blanks,
// "-9.930538E-01" has 13 and gets 2. The text must not exceed 15 characters, because the
// subtraction is unsigned and would wrap around to a huge count.
std::string field(const char* text) {
  const std::string t = text;
  return std::string(15 - t.size(), ' ') + t;
}

// A row in the file: a blank, x, 3 blanks, y, 4 blanks, u, 3 blanks, CR LF.
std::string file_of(const std::vector<Row>& rows) {
  std::string f;
  for (const Row& r : rows) {
    const std::string line =
        std::string(" ") + field(r.x) + "   " + field(r.y) + "    " + field(r.u) + "   ";
    // Guards the layout itself: 1 + 15 + 3 + 15 + 4 + 15 + 3 = 56, and CR LF makes 58 bytes a row,
    // the size that the block arithmetic of the full-device test rests on. It has to be an EXPECT,
    // since a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(line.size(), 56u);
    f += line + "\r\n";
  }
  return f;
}

// How a run is expected to end. err_of and status_of turn it into the diagnostic and the exit
// status, so a case states its outcome once.
enum class End { normal, overflow, guard_x, guard_y };

struct Case {
  // Holds no line end, because each test adds its own: LF or CR LF through a pipe, CR for the
  // Enter key on the terminal.
  const char* x_line;  // the values typed for xn, xk, hx
  const char* y_line;  // for yn, yk, hy
  // The rows in file order, with y running fastest. For a run that ends in a diagnostic these are
  // the rows computed before it, which must still be in the file.
  std::vector<Row> rows;
  End end;
  const char* why;
};

// The u values follow three branches: exp(-y) + x up to x + y = 7, exp(x) + cos(x) from x + y =
// 11, and x times the fifth power of sin(x) between them. For example, x = 4, y = 4 gives 4 *
// (-0.7568)^5 = -0.99305. The guard cases come in contrasting pairs: a step that does not advance
// is an error only while the coordinate is still short of its end, so "0 1 0" stops with the guard
// and "1 1 0" ends normally.
const Case kCases[] = {
    {"0 1 0.5",
     "0 0 1",
     {{"0.000000E+00", "0.000000E+00", "1.000000"},
      {"5.000000E-01", "0.000000E+00", "1.500000"},
      {"1.000000", "0.000000E+00", "2.000000"}},
     End::normal,
     "three x values"},
    {"0 1 0.1",
     "0 0 1",
     {{"0.000000E+00", "0.000000E+00", "1.000000"},
      {"1.000000E-01", "0.000000E+00", "1.100000"},
      {"2.000000E-01", "0.000000E+00", "1.200000"},
      {"3.000000E-01", "0.000000E+00", "1.300000"},
      {"4.000000E-01", "0.000000E+00", "1.400000"},
      {"5.000000E-01", "0.000000E+00", "1.500000"},
      {"6.000000E-01", "0.000000E+00", "1.600000"},
      {"7.000000E-01", "0.000000E+00", "1.700000"},
      {"8.000001E-01", "0.000000E+00", "1.800000"},
      {"9.000001E-01", "0.000000E+00", "1.900000"},
      {"1.000000", "0.000000E+00", "2.000000"}},
     End::normal,
     "0 1 0.1: the last x, 1.0000001 by rounding, is within the tolerance: eleven values"},
    {"0 0 1",
     "0 1 0.1",
     {{"0.000000E+00", "0.000000E+00", "1.000000"},
      {"0.000000E+00", "1.000000E-01", "9.048374E-01"},
      {"0.000000E+00", "2.000000E-01", "8.187308E-01"},
      {"0.000000E+00", "3.000000E-01", "7.408182E-01"},
      {"0.000000E+00", "4.000000E-01", "6.703200E-01"},
      {"0.000000E+00", "5.000000E-01", "6.065307E-01"},
      {"0.000000E+00", "6.000000E-01", "5.488116E-01"},
      {"0.000000E+00", "7.000000E-01", "4.965853E-01"},
      {"0.000000E+00", "8.000001E-01", "4.493289E-01"},
      {"0.000000E+00", "9.000001E-01", "4.065696E-01"},
      {"0.000000E+00", "1.000000", "3.678794E-01"}},
     End::normal,
     "the same in y: eleven values"},
    {"0 2 0.1",
     "0 0 1",
     {{"0.000000E+00", "0.000000E+00", "1.000000"}, {"1.000000E-01", "0.000000E+00", "1.100000"},
      {"2.000000E-01", "0.000000E+00", "1.200000"}, {"3.000000E-01", "0.000000E+00", "1.300000"},
      {"4.000000E-01", "0.000000E+00", "1.400000"}, {"5.000000E-01", "0.000000E+00", "1.500000"},
      {"6.000000E-01", "0.000000E+00", "1.600000"}, {"7.000000E-01", "0.000000E+00", "1.700000"},
      {"8.000001E-01", "0.000000E+00", "1.800000"}, {"9.000001E-01", "0.000000E+00", "1.900000"},
      {"1.000000", "0.000000E+00", "2.000000"},     {"1.100000", "0.000000E+00", "2.100000"},
      {"1.200000", "0.000000E+00", "2.200000"},     {"1.300000", "0.000000E+00", "2.300000"},
      {"1.400000", "0.000000E+00", "2.400000"},     {"1.500000", "0.000000E+00", "2.500000"},
      {"1.600000", "0.000000E+00", "2.600000"},     {"1.700000", "0.000000E+00", "2.700000"},
      {"1.800000", "0.000000E+00", "2.800000"},     {"1.900000", "0.000000E+00", "2.900000"},
      {"2.000000", "0.000000E+00", "3.000000"}},
     End::normal,
     "21 rows, 1218 bytes: a block while running and the rest at close"},
    {"3 3 1",
     "4 4 1",
     {{"3.000000", "4.000000", "3.018316"}},
     End::normal,
     "x + y exactly 7: branch 1, exp(-4) + 3"},
    {"5 5 1",
     "6 6 1",
     {{"5.000000", "6.000000", "148.696800"}},
     End::normal,
     "x + y exactly 11: branch 3, exp(5) + cos(5)"},
    {"4 4 1",
     "4 4 1",
     {{"4.000000", "4.000000", "-9.930538E-01"}},
     End::normal,
     "branch 2 with sin x < 0: a negative fifth power"},
    {"0 0 1",
     "8 8 1",
     {{"0.000000E+00", "8.000000", "0.000000E+00"}},
     End::normal,
     "branch 2 with x = 0: u = 0"},
    {"3 4 0.5",
     "4 7 1.5",
     {{"3.000000", "4.000000", "3.018316"},
      {"3.000000", "5.500000", "1.679052E-04"},
      {"3.000000", "7.000000", "1.679052E-04"},
      {"3.500000", "4.000000", "-1.858926E-02"},
      {"3.500000", "5.500000", "-1.858926E-02"},
      {"3.500000", "7.000000", "-1.858926E-02"},
      {"4.000000", "4.000000", "-9.930538E-01"},
      {"4.000000", "5.500000", "-9.930538E-01"},
      {"4.000000", "7.000000", "53.944510"}},
     End::normal,
     "a grid over all three branches, y fastest"},
    {"5 1 1",
     "0 1 1",
     {{"5.000000", "0.000000E+00", "6.000000"}, {"5.000000", "1.000000", "5.367879"}},
     End::normal,
     "xn > xk: the outer body once"},
    {"0 1 1",
     "5 4 1",
     {{"0.000000E+00", "5.000000", "6.737947E-03"}, {"1.000000", "5.000000", "1.006738"}},
     End::normal,
     "yn > yk: one row per x"},
    {"2 2 1", "3 3 1", {{"2.000000", "3.000000", "2.049787"}}, End::normal, "a one-row grid"},
    {"1 0 -0.5",
     "2 1 -1",
     {{"1.000000", "2.000000", "1.135335"}},
     End::normal,
     "negative steps from above the end: one row, never stopped by the guard"},
    {"0 0 1",
     "16777214 16777218 2",
     {{"0.000000E+00", "1.677721E+07", "2.000000"},
      {"0.000000E+00", "1.677722E+07", "2.000000"},
      {"0.000000E+00", "1.677722E+07", "2.000000"}},
     End::normal,
     "a step of 2 at 2^24 still advances"},
    {"80 100 5",
     "50 50 1",
     {{"80.000000", "50.000000", "5.540622E+34"}, {"85.000000", "50.000000", "8.223013E+36"}},
     End::overflow,
     "exp(90) + cos(90) overflows the store: M6104 with the earlier rows kept"},
    {"0 1 0",
     "0 0 1",
     {{"0.000000E+00", "0.000000E+00", "1.000000"}},
     End::guard_x,
     "a zero step in x"},
    {"0 1 -1",
     "0 0 1",
     {{"0.000000E+00", "0.000000E+00", "1.000000"}},
     End::guard_x,
     "a negative step below the end in x"},
    {"0 0 1",
     "0 1 0",
     {{"0.000000E+00", "0.000000E+00", "1.000000"}},
     End::guard_y,
     "a zero step in y"},
    {"0 0 1",
     "16777214 16777218 1",
     {{"0.000000E+00", "1.677721E+07", "2.000000"},
      {"0.000000E+00", "1.677722E+07", "2.000000"},
      {"0.000000E+00", "1.677722E+07", "2.000000"}},
     End::guard_y,
     "a step of 1 stops advancing at 2^24"},
    {"0 0 1",
     "1e8 2e8 1",
     {{"0.000000E+00", "1.000000E+08", "2.000000"}},
     End::guard_y,
     "a step lost in rounding from the first advance"},
    {"1 1 0",
     "0 0 1",
     {{"1.000000", "0.000000E+00", "2.000000"}},
     End::normal,
     "a zero x step at the end: its single column, then a normal end"},
    {"0 0 1",
     "2 2 0",
     {{"0.000000E+00", "2.000000", "1.353353E-01"}},
     End::normal,
     "a zero y step at the end"},
    {"0 0 1",
     "1e8 1e8 1",
     {{"0.000000E+00", "1.000000E+08", "2.000000"}},
     End::normal,
     "a step lost in rounding, the coordinate at its end"},
    {"2 1 0",
     "0 0 1",
     {{"2.000000", "0.000000E+00", "3.000000"}},
     End::normal,
     "a zero step beyond the end: the bottom test fails first"},
};

// The default stands for a normal end, which leaves standard error empty. A new End value without
// its own case would land there too, and so expect no diagnostic.
std::string err_of(End end) {
  switch (end) {
    case End::overflow:
      return kOverflow;
    case End::guard_x:
      return kGuardX;
    case End::guard_y:
      return kGuardY;
    default:
      return "";
  }
}

// Here the default covers both guards, unlike in err_of, where it means a normal end. A new End
// value therefore needs a look at both functions.
int status_of(End end) {
  switch (end) {
    case End::normal:
      return 0;
    case End::overflow:
      return 132;
    default:
      return 1;
  }
}

// Binary mode keeps CR LF and other bytes as given. The stream is a temporary, closed at the end
// of the statement, so the bytes are in the file before a program is started on it.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// With a file-name argument no prompt is shown; an existing longer file is
// emptied first. Without one, the prompt follows the header's owed CR LF and
// the answer comes on the line after the values (CR LF line ends here).
TEST(Tabfun1E2e, ThroughPipes) {
  for (const Case& c : kCases) {
    for (const bool with_argument : {true, false}) {
      SCOPED_TRACE(std::string(c.why) + (with_argument ? " (argument)" : " (prompt)"));
      TempDir dir;
      std::vector<std::string> args;
      std::string in;
      // The line end after each text is owed until the console is used again, so it appears in
      // front of the next text. The header's is left off here because what follows it depends on
      // the way the file name is given.
      std::string out = kAskX + "\r\n" + kAskY + "\r\n" + kHeader;
      if (with_argument) {
        args = {"out.txt"};
        // 5002 bytes, more than the longest expected table (21 rows, 1218 bytes), so a program
        // that wrote over the old content without emptying the file would leave a tail of 'o' and
        // fail the comparison.
        write_file(dir.file("out.txt"), std::string(5000, 'o') + "\r\n");
        in = std::string(c.x_line) + "\n" + c.y_line + "\n";
      } else {
        in = std::string(c.x_line) + "\r\n" + c.y_line + "\r\n" + "out.txt\r\n";
        // The header's owed line end is paid before the prompt, and the prompt then owes one
        // itself. That is why the comparison below adds a single CR LF in both variants.
        out += "\r\n" + kPrompt;
      }
      const RunResult r = run_piped(kTabfun1, args, in, dir.path);
      EXPECT_EQ(r.out, out + "\r\n");  // the header's owed line end, paid at the end
      EXPECT_EQ(r.err, err_of(c.end));
      EXPECT_EQ(r.status, status_of(c.end));
      EXPECT_EQ(r.signal, 0);
      // Checked for failing runs as well, since rows handed to unit 1 before a diagnostic must
      // survive it. A file that does not exist compares unequal even to an empty table.
      EXPECT_EQ(read_file(dir.file("out.txt")), file_of(c.rows));
    }
  }
}

// On the terminal the owed line end comes before each read, the typing is
// echoed, and the prompt's answer is followed by an empty line (the console
// still owes its line end after the prompt).
TEST(Tabfun1E2e, ThroughATerminal) {
  for (const Case& c : kCases) {
    for (const bool with_argument : {true, false}) {
      SCOPED_TRACE(std::string(c.why) + (with_argument ? " (argument)" : " (prompt)"));
      TempDir dir;
      std::vector<std::string> args;
      // Each step pairs the console text to be seen with the keys to be typed after it. The CR LF
      // is part of the awaited text, because on a terminal the owed line end is written before the
      // read starts.
      std::vector<PtyStep> script = {{kAskX + "\r\n", std::string(c.x_line) + "\r"},
                                     {kAskY + "\r\n", std::string(c.y_line) + "\r"}};
      // The two kinds of line end tell who wrote them: CR LF comes from the program, the bare LF
      // is the terminal's echo of Enter.
      std::string out =
          kAskX + "\r\n" + c.x_line + "\n" + kAskY + "\r\n" + c.y_line + "\n" + kHeader;
      if (with_argument) {
        args = {"out.txt"};
      } else {
        // No CR LF is awaited after the prompt, unlike after the two questions: the answer is
        // typed right behind it.
        script.push_back({kPrompt, "out.txt\r"});
        out += "\r\n" + kPrompt + "out.txt\n";
      }
      const RunResult r = run_pty(kTabfun1, args, script, dir.path);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.out, out + "\r\n");
      EXPECT_EQ(r.err, err_of(c.end));
      EXPECT_EQ(r.status, status_of(c.end));
      EXPECT_EQ(read_file(dir.file("out.txt")), file_of(c.rows));
    }
  }
}

// Empty and blank answers repeat the prompt at once; the echo of each answer
// is all that separates the prompts.
TEST(Tabfun1E2e, PromptRepeatedOnTheTerminal) {
  TempDir dir;
  // Three answers in turn: empty, three blanks, and a name with blanks on both sides. The last one
  // is accepted, and the blanks around it do not become part of the file's name.
  const RunResult r = run_pty(kTabfun1, {},
                              {{kAskX + "\r\n", "2 2 1\r"},
                               {kAskY + "\r\n", "3 3 1\r"},
                               {kPrompt, "\r"},
                               {kPrompt, "   \r"},
                               {kPrompt, "  out.txt  \r"}},
                              dir.path);
  EXPECT_FALSE(r.timed_out);
  // Only the first prompt has a CR LF in front of it, paid for the header. The later ones follow
  // the echoes "\n" and "   \n" directly, and the closing CR LF is the one owed after the last
  // prompt.
  EXPECT_EQ(r.out, kAskX + "\r\n2 2 1\n" + kAskY + "\r\n3 3 1\n" + kHeader + "\r\n" + kPrompt +
                       "\n" + kPrompt + "   \n" + kPrompt + "  out.txt  \n\r\n");
  EXPECT_EQ(r.status, 0);
  // The single row is exp(-3) + 2 = 2.049787, the same as in the one-row grid of kCases.
  EXPECT_EQ(read_file(dir.file("out.txt")), file_of({{"2.000000", "3.000000", "2.049787"}}));
}

// The end of the input at the prompt: F6501 on the console's input, nothing
// asked again, no file made.
TEST(Tabfun1E2e, EndOfInputAtThePrompt) {
  const std::string eof = "\r\nrun-time error F6501: READ(CON)\r\n- end of file\r\n";
  // Everything up to and including the first prompt. The cases through a pipe share it; the
  // terminal case spells out its own text because the echoes fall in between.
  const std::string before = kAskX + "\r\n" + kAskY + "\r\n" + kHeader + "\r\n" + kPrompt;
  {
    SCOPED_TRACE("pipe: no line after the values");
    TempDir dir;
    const RunResult r = run_piped(kTabfun1, {}, "2 2 1\n3 3 1\n", dir.path);
    EXPECT_EQ(r.out, before + "\r\n");
    EXPECT_EQ(r.err, eof);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(read_file(dir.file("out.txt")).has_value());
  }
  {
    SCOPED_TRACE("pipe: an empty line, then the end");
    TempDir dir;
    const RunResult r = run_piped(kTabfun1, {}, "2 2 1\n3 3 1\n\n", dir.path);
    // The second prompt stands directly behind the first on the same line: a pipe echoes nothing,
    // and the program adds no line end of its own between them.
    EXPECT_EQ(r.out, before + kPrompt + "\r\n");
    EXPECT_EQ(r.err, eof);
    EXPECT_EQ(r.status, 1);
  }
  {
    SCOPED_TRACE("terminal: Ctrl-Z typed before Enter");
    TempDir dir;
    // The Ctrl-Z comes after a complete name, yet the line counts as the end of the input: the
    // name in front of it is dropped and out.txt is not created.
    const RunResult r = run_pty(
        kTabfun1, {},
        {{kAskX + "\r\n", "2 2 1\r"}, {kAskY + "\r\n", "3 3 1\r"}, {kPrompt, "out.txt\x1a\r"}},
        dir.path);
    EXPECT_FALSE(r.timed_out);
    // The Ctrl-Z is echoed as the raw byte 0x1a, not as the two characters ^Z.
    EXPECT_EQ(r.out, kAskX + "\r\n2 2 1\n" + kAskY + "\r\n3 3 1\n" + kHeader + "\r\n" + kPrompt +
                         "out.txt\x1a\n\r\n");
    EXPECT_EQ(r.err, eof);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(read_file(dir.file("out.txt")).has_value());
  }
}

// Unit 1 on a device that is always full: the rows are buffered, so a short
// table fails at the close and a longer one at its first full block.
TEST(Tabfun1E2e, FullDevice) {
  struct FullCase {
    const char* x_line;
    std::string err;
    const char* why;
  };
  // The operation named in the diagnostic shows when the write happened. Three rows are 174 bytes
  // and stay in the buffer until the close. With blocks of 1024 bytes, 17 rows make 986 and the
  // 18th makes 1044, so the longer table fails in a WRITE.
  const FullCase cases[] = {
      {"0 1 0.5", "\r\nrun-time error F6422: CLOSE(/dev/full)\r\n- no space left on device\r\n",
       "three rows: written at the close"},
      {"0 2 0.1", "\r\nrun-time error F6422: WRITE(/dev/full)\r\n- no space left on device\r\n",
       "21 rows of 58 bytes: the first block is written by the 18th row"},
  };
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const RunResult r =
        run_piped(kTabfun1, {"/dev/full"}, std::string(c.x_line) + "\n0 0 1\n", dir.path);
    // The failure on unit 1 leaves the console's closing intact: the header's owed line end is
    // still written.
    EXPECT_EQ(r.out, kAskX + "\r\n" + kAskY + "\r\n" + kHeader + "\r\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
}  // namespace rtsup::test
