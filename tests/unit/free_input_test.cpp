// Free-form input: separators, null values, repeat counts, the slash, record
// ends on a terminal and on a pipe, and the errors of a statement.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "fake_platform.h"
#include "rtsup/rtsup.h"

namespace {

using rtsup::test::FakePlatform;

constexpr float kKeep = 99.0f;  // the contents of a variable that a value leaves alone

struct Outcome {
  int status;
  std::vector<float> values;
  std::string stderr_bytes;
};

// Runs `statements` input statements of `count` variables each over
// `reads` (one chunk per read call), every variable starting at kKeep.
Outcome read_values(std::vector<std::string> reads, int count, bool terminal = false,
                    int statements = 1) {
  FakePlatform fp(terminal, terminal);
  fp.fds[0].reads = std::move(reads);
  std::vector<float> v(static_cast<std::size_t>(count * statements), kKeep);
  const int status = fp.run([&] {
    for (int s = 0; s < statements; ++s) {
      rtsup::read_begin(rtsup::console);
      for (int i = 0; i < count; ++i) rtsup::read_real(v[static_cast<std::size_t>(s * count + i)]);
      rtsup::read_end();
    }
  });
  return {status, v, fp.output(2)};
}

std::string diagnostic(int number) {
  char buf[rtsup::detail::kDiagnosticMax];
  const rtsup::detail::IoContext ctx{rtsup::detail::Operation::read, "CON", 3};
  return std::string(
      buf, rtsup::detail::format_io_error(buf, static_cast<rtsup::detail::IoError>(number), ctx));
}

struct Case {
  const char* why;
  std::string input;
  int count;
  std::vector<float> expected;  // when error == 0
  int error;                    // F number, or 0
};

void check(const Case& c, bool terminal) {
  SCOPED_TRACE(c.why);
  const Outcome o = read_values({c.input}, c.count, terminal);
  if (c.error) {
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.stderr_bytes, diagnostic(c.error));
    return;
  }
  ASSERT_EQ(o.status, 0) << o.stderr_bytes;
  for (std::size_t i = 0; i < c.expected.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(o.values[i]),
              std::bit_cast<std::uint32_t>(c.expected[i]))
        << "variable " << i << ": " << o.values[i];
}

const std::vector<Case> kLines = {
    {"blanks separate", "1 2 3\n", 3, {1, 2, 3}, 0},
    {"commas separate", "1,2,3\n", 3, {1, 2, 3}, 0},
    {"blanks around commas", "  1, 2 ,3  \n", 3, {1, 2, 3}, 0},
    {"extra value discarded", "1 2 3 4\n", 3, {1, 2, 3}, 0},
    {"two commas: null", "1,,3\n", 3, {1, kKeep, 3}, 0},
    {"leading comma: null", ",2,3\n", 3, {kKeep, 2, 3}, 0},
    {"comma blank comma: null", "1, ,3\n", 3, {1, kKeep, 3}, 0},
    {"blank then comma is one separator", "1 ,3 5\n", 3, {1, 3, 5}, 0},
    {"repeat count", "3*2.5\n", 3, {2.5f, 2.5f, 2.5f}, 0},
    {"repeated nulls then a value", "2*,7\n", 3, {kKeep, kKeep, 7}, 0},
    {"repeat count ended by the line end", "3*\n", 3, {kKeep, kKeep, kKeep}, 0},
    {"1* then blank skips like a leading blank", "1* 5\n", 1, {5}, 0},
    {"1* then comma is one null", "1*,5\n", 2, {kKeep, 5}, 0},
    // The blank before 1* ended the previous value; it must not join the comma.
    {"1* then comma after a blank is one null", "5 1*,7\n", 3, {5, kKeep, 7}, 0},
    {"1* then comma after a comma is one null", "5,1*,7\n", 3, {5, kKeep, 7}, 0},
    {"1* then slash after a blank: one null, then the rest left",
     "5 1*/7\n",
     3,
     {5, kKeep, kKeep},
     0},
    {"1*3*4 is three copies of 4", "1*3*4\n", 3, {4, 4, 4}, 0},
    {"count larger than the variables left", "5*1\n", 2, {1, 1}, 0},
    {"slash leaves the rest", "1 /\n", 3, {1, kKeep, kKeep}, 0},
    {"slash discards the rest of the line", "1/2 3\n", 3, {1, kKeep, kKeep}, 0},
    {"slash after repeated values", "2*5/ 7\n", 3, {5, 5, kKeep}, 0},
    {"empty quotes: null", "'' 2\n", 2, {kKeep, 2}, 0},
    {"empty parentheses: null", "() 2\n", 2, {kKeep, 2}, 0},
    {"tab separates", "1\t2\n", 2, {1, 2}, 0},
    {"CR LF line end", "1 2\r\n", 2, {1, 2}, 0},
    {"zero count", "0*5\n", 1, {}, 6502},
    {"empty count", "*5\n", 1, {}, 6502},
    {"count after count", "2*3*4\n", 2, {}, 6503},
    {"quoted text", "'abc'\n", 1, {}, 6504},
    {"pair", "(1,2)\n", 1, {}, 6504},
    {"count too large", "99999999999*1\n", 1, {}, 6100},
    {"leading zeros past the characters kept: the magnitude decides",
     std::string(120, '0') + "3*1\n",
     3,
     {1, 1, 1},
     0},
    {"a long count beyond the 32-bit range", std::string(110, '0') + "2147483648*1\n", 1, {}, 6100},
    {"a count of exactly 101 characters, all of them kept",
     std::string(100, '0') + "3*1\n",
     3,
     {1, 1, 1},
     0},
    {"a count of 102 characters, one past those kept",
     std::string(101, '0') + "3*1\n",
     3,
     {1, 1, 1},
     0},
    {"a count of 2^64 + 1: too large, not wrapped to 1", "18446744073709551617*1\n", 1, {}, 6100},
    {"a based count of 2^64 + 3: too large, not wrapped to 3",
     "16#10000000000000003*1\n",
     1,
     {},
     6100},
    {"a long count's bad digit past the characters kept",
     std::string(110, '0') + "3x*1\n",
     1,
     {},
     6101},
    {"a long negative count", "-" + std::string(115, '0') + "1*1\n", 1, {}, 6502},
    {"count digit not of its base", "8#9*1\n", 1, {}, 6101},
    {"count with two #", "8#1#1*1\n", 1, {}, 6302},
    {"count base too big", "37#1*1\n", 1, {}, 6303},
    {"leftover characters", "12A\n", 1, {}, 6103},
    {"value too long", std::string(101, '0') + "1\n", 1, {}, 6103},
    {"out of range", "1E39\n", 1, {}, 6104},
    {"Ctrl-Z before the line end", "1 2 3\x1a\n", 3, {}, 6501},
    {"Ctrl-Z before CR LF", "\x1a\r\n", 1, {}, 6501},
};

