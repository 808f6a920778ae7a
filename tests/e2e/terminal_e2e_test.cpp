// The three programs at home on a Linux terminal: their texts in the set the
// locale's name gives (UTF-8, also for C and no locale, or a legacy Cyrillic
// set) on a terminal and as code page 866 bytes through pipes and into files,
// the switch that forces a set, the typed input a failure leaves behind, and
// the command line's options.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "process_harness.h"
#include "program_texts.h"

namespace rtsup::test {
namespace {

const std::string kTabfun1 = TABFUN1;
const std::string kTabfun2 = TABFUN2;
const std::string kMatrix4 = MATRIX4;
const std::string kDriver = CONSOLE_DRIVER;

// One exchange of a dialogue: what the program shows, then the line typed
// in answer (none after the last).
struct Exchange {
  std::string shown;
  std::string typed;
};

// A run of a program whose texts come in the form `utf8` says.
struct Session {
  std::string program;
  std::vector<std::string> args;
  std::vector<Exchange> exchanges;
  std::string file;  // unit 1's file out.txt afterwards, when the program writes it
};

const std::string& form(const ProgramText& t, bool utf8) {
  return utf8 ? t.utf8 : t.cp866;
}

Session tabfun1_session(bool utf8) {
  return {kTabfun1,
          {"out.txt"},
          {{form(kTabfun1AskX, utf8) + "\r\n", "2 2 1"},
           {form(kTabfun1AskY, utf8) + "\r\n", "3 3 1"},
           {"x   y   u\r\n", ""}},
          "        2.000000          3.000000           2.049787   \r\n"};
}

Session tabfun2_session(bool utf8) {
  return {kTabfun2,
          {},
          {{form(kTabfun2AskX, utf8) + "\r\n", "1 1 1"},
           {form(kTabfun2AskY, utf8) + "\r\n", "1 1 1"},
           {"x    y     u\r\n"
            "       1.000000          1.000000          1.000000\r\n",
            ""}},
          ""};
}

// The unit 1 file is a file: its title stays in code page 866.
Session matrix4_session(bool utf8) {
  const std::string rows =
      "      1.000       2.000       3.000       4.000\r\n"
      "      5.000       6.000       7.000       8.000\r\n"
      "      9.000      10.000      11.000      12.000\r\n"
      "     13.000      14.000      15.000      16.000\r\n";
  std::string file = "\r\n\r\n            " + kMatrix4FinalTitle.cp866 + "\r\n";
  bool line_start = true;
  for (const char c : rows) {
    if (line_start) file += ' ';
    file += c;
    line_start = c == '\n';
  }
  return {kMatrix4,
          {"out.txt"},
          {{form(kMatrix4Ask, utf8) + "\r\n", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"},
           {"\r\n\r\n           " + form(kMatrix4EchoTitle, utf8) + "\r\n" + rows + "\r\n\r\n " +
                form(kMatrix4Minimum, utf8) + "    1.00\r\n " + form(kMatrix4Row, utf8) +
                "     1\r\n " + form(kMatrix4Column, utf8) + "    1\r\n\r\n " +
                form(kMatrix4Product, utf8) + " 360.88120\r\n",
            ""}},
          file + "\r\n"};
}

enum class Through { terminal, pipe };

// No locale variable and no switch, but those a row names.
EnvOverrides locale_env(const EnvOverrides& names) {
  EnvOverrides env{{"LC_ALL", std::nullopt},
                   {"LC_CTYPE", std::nullopt},
                   {"LANG", std::nullopt},
                   {"NUMCON_CHARSET", std::nullopt}};
  for (const auto& [name, value] : names) env[name] = value;
  return env;
}

struct CharsetCase {
  Through through;
  EnvOverrides env;
  bool utf8;  // the texts expected in UTF-8, else as code page 866 bytes
  const char* why;
};

const CharsetCase kCharsetCases[] = {
    {Through::terminal, locale_env({{"LC_ALL", "C.UTF-8"}}), true, "a UTF-8 locale"},
    {Through::terminal, locale_env({{"LANG", "en_US.UTF-8"}}), true,
     "a UTF-8 locale that is not installed"},
    {Through::terminal, locale_env({{"LC_ALL", "C"}}), true, "the C locale on a terminal"},
    {Through::terminal, locale_env({}), true, "no locale at all on a terminal"},
    {Through::pipe, locale_env({{"LC_ALL", "C.UTF-8"}}), false, "a pipe keeps the raw bytes"},
    {Through::terminal, locale_env({{"LC_ALL", "C.UTF-8"}, {"NUMCON_CHARSET", "CP866"}}), false,
     "raw bytes forced on a UTF-8 terminal"},
    {Through::pipe, locale_env({{"NUMCON_CHARSET", "UTF8"}}), true, "UTF-8 forced through a pipe"},
};

// Through a terminal the typed lines are echoed after the line end owed
// before each read; through a pipe they are only read.
RunResult run_session(const Session& s, const CharsetCase& c, const std::string& dir,
                      std::string& expected) {
  expected.clear();
  if (c.through == Through::terminal) {
    std::vector<PtyStep> script;
    for (const Exchange& e : s.exchanges) {
      expected += e.shown;
      if (e.typed.empty()) continue;
      script.push_back({e.shown, e.typed + "\r"});
      expected += e.typed + "\n";
    }
    return run_pty(s.program, s.args, script, dir, c.env);
  }
  std::string input;
  for (const Exchange& e : s.exchanges) {
    expected += e.shown;
    if (!e.typed.empty()) input += e.typed + "\n";
  }
  return run_piped(s.program, s.args, input, dir, c.env);
}

TEST(ConsoleTexts, EveryProgramInEitherForm) {
  for (Session (*make)(bool) : {tabfun1_session, tabfun2_session, matrix4_session}) {
    for (const CharsetCase& c : kCharsetCases) {
      const Session s = make(c.utf8);
      SCOPED_TRACE(s.program + ": " + c.why);
      TempDir dir;
      std::string expected;
      const RunResult r = run_session(s, c, dir.path, expected);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.out, expected);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      if (!s.file.empty()) {
        EXPECT_EQ(read_file(dir.file("out.txt")), s.file);
      }
    }
  }
}

// The locale's name on a terminal, whether or not the locale is installed
// (only C.UTF-8 is, on a fresh machine): tabfun2's prompts "Ввести xn,xk,hx"
// and "Ввести yn,yk,hy" as the bytes of each set.
struct Prompts {
  std::string x, y;
};
Prompts prompts_in(const std::string& letters) {
  return {letters + " xn,xk,hx", letters + " yn,yk,hy"};
}
// Ввести in each set, written out from the sets' own tables.
const Prompts kInCp866 = prompts_in("\x82\xa2\xa5\xe1\xe2\xa8");
const Prompts kInUtf8 = prompts_in("\xd0\x92\xd0\xb2\xd0\xb5\xd1\x81\xd1\x82\xd0\xb8");
const Prompts kInKoi8 = prompts_in("\xf7\xd7\xc5\xd3\xd4\xc9");  // KOI8-R and KOI8-U alike
const Prompts kInCp1251 = prompts_in("\xc2\xe2\xe5\xf1\xf2\xe8");
const Prompts kInIso88595 = prompts_in("\xb2\xd2\xd5\xe1\xe2\xd8");

const std::string kTabfun2Tail =
    "x    y     u\r\n"
    "       1.000000          1.000000          1.000000\r\n";

TEST(ConsoleTexts, TheLocaleNamesTheTerminalsSet) {
  struct Row {
    EnvOverrides names;
    const Prompts& prompts;
    const char* why;
  };
  const Row rows[] = {
      {{{"LANG", "en_US.UTF-8"}}, kInUtf8, "LANG, not installed"},
      {{{"LANG", "ru_RU.UTF-8"}}, kInUtf8, "a Russian UTF-8 locale, not installed"},
      {{{"LC_ALL", "C.UTF-8"}}, kInUtf8, "installed"},
      {{{"LANG", "C"}}, kInUtf8, "C"},
      {{{"LC_ALL", "POSIX"}}, kInUtf8, "POSIX"},
      {{}, kInUtf8, "no locale variable at all"},
      {{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", ""}}, kInUtf8, "all three empty"},
      {{{"LANG", "ru_RU.utf8"}}, kInUtf8, "utf8"},
      {{{"LANG", "ru_RU.Utf_8"}}, kInUtf8, "an odd spelling of UTF-8"},
      {{{"LANG", "sr_RS.UTF-8@latin"}}, kInUtf8, "a modifier"},
      {{{"LANG", "ru_RU"}}, kInUtf8, "no codeset"},
      {{{"LANG", "ru_RU.KOI8-R"}}, kInKoi8, "KOI8-R"},
      {{{"LANG", "ru_RU.koi8r"}}, kInKoi8, "koi8r"},
      {{{"LANG", "uk_UA.KOI8-U"}}, kInKoi8, "KOI8-U"},
      {{{"LANG", "ru_RU.CP1251"}}, kInCp1251, "CP1251"},
      {{{"LANG", "be_BY.cp1251@latin"}}, kInCp1251, "cp1251 with a modifier"},
      {{{"LANG", "ru_RU.ISO-8859-5"}}, kInIso88595, "ISO-8859-5"},
      {{{"LANG", "ru_RU.iso88595"}}, kInIso88595, "iso88595"},
      {{{"LANG", "ru_RU.IBM866"}}, kInCp866, "IBM866: the bytes as they are"},
      {{{"LANG", "ru_RU.cp866"}}, kInCp866, "cp866"},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "ru_RU.KOI8-R"}, {"LANG", "C.UTF-8"}},
       kInKoi8,
       "an empty LC_ALL gives way to LC_CTYPE"},
      {{{"LC_ALL", "ru_RU.CP1251"}, {"LC_CTYPE", "ru_RU.KOI8-R"}},
       kInCp1251,
       "LC_ALL before LC_CTYPE"},
      {{{"LC_CTYPE", "C.UTF-8"}, {"LANG", "ru_RU.KOI8-R"}}, kInUtf8, "LC_CTYPE before LANG"},
      {{{"LANG", "C.UTF-8"}, {"NUMCON_CHARSET", "koi8-r"}}, kInKoi8, "forced KOI8-R"},
      {{{"LANG", "ru_RU.KOI8-R"}, {"NUMCON_CHARSET", "Windows-1251"}},
       kInCp1251,
       "forced CP1251 over a KOI8-R locale"},
      {{{"LANG", "ru_RU.KOI8-R"}, {"NUMCON_CHARSET", "latin1"}},
       kInKoi8,
       "an unknown switch leaves it to the locale"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TempDir dir;
    const std::string x = r.prompts.x + "\r\n", y = r.prompts.y + "\r\n";
    const RunResult got =
        run_pty(kTabfun2, {}, {{x, "1 1 1\r"}, {y, "1 1 1\r"}}, dir.path, locale_env(r.names));
    EXPECT_FALSE(got.timed_out);
    EXPECT_EQ(got.out, x + "1 1 1\n" + y + "1 1 1\n" + kTabfun2Tail);
    EXPECT_EQ(got.status, 0);
  }
}

// A KOI8-R terminal for real: luit speaks KOI8-R to the program and turns
// what it shows into UTF-8 for this test's terminal, so the prompts arrive as
// the Russian letters they are meant to be.
TEST(ConsoleTexts, AKoi8rTerminalThroughLuit) {
  TempDir dir;
  if (run_piped("/bin/sh", {"-c", "command -v luit"}, "", dir.path).status != 0)
    GTEST_SKIP() << "luit is not installed";
  std::vector<std::string> args = {"-encoding", "KOI8-R", "--"};
  for (const std::string& w : program_command(kTabfun2)) args.push_back(w);
  const RunResult r = run_pty("luit", args, {{kInUtf8.x, "1 1 1\r"}, {kInUtf8.y, "1 1 1\r"}},
                              dir.path, locale_env({{"LANG", "ru_RU.KOI8-R"}}));
  EXPECT_FALSE(r.timed_out);
  EXPECT_NE(r.out.find("1.000000          1.000000          1.000000"), std::string::npos) << r.out;
}

// The set is chosen for standard output: a terminal there with the input
// from a file is translated, the keyboard with the output into a file keeps
// the raw bytes.
TEST(ConsoleTexts, StandardOutputDecides) {
  const std::vector<std::string> program = program_command(kTabfun2);
  for (const char* locale : {"C.UTF-8", "ru_RU.KOI8-R"}) {
    SCOPED_TRACE(locale);
    const bool koi8 = std::string(locale) == "ru_RU.KOI8-R";
    const Prompts& translated = koi8 ? kInKoi8 : kInUtf8;
    const EnvOverrides env = locale_env({{"LANG", locale}});
    {
      SCOPED_TRACE("input from a file, output on the terminal");
      TempDir dir;
      std::ofstream(dir.file("in.txt")) << "1 1 1\n1 1 1\n";
      std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" < in.txt"};
      shell.insert(shell.end(), program.begin(), program.end());
      const RunResult r = run_pty("/bin/sh", shell, {}, dir.path, env);
      EXPECT_EQ(r.out, translated.x + "\r\n" + translated.y + "\r\n" + kTabfun2Tail);
      EXPECT_EQ(r.status, 0);
    }
    {
      SCOPED_TRACE("input on the terminal, output into a file");
      TempDir dir;
      std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" > out.txt"};
      shell.insert(shell.end(), program.begin(), program.end());
      const RunResult r = run_pty("/bin/sh", shell, {{"", "1 1 1\r1 1 1\r"}}, dir.path, env);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(read_file(dir.file("out.txt")),
                kInCp866.x + "\r\n" + kInCp866.y + "\r\n" + kTabfun2Tail);
    }
  }
}

