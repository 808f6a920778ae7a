// matrix4 as a real process: through pipes (separate console connections) and
// through a pseudo-terminal (one shared console), with the unit 1 listing in a
// file, on the screen, or not written at all when the program stops early.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "process_harness.h"
#include "program_texts.h"

namespace rtsup::test {
namespace {

const std::string kMatrix4 = MATRIX4;

// The prompt as the console shows it: its record's leading blank is consumed.
const std::string kPrompt = kMatrix4Ask.cp866;

const std::string kFileNamePrompt =
    "File name missing or blank - please enter file name\r\nUNIT 1? ";

// Screen lines of the echo: the two empty records, the title, the four rows
// and the empty record that ends the statement (its line end is the last CR LF).
std::string echo_listing(const std::string& rows) {
  return "\r\n\r\n           " + kMatrix4EchoTitle.cp866 + "\r\n" + rows + "\r\n";
}

// The final listing when unit 1 is the console.
std::string final_on_screen(const std::string& rows) {
  return "\r\n\r\n           " + kMatrix4FinalTitle.cp866 + "\r\n" + rows + "\r\n";
}

// The report as the console shows it: each field's text after its label.
std::string report(const char* minimum, const char* row, const char* column, const char* product) {
  return " " + kMatrix4Minimum.cp866 + minimum + "\r\n " + kMatrix4Row.cp866 + row + "\r\n " +
         kMatrix4Column.cp866 + column + "\r\n\r\n " + kMatrix4Product.cp866 + product + "\r\n";
}

// Standard output through pipes: the prompt's line, the echo, the empty record
// that opens the report, the report, and the line end paid at the close.
std::string piped_screen(const std::string& rows, const std::string& report) {
  return kPrompt + "\r\n" + echo_listing(rows) + "\r\n" + report;
}

// The same run on a terminal: the line end owed by the prompt is written
// before the read, the typed lines are echoed, and the echo's first empty
// record then has no line end to pay.
std::string terminal_screen(const std::string& echoed, const std::string& rows,
                            const std::string& report) {
  return kPrompt + "\r\n" + echoed + echo_listing(rows) + "\r\n" + report;
}

// The unit 1 file: every record keeps its first blank and ends with CR LF.
std::string file_listing(const std::string& rows) {
  std::string f = "\r\n\r\n            " + kMatrix4FinalTitle.cp866 + "\r\n";
  bool line_start = true;
  for (const char c : rows) {
    if (line_start) f += ' ';
    f += c;
    line_start = c == '\n';
  }
  return f + "\r\n";
}

// Lines as typed: Enter is CR, which the terminal hands on as LF.
std::string as_typed(const std::string& lines) {
  std::string t = lines;
  for (char& c : t)
    if (c == '\n') c = '\r';
  return t;
}

std::vector<PtyStep> type_at_prompt(const std::string& lines) {
  return {{kPrompt + "\r\n", as_typed(lines)}};
}

struct MatrixCase {
  const char* input;   // the lines typed, each ending with a line end
  std::string rows;    // the four matrix rows as the screen shows them
  std::string report;  // minimum, row, column, an empty line, the product
  const char* why;
};

const std::string kCountingRows =
    "      1.000       2.000       3.000       4.000\r\n"
    "      5.000       6.000       7.000       8.000\r\n"
    "      9.000      10.000      11.000      12.000\r\n"
    "     13.000      14.000      15.000      16.000\r\n";
const std::string kCountingReport = report("    1.00", "     1", "    1", " 360.88120");

// No element qualifies: XMIN keeps its start value, too wide for its field.
const std::string kNoMinimumReport = report("********", "     0", "    0", "   1.00000");

const MatrixCase kCases[] = {
    {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n", kCountingRows, kCountingReport,
     "sixteen values on one line"},
    {"1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n", kCountingRows, kCountingReport,
     "four per line"},
    {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n", kCountingRows, kCountingReport,
     "one per line"},
    {"-1 -2 0 -4\n0 0 0 0\n-9 -10 -11 -12\n-0 -14 -15 -16\n",
     "     -1.000      -2.000        .000      -4.000\r\n"
     "       .000        .000        .000        .000\r\n"
     "     -9.000     -10.000     -11.000     -12.000\r\n"
     "       .000     -14.000     -15.000     -16.000\r\n",
     kNoMinimumReport, "no positive element; row 2 all zero leaves P at 1"},
    {"1410065536 2E9 -1 0\n0 0 0 0\n3E38 -5 0 0\n0 0 0 1E10\n",
     " **********  **********      -1.000        .000\r\n"
     "       .000        .000        .000        .000\r\n"
     " **********      -5.000        .000        .000\r\n"
     "       .000        .000        .000  **********\r\n",
     kNoMinimumReport, "positive elements all above 1410065408 (the next single up included)"},
    {"1410065408 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 1410065408 0\n",
     " **********        .000        .000        .000\r\n"
     "       .000        .000        .000        .000\r\n"
     "       .000        .000        .000        .000\r\n"
     "       .000        .000  **********        .000\r\n",
     report("********", "     4", "    3", "   1.00000"),
     "an element equal to the start value is taken, the last one scanned"},
    {"2 3 .5 4\n0 0 0 0\n1 .5 .75 2\n9 8 7 6\n",
     "      2.000       3.000        .500       4.000\r\n"
     "       .000        .000        .000        .000\r\n"
     "      1.000        .500        .750       2.000\r\n"
     "      9.000       8.000       7.000       6.000\r\n",
     report("     .50", "     3", "    2", "   1.00000"),
     "a tie for the minimum: the later one, row 3 column 2"},
    {"2 2 2 2\n1 1 1 1\n3 3 3 3\n4 4 4 4\n",
     "      2.000       2.000       2.000       2.000\r\n"
     "      1.000       1.000       1.000       1.000\r\n"
     "      3.000       3.000       3.000       3.000\r\n"
     "      4.000       4.000       4.000       4.000\r\n",
     report("    1.00", "     2", "    4", " 731.16150"),
     "row 2 of ones: P rounded to single after each factor, eighth digit 0"},
    {"1000000 -100000 999999.9 -99999.99\n0 0 0 0\n5E6 -5E5 0 0\n0 0 0 .25\n",
     " **********  **********  999999.900  -99999.990\r\n"
     "       .000        .000        .000        .000\r\n"
     " **********  **********        .000        .000\r\n"
     "       .000        .000        .000        .250\r\n",
     report("     .25", "     4", "    4", "   1.00000"),
     "echoes of 11 characters are asterisks, of exactly 10 are shown"},
    {"-0.0001 -0.0006 0.0004 0.0005\n0 0 0 0\n9.9996 .0996 -2E5 -0\n0 0 0 0\n",
     "       .000       -.001        .000        .001\r\n"
     "       .000        .000        .000        .000\r\n"
     "     10.000        .100  **********        .000\r\n"
     "       .000        .000        .000        .000\r\n",
     report("     .00", "     1", "    3", "   1.00000"),
     "values that round to zero lose their sign; a carry adds a digit"},
    {"1,,3/\n",
     "      1.000        .000       3.000        .000\r\n"
     "       .000        .000        .000        .000\r\n"
     "       .000        .000        .000        .000\r\n"
     "       .000        .000        .000        .000\r\n",
     report("    1.00", "     1", "    1", "   1.00000"),
     "a null value and a slash leave their elements at 0"},
    {"1 1 1 1\n1E-38 0 0 0\n1 1 1 1\n1 1 1 1\n",
     "      1.000       1.000       1.000       1.000\r\n"
     "       .000        .000        .000        .000\r\n"
     "      1.000       1.000       1.000       1.000\r\n"
     "      1.000       1.000       1.000       1.000\r\n",
     report("     .00", "     2", "    1", "**********"),
     "a denormal minimum; a P of 1E38 fills its field with asterisks"},
};

TEST(Matrix4E2e, ThroughPipes) {
  for (const MatrixCase& c : kCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const RunResult r = run_piped(kMatrix4, {"out.txt"}, c.input, dir.path);
    EXPECT_EQ(r.out, piped_screen(c.rows, c.report));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(read_file(dir.file("out.txt")), file_listing(c.rows));
  }
}

TEST(Matrix4E2e, ThroughATerminal) {
  for (const MatrixCase& c : kCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const RunResult r = run_pty(kMatrix4, {"out.txt"}, type_at_prompt(c.input), dir.path);
    EXPECT_EQ(r.out, terminal_screen(c.input, c.rows, c.report));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(read_file(dir.file("out.txt")), file_listing(c.rows));
  }
}

// The file byte for byte, written over a longer old one.
TEST(Matrix4E2e, UnitOneFileOf242Bytes) {
  const std::string expected =
      "\r\n"
      "\r\n"
      "            \x8d\xa0\xa4\xa5\xad\xad\xeb\xa9 \xac\xa0\xe1\xe1\xa8\xa2 X(4,4)\r\n"  // Наденный
                                                                                          // массив
      "       1.000       2.000       3.000       4.000\r\n"
      "       5.000       6.000       7.000       8.000\r\n"
      "       9.000      10.000      11.000      12.000\r\n"
      "      13.000      14.000      15.000      16.000\r\n"
      "\r\n";
  ASSERT_EQ(expected.size(), 242u);
  TempDir dir;
  std::ofstream(dir.file("old.txt"), std::ios::binary) << std::string(1000, 'x');
  const RunResult r =
      run_piped(kMatrix4, {"old.txt"}, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n", dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("old.txt")), expected);
}

// Unit 1 named through the file-name prompt on the terminal. The console owed
// the product's line end: CR LF comes before the prompt and again after the
// answer, so an empty line follows it on the screen.
TEST(Matrix4E2e, FileNamePromptOnATerminal) {
  struct PromptCase {
    std::vector<std::string> answers;  // each typed once its prompt has arrived
    std::string shown;                 // from the first prompt on
    std::optional<std::string> file;
    const char* why;
  };
  const std::string kInput = "1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n";
  const PromptCase cases[] = {
      {{"out.txt\r"},
       kFileNamePrompt + "out.txt\n\r\n",
       file_listing(kCountingRows),
       "a file name"},
      {{"  out.txt  \r"},
       kFileNamePrompt + "  out.txt  \n\r\n",
       file_listing(kCountingRows),
       "blanks around the name are dropped"},
      {{"\r", "   \r", "out.txt\r"},
       kFileNamePrompt + "\n" + kFileNamePrompt + "   \n" + kFileNamePrompt + "out.txt\n\r\n",
       file_listing(kCountingRows),
       "an empty or blank answer repeats the prompt at once"},
      {{"CON\r"},
       kFileNamePrompt + "CON\n\r\n" + final_on_screen(kCountingRows),
       std::nullopt,
       "CON: the listing on the screen under carriage control"},
      {{"con.lst\r"},
       kFileNamePrompt + "con.lst\n\r\n" + final_on_screen(kCountingRows),
       std::nullopt,
       "con with an extension is the console too"},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    std::vector<PtyStep> script = type_at_prompt(kInput);
    for (const std::string& a : c.answers) script.push_back({kFileNamePrompt, a});
    const RunResult r = run_pty(kMatrix4, {}, script, dir.path);
    EXPECT_EQ(r.out, terminal_screen(kInput, kCountingRows, kCountingReport) + c.shown);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(read_file(dir.file("out.txt")), c.file);
  }
}

// Through pipes the answer follows the matrix in the same stream. The matrix
// line fills exactly one read of 132 bytes, so the answer is the next line.
TEST(Matrix4E2e, FileNamePromptThroughPipes) {
  std::string line = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";
  line.resize(131, ' ');
  line += '\n';
  struct PromptCase {
    std::string answer;
    std::string after;  // after the prompt
    std::optional<std::string> file;
    const char* why;
  };
  const PromptCase cases[] = {
      {"out.txt\n", "\r\n", file_listing(kCountingRows), "a file name"},
      {"CON\n", "\r\n" + final_on_screen(kCountingRows), std::nullopt, "the console"},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const RunResult r = run_piped(kMatrix4, {}, line + c.answer, dir.path);
    EXPECT_EQ(r.out, piped_screen(kCountingRows, kCountingReport) + kFileNamePrompt + c.after);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.file("out.txt")), c.file);
  }
}

// A device name as the first argument: no prompt, and the listing under
// carriage control on the console, on standard error, or nowhere.
TEST(Matrix4E2e, DeviceAsTheArgument) {
  struct DeviceCase {
    const char* name;
    std::string after;  // standard output after the product's line
    std::string err;
  };
  const DeviceCase cases[] = {
      {"CON", final_on_screen(kCountingRows), ""},
      {"user", final_on_screen(kCountingRows), ""},
      // A connection of its own: its first record owes nothing before it.
      {"ERR", "", final_on_screen(kCountingRows)},
      {"nul.dat", "", ""},
  };
  const std::string kInput = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const RunResult piped = run_piped(kMatrix4, {c.name}, kInput, dir.path);
    EXPECT_EQ(piped.out, piped_screen(kCountingRows, kCountingReport) + c.after);
    EXPECT_EQ(piped.err, c.err);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(read_file(dir.file(c.name)), std::nullopt) << "no file is made for a device";
    const RunResult tty = run_pty(kMatrix4, {c.name}, type_at_prompt(kInput), dir.path);
    EXPECT_EQ(tty.out, terminal_screen(kInput, kCountingRows, kCountingReport) + c.after);
    EXPECT_EQ(tty.err, c.err);
    EXPECT_EQ(tty.status, 0);
    EXPECT_FALSE(tty.timed_out);
  }
}