TEST(FreeInput, LinesFromAPipe) {
  for (const Case& c : kLines) check(c, false);
}

TEST(FreeInput, LinesFromATerminal) {
  for (const Case& c : kLines) check(c, true);
}

TEST(FreeInput, ValuesSpreadOverLines) {
  struct Split {
    const char* why;
    std::vector<std::string> reads;
    bool terminal;
    std::vector<float> expected;
  };
  const Split cases[] = {
      {"three lines, terminal", {"1\n", "2\n", "3\n"}, true, {1, 2, 3}},
      {"three lines in one pipe read", {"1\n2\n3\n"}, false, {1, 2, 3}},
      {"empty and blank lines skipped", {"\n", "   \n", "1 2 3\n"}, true, {1, 2, 3}},
      {"comma at a line end makes no null", {"1,\n", "2 3\n"}, true, {1, 2, 3}},
      {"line end then comma is one separator", {"1\n,2 3\n"}, false, {1, 2, 3}},
      // The line end before 1* ended the previous value; it must not join the comma.
      {"1* then comma at a line's start is one null", {"5\n1*,7\n"}, false, {5, kKeep, 7}},
      {"1* then comma at a typed line's start is one null", {"5\n", "1*,7\n"}, true, {5, kKeep, 7}},
      {"last line without a line end", {"1 2 3"}, false, {1, 2, 3}},
      {"a pipe read ending inside a value: the value goes on", {"1 2", "5 3\n"}, false, {1, 25, 3}},
      {"a pipe read ending after a point", {"0.", "1 2 3\n"}, false, {0.1f, 2, 3}},
      {"a pipe read ending before a line end", {"1 2 3", "\n"}, false, {1, 2, 3}},
      {"a terminal line ended without its line end", {"1 2", "5 3\n"}, true, {1, 2, 5}},
  };
  for (const Split& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome o = read_values(c.reads, 3, c.terminal);
    ASSERT_EQ(o.status, 0) << o.stderr_bytes;
    EXPECT_EQ(o.values, c.expected);
  }
}