// Every byte from 0x01 to 0xFF in one console record, its control character
// a blank, in each set: what the C library's own converter makes of them,
// with '?' for a character the set lacks; and the raw form the bytes
// themselves. The record is longer than 132 bytes, so it also crosses a piece
// boundary. Where iconv lacks a set, the test says it is skipped.
class WholeCodePage : public ::testing::TestWithParam<const char*> {};

// The code points of bytes 0x80 to 0xFF in `set`, through iconv; 0 where the
// set has none. False when iconv cannot convert from the set.
bool upper_half(const std::string& set, const std::string& dir, std::vector<std::uint32_t>& cps,
                std::string& why) {
  // One byte a line, so that a byte without a character leaves an empty line.
  std::string bytes;
  for (int b = 0x80; b < 0x100; ++b) bytes += std::string(1, static_cast<char>(b)) + "\n";
  const RunResult r =
      run_piped("/bin/sh", {"-c", "exec iconv -c -f \"$0\" -t UTF-32BE", set}, bytes, dir);
  if (r.out.empty() || r.out.size() % 4 != 0) {
    why = "iconv cannot convert from " + set + " here (status " + std::to_string(r.status) +
          "): " + r.err;
    return false;
  }
  cps.assign(1, 0);
  for (std::size_t i = 0; i + 4 <= r.out.size(); i += 4) {
    std::uint32_t cp = 0;
    for (std::size_t k = 0; k < 4; ++k) cp = cp << 8 | static_cast<unsigned char>(r.out[i + k]);
    if (cp == '\n') {
      cps.push_back(0);
    } else {
      cps.back() = cp;
    }
  }
  cps.pop_back();  // after the last line end
  if (cps.size() != 128) {
    why = "iconv gave " + std::to_string(cps.size()) + " lines for " + set;
    return false;
  }
  return true;
}