// P leaving the single range stops the program after the echo: no report, and
// unit 1 is never connected.
TEST(Matrix4E2e, OverflowOfTheProduct) {
  const std::string kOverflow =
      "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";
  const std::string kRows =
      "      1.000       1.000       1.000       1.000\r\n"
      "       .000        .000        .000        .000\r\n"
      "       .000        .000        .000        .000\r\n"
      "       .000        .000        .000        .000\r\n";
  const char* inputs[] = {"1 1 1 1\n1e-30 1e-30 1e-30 1e-30\n0 0 0 0\n0 0 0 0\n",
                          "1 1 1 1\n1e-30 1E-38 0 0\n0 0 0 0\n0 0 0 0\n"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    TempDir dir;
    const RunResult piped = run_piped(kMatrix4, {"out.txt"}, input, dir.path);
    EXPECT_EQ(piped.out, kPrompt + "\r\n" + echo_listing(kRows));
    EXPECT_EQ(piped.err, kOverflow);
    EXPECT_EQ(piped.status, 132);
    EXPECT_EQ(read_file(dir.file("out.txt")), std::nullopt);
    const RunResult tty = run_pty(kMatrix4, {"out.txt"}, type_at_prompt(input), dir.path);
    EXPECT_EQ(tty.out, kPrompt + "\r\n" + input + echo_listing(kRows));
    EXPECT_EQ(tty.err, kOverflow);
    EXPECT_EQ(tty.status, 132);
    EXPECT_EQ(read_file(dir.file("out.txt")), std::nullopt);
  }
}