// A count text of any length is scanned whole, however many leading zeros
// (before the digits, or after a base's "#") come before its magnitude.
TEST(FreeInput, RepeatCountsOfAnyLength) {
  struct Long {
    std::string input;
    std::vector<float> expected;
    int error;
  };
  const std::string zeros(5000, '0');
  const Long cases[] = {
      {zeros + "3*1\n", {1, 1, 1}, 0},
      {"+" + zeros + "2*1 4\n", {1, 1, 4}, 0},
      {"16#" + zeros + "3*2\n", {2, 2, 2}, 0},
      {zeros + "10#" + zeros + "2*5 6\n", {5, 5, 6}, 0},
      {zeros + "2147483647*7\n", {7, 7, 7}, 0},
      {zeros + "2147483648*7\n", {}, 6100},
      {zeros + "18446744073709551617*7\n", {}, 6100},
      {"16#" + zeros + "10000000000000003*7\n", {}, 6100},
      {"16#" + zeros + "100000000*7\n", {}, 6100},
      {zeros + "#" + zeros + "#1*1\n", {}, 6302},
      {zeros + "3 4 5\n", {}, 6103},  // no asterisk: a real value of more than 100 characters
  };
  for (const Long& c : cases) {
    SCOPED_TRACE(c.input.substr(c.input.find_first_not_of("+0"), 20));
    const Outcome o = read_values({c.input}, 3);
    if (c.error) {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.stderr_bytes, diagnostic(c.error));
    } else {
      ASSERT_EQ(o.status, 0) << o.stderr_bytes;
      EXPECT_EQ(o.values, c.expected);
    }
  }
}

TEST(FreeInput, NextStatementStartsOnAFreshLine) {
  // On a pipe the rest of the line is discarded but the following lines stay.
  const Outcome pipe = read_values({"1 2 3 4\n5 6 7\n"}, 3, false, 2);
  ASSERT_EQ(pipe.status, 0) << pipe.stderr_bytes;
  EXPECT_EQ(pipe.values, (std::vector<float>{1, 2, 3, 5, 6, 7}));
  // A line ending in 3* completes the statement without waiting for a line.
  const Outcome repeat = read_values({"3*\n", "4 5 6\n"}, 3, true, 2);
  ASSERT_EQ(repeat.status, 0) << repeat.stderr_bytes;
  EXPECT_EQ(repeat.values, (std::vector<float>{kKeep, kKeep, kKeep, 4, 5, 6}));
}

TEST(FreeInput, LongLinesAndEndOfInput) {
  // A pipe line longer than one 132-byte read is read across several reads.
  std::string line(200, ' ');
  line += "1 2 3\n";
  const Outcome ok = read_values({line}, 3);
  ASSERT_EQ(ok.status, 0) << ok.stderr_bytes;
  EXPECT_EQ(ok.values, (std::vector<float>{1, 2, 3}));
  // On a terminal a read that fills 132 bytes without a line end is F6407.
  const Outcome tty = read_values({std::string(140, '1')}, 1, true);
  EXPECT_EQ(tty.status, 1);
  EXPECT_EQ(tty.stderr_bytes, diagnostic(6407));
  // Running out of data while values are still needed.
  const Outcome eof = read_values({"1 2\n"}, 3);
  EXPECT_EQ(eof.status, 1);
  EXPECT_EQ(eof.stderr_bytes, diagnostic(6501));
  // Trailing Ctrl-Z bytes are cut; the values before them still count, and
  // the next read meets the Ctrl-Z as the end of the input.
  const Outcome cut = read_values({"1 2 3\x1a"}, 3, false, 2);
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.values[2], 3.0f);
  EXPECT_EQ(cut.stderr_bytes, diagnostic(6501));
}

// Regression: a trailing Ctrl-Z that a pipe could not seek back over stayed
// held back after the run ended, so the next run over a fresh platform met it
// first and failed with F6501.
TEST(FreeInput, StartUpHoldsNothingBackFromAnEarlierRun) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "next run on a terminal" : "next run on a pipe");
    const Outcome cut = read_values({"1\x1a"}, 2);
    ASSERT_EQ(cut.stderr_bytes, diagnostic(6501));
    const Outcome fresh = read_values({"7\n"}, 1, terminal);
    ASSERT_EQ(fresh.status, 0) << fresh.stderr_bytes;
    EXPECT_EQ(fresh.values, (std::vector<float>{7}));
  }
}

TEST(FreeInput, SharedConsoleWritesOwedLineEndBeforeReading) {
  FakePlatform fp(true, true);
  fp.fds[0].reads = {"1\n"};
  static float v;
  const int status = fp.run([] {
    rtsup::write_begin(rtsup::console);
    rtsup::write_text(rtsup::Text{" prompt", 7});
    rtsup::write_end();
    rtsup::read_begin(rtsup::console);
    rtsup::read_real(v);
    rtsup::read_end();
    rtsup::write_begin(rtsup::console);
    rtsup::write_text(rtsup::Text{"next", 4});
    rtsup::write_end();
  });
  EXPECT_EQ(status, 0);
  // The prompt, CR LF before the read, then the next record with no CR LF
  // before it (the user's Enter ended the line), and the owed CR LF at the end.
  EXPECT_EQ(fp.writes(1), (std::vector<std::string>{" prompt", "\r\n", "next", "\r\n"}));
}

}  // namespace