TEST_P(WholeCodePage, AgainstIconv) {
  const std::string set = GetParam();
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  TempDir dir;
  std::string expected;
  if (set == "UTF-8") {
    const RunResult iconv =
        run_piped("/bin/sh", {"-c", "exec iconv -f CP866 -t UTF-8"}, all, dir.path);
    if (iconv.status != 0 || iconv.out.empty())
      GTEST_SKIP() << "iconv cannot convert from CP866 here (status " << iconv.status
                   << "): " << iconv.err;
    ASSERT_GT(iconv.out.size(), all.size());
    expected = iconv.out;
  } else {
    std::vector<std::uint32_t> cp866, target;
    std::string why;
    if (!upper_half("CP866", dir.path, cp866, why) || !upper_half(set, dir.path, target, why))
      GTEST_SKIP() << why;
    expected = all.substr(0, 0x7F);
    for (std::size_t i = 0; i < 128; ++i) {
      char b = '?';
      for (std::size_t j = 0; j < 128; ++j)
        if (target[j] == cp866[i]) b = static_cast<char>(0x80 + j);
      expected += b;
    }
  }
  const RunResult got = run_piped(kDriver, {"c: " + all}, "", dir.path, {{"NUMCON_CHARSET", set}});
  EXPECT_EQ(got.out, expected + "\r\n");
  EXPECT_EQ(got.status, 0);
}