// The input ends before the sixteenth value.
TEST(Matrix4E2e, EndOfInputBeforeSixteenValues) {
  const std::string kEndOfFile = "\r\nrun-time error F6501: READ(CON)\r\n- end of file\r\n";
  struct EndCase {
    std::string piped;     // the whole of standard input
    std::string typed;     // on the terminal: lines, then Ctrl-Z and Enter
    std::string terminal;  // after the prompt's line on the terminal
    const char* why;
  };
  const EndCase cases[] = {
      {"", "\x1a\r", "\x1a\n\r\n", "nothing: the prompt's line end is still owed at the close"},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\r\x1a\r",
       "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n\x1a\n", "fifteen values: the first line ended it"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const RunResult piped = run_piped(kMatrix4, {"out.txt"}, c.piped, dir.path);
    // The prompt's line end is paid at the close.
    EXPECT_EQ(piped.out, kPrompt + "\r\n");
    EXPECT_EQ(piped.err, kEndOfFile);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(read_file(dir.file("out.txt")), std::nullopt);
    const RunResult tty = run_pty(kMatrix4, {"out.txt"}, {{kPrompt + "\r\n", c.typed}}, dir.path);
    EXPECT_EQ(tty.out, kPrompt + "\r\n" + c.terminal);
    EXPECT_EQ(tty.err, kEndOfFile);
    EXPECT_EQ(tty.status, 1);
    EXPECT_EQ(read_file(dir.file("out.txt")), std::nullopt);
  }
}

}  // namespace
}  // namespace rtsup::test