INSTANTIATE_TEST_SUITE_P(EachSet, WholeCodePage,
                         ::testing::Values("UTF-8", "KOI8-R", "KOI8-U", "CP1251", "ISO-8859-5",
                                           "CP866"),
                         [](const ::testing::TestParamInfo<const char*>& set) {
                           std::string name;
                           for (const char* p = set.param; *p; ++p)
                             if (*p != '-') name += *p;
                           return name;
                         });

// The console's other writes on a UTF-8 terminal: the file-name prompt is
// ASCII and shows as it is; the answer is a name as typed, so a name typed in
// UTF-8 names that very file; unit 1 on CON is the console and translated,
// on ERR it is standard error and raw.
TEST(ConsoleTexts, PromptAnswerAndDevicesOnAUtf8Terminal) {
  const EnvOverrides utf8 = locale_env({{"LC_ALL", "C.UTF-8"}});
  const std::string prompt = "File name missing or blank - please enter file name\r\nUNIT 1? ";
  const std::string name = "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt";  // файл.txt
  const std::string values = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";
  const Session s = matrix4_session(true);
  std::string before;
  for (const Exchange& e : s.exchanges) before += e.shown + (e.typed.empty() ? "" : e.typed + "\n");
  {
    SCOPED_TRACE("a UTF-8 file name at the prompt");
    TempDir dir;
    const RunResult r =
        run_pty(kMatrix4, {}, {{s.exchanges[0].shown, values + "\r"}, {prompt, name + "\r"}},
                dir.path, utf8);
    EXPECT_EQ(r.out, before + prompt + name + "\n\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.file(name)), s.file);
  }
  const std::string listing_cp866 = "\r\n\r\n           " + kMatrix4FinalTitle.cp866 + "\r\n";
  const std::string listing_utf8 = "\r\n\r\n           " + kMatrix4FinalTitle.utf8 + "\r\n";
  {
    SCOPED_TRACE("CON");
    TempDir dir;
    const RunResult r =
        run_pty(kMatrix4, {"CON"}, {{s.exchanges[0].shown, values + "\r"}}, dir.path, utf8);
    EXPECT_EQ(r.out.substr(before.size(), listing_utf8.size()), listing_utf8);
    EXPECT_EQ(r.status, 0);
  }
  {
    SCOPED_TRACE("ERR");
    TempDir dir;
    const RunResult r =
        run_pty(kMatrix4, {"ERR"}, {{s.exchanges[0].shown, values + "\r"}}, dir.path, utf8);
    EXPECT_EQ(r.out, before);
    EXPECT_EQ(r.err.substr(0, listing_cp866.size()), listing_cp866);
    EXPECT_EQ(r.status, 0);
  }
}

// Input a failure leaves typed on the terminal never reaches the shell: a
// run-time error drops what the terminal still holds (the rest of the line,
// the lines typed ahead), read from the terminal after the program's exit. A
// normal end leaves typed-ahead lines for whatever reads next.
TEST(TypedInput, DroppedAfterAFailureOnly) {
  struct Case {
    std::string typed;  // at tabfun2's first prompt, all at once
    std::string err;
    int status;
    std::string pending;
    const char* why;
  };
  const std::string kInjected = "echo INJECTED\r";
  const Case cases[] = {
      {std::string(140, '1') + " " + kInjected,
       "\r\nrun-time error F6407: READ(CON)\r\n- input line too long\r\n", 1, "",
       "a line longer than the record"},
      {"1 x 1\r" + kInjected, "\r\nrun-time error F6103: READ(CON)\r\n- invalid real value\r\n", 1,
       "", "a bad value, then a line typed ahead"},
      {"\x04" + kInjected, "\r\nrun-time error F6501: READ(CON)\r\n- end of file\r\n", 1, "",
       "the end of the input (Ctrl-D), then a line"},
      {"1 1 1\r0 0 1\r" + kInjected,
       "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by 0\r\n", 131, "",
       "a floating-point stop"},
      {"1 1 1\r1 1 1\recho KEPT\r", "", 0, "echo KEPT\n",
       "a normal end keeps what was typed ahead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const RunResult r = run_pty(kTabfun2, {}, {{kTabfun2AskX.cp866 + "\r\n", c.typed}}, dir.path);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.pending_input, c.pending);
  }
}

// The command line through the real programs: each option, "--", unknown
// options and extra names, with the exit status, and with no file touched
// unless the program runs (nothing read, nothing announced: NO87 is set).
TEST(Options, TheTable) {
  const std::string tabfun1_usage =
      "Usage: tabfun1 [OPTION]... [FILE]\n"
      "Tabulates u(x,y) on a grid: asks for the start, end and step of x (xn,xk,hx),\n"
      "then of y (yn,yk,hy), and writes one row x, y, u per grid point to unit 1:\n"
      "the file FILE, or the file named at the prompt when there is no FILE. The\n"
      "prompts and the column header go to standard output.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this text and exit\n"
      "  -V, --version  show the version and exit\n"
      "  --             end the options: a FILE after it may begin with '-'\n";
  const std::string tabfun2_usage =
      "Usage: tabfun2 [OPTION]...\n"
      "Tabulates u(x,y) on a grid: asks for the start, end and step of x (xn,xk,hx),\n"
      "then of y (yn,yk,hy), and writes one row x, y, u per grid point to standard\n"
      "output, after the prompts and the column header. It takes no file name and\n"
      "writes no file.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this text and exit\n"
      "  -V, --version  show the version and exit\n"
      "\n";
  const std::string matrix4_usage =
      "Usage: matrix4 [OPTION]... [FILE]\n"
      "Asks for a 4x4 matrix X row by row, shows it on standard output with its\n"
      "smallest positive element, that element's row and column and a product over\n"
      "row 2, and writes the matrix again to unit 1: the file FILE, or the file\n"
      "named at the prompt when there is no FILE.\n";
  auto usage_error = [](const std::string& program, const std::string& what) {
    return program + ": " + what + "\nTry '" + program + " --help' for more information.\n";
  };
  const std::string grid = "2 2 1\n3 3 1\n";
  const std::string matrix = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
  // What standard output must hold: the start of a usage text, exactly a
  // version line or nothing, or the start of a dialogue (after NO87's text).
  enum Shown { usage, exactly, dialogue };
  struct Row {
    std::string program;
    std::vector<std::string> args;
    std::string input;
    Shown shown;
    std::string out;
    std::string err;
    int status;
    const char* file;  // the one file the run makes, nullptr for none
  };
  // clang-format off
  const Row rows[] = {
      {kTabfun1, {"--help"}, grid, usage, tabfun1_usage, "", 0, nullptr},
      {kTabfun1, {"-h"}, grid, usage, tabfun1_usage, "", 0, nullptr},
      {kTabfun1, {"out.txt", "-h"}, grid, usage, tabfun1_usage, "", 0, nullptr},
      {kTabfun1, {"a", "b", "--he"}, grid, usage, tabfun1_usage, "", 0, nullptr},
      {kTabfun2, {"--help"}, grid, usage, tabfun2_usage, "", 0, nullptr},
      {kMatrix4, {"-h"}, matrix, usage, matrix4_usage, "", 0, nullptr},
      {kTabfun1, {"--version"}, grid, exactly, "tabfun1 (numcon) 1.0.0\n", "", 0, nullptr},
      {kTabfun2, {"-V"}, grid, exactly, "tabfun2 (numcon) 1.0.0\n", "", 0, nullptr},
      {kMatrix4, {"--vers", "x"}, matrix, exactly, "matrix4 (numcon) 1.0.0\n", "", 0, nullptr},
      {kTabfun1, {"--foo"}, grid, exactly, "", usage_error("tabfun1", "unknown option '--foo'"), 2, nullptr},
      {kTabfun1, {"out.txt", "-x"}, grid, exactly, "", usage_error("tabfun1", "unknown option '-x'"), 2, nullptr},
      {kTabfun2, {"-x"}, grid, exactly, "", usage_error("tabfun2", "unknown option '-x'"), 2, nullptr},
      {kMatrix4, {"--help=all"}, matrix, exactly, "", usage_error("matrix4", "option '--help' takes no argument"), 2, nullptr},
      {kTabfun1, {"a", "b"}, grid, exactly, "", usage_error("tabfun1", "extra operand 'b'"), 2, nullptr},
      {kMatrix4, {"--", "a", "b"}, matrix, exactly, "", usage_error("matrix4", "extra operand 'b'"), 2, nullptr},
      {kTabfun2, {"out.txt"}, grid, exactly, "", usage_error("tabfun2", "extra operand 'out.txt'"), 2, nullptr},
      {kTabfun2, {"--", "-x"}, grid, exactly, "", usage_error("tabfun2", "extra operand '-x'"), 2, nullptr},
      {kTabfun1, {"--", "-data"}, grid, dialogue, kTabfun1AskX.cp866, "", 0, "-data"},
      {kTabfun1, {"--", "--help"}, grid, dialogue, kTabfun1AskX.cp866, "", 0, "--help"},
      {kTabfun1, {"-"}, grid, dialogue, kTabfun1AskX.cp866, "", 0, "-"},
      {kTabfun1, {"./--help"}, grid, dialogue, kTabfun1AskX.cp866, "", 0, "--help"},
      {kMatrix4, {"m.txt", "--"}, matrix, dialogue, kMatrix4Ask.cp866, "", 0, "m.txt"},
      {kTabfun2, {"--"}, grid, dialogue, kTabfun2AskX.cp866, "", 0, nullptr},
  };
  // clang-format on
  for (const Row& r : rows) {
    std::string shown;
    for (const std::string& a : r.args) shown += " " + a;
    SCOPED_TRACE(r.program.substr(r.program.rfind('/') + 1) + shown);
    TempDir dir;
    const RunResult got = run_piped(r.program, r.args, r.input, dir.path, {{"NO87", "said"}});
    switch (r.shown) {
      case usage:
        EXPECT_EQ(got.out.substr(0, r.out.size()), r.out);
        for (const char* part : {"Input: ", "NUMCON_CHARSET", "NO87", "Exit status: "})
          EXPECT_NE(got.out.find(part), std::string::npos) << part;
        EXPECT_EQ(got.out.find("Device names") != std::string::npos, r.program != kTabfun2);
        EXPECT_EQ(got.out.find('\r'), std::string::npos);
        break;
      case exactly:
        EXPECT_EQ(got.out, r.out);
        break;
      case dialogue:
        EXPECT_EQ(got.out.substr(0, 6 + r.out.size()), "said\r\n" + r.out);
        break;
    }
    EXPECT_EQ(got.err, r.err);
    EXPECT_EQ(got.status, r.status);
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      made.push_back(entry.path().filename().string());
    EXPECT_EQ(made, r.file ? std::vector<std::string>{r.file} : std::vector<std::string>{});
  }
}

TEST(Options, AnUnwritableOutputIsAFailure) {
  TempDir dir;
  std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" --help > /dev/full"};
  for (const std::string& w : program_command(kTabfun2)) shell.push_back(w);
  const RunResult r = run_piped("/bin/sh", shell, "", dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tabfun2: cannot write to standard output\n");
}

}  // namespace
}  // namespace rtsup::test
