// The three programs at home on a Linux terminal: their texts in UTF-8 on a
// UTF-8 terminal and as code page 866 bytes everywhere else, the switch that
// forces either form, the typed input a failure leaves behind, and --help
// and --version.
#include <gtest/gtest.h>

#include <filesystem>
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

struct CharsetCase {
  Through through;
  EnvOverrides env;
  bool utf8;  // the texts expected in UTF-8
  const char* why;
};

const CharsetCase kCharsetCases[] = {
    {Through::terminal, {{"LC_ALL", "C.UTF-8"}}, true, "a terminal with a UTF-8 locale"},
    {Through::terminal, {{"LC_ALL", "C"}}, false, "a terminal in the C locale: raw bytes"},
    {Through::terminal,
     {{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", "C.UTF-8"}},
     true,
     "the locale from LANG"},
    {Through::terminal,
     {{"LC_ALL", std::nullopt}, {"LC_CTYPE", "C"}, {"LANG", "C.UTF-8"}},
     false,
     "LC_CTYPE before LANG"},
    {Through::pipe, {{"LC_ALL", "C.UTF-8"}}, false, "a pipe keeps the raw bytes"},
    {Through::terminal,
     {{"LC_ALL", "C.UTF-8"}, {"NUMCON_CHARSET", "CP866"}},
     false,
     "raw bytes forced on a UTF-8 terminal"},
    {Through::terminal,
     {{"LC_ALL", "C"}, {"NUMCON_CHARSET", "utf-8"}},
     true,
     "UTF-8 forced on a terminal in the C locale"},
    {Through::pipe, {{"NUMCON_CHARSET", "UTF8"}}, true, "UTF-8 forced through a pipe"},
    {Through::terminal,
     {{"LC_ALL", "C.UTF-8"}, {"NUMCON_CHARSET", "koi8-r"}},
     true,
     "an unknown switch leaves it to the locale"},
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

// Every byte from 0x01 to 0xFF in one console record, its control character
// a blank: the UTF-8 form must be what the C library's own converter makes of
// them, and the raw form the bytes themselves. The record is longer than 132
// bytes, so it also crosses a piece boundary.
TEST(ConsoleTexts, TheWholeCodePageAgainstIconv) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  TempDir dir;
  const RunResult iconv =
      run_piped("/bin/sh", {"-c", "exec iconv -f CP866 -t UTF-8"}, all, dir.path);
  if (iconv.status != 0 || iconv.out.empty())
    GTEST_SKIP() << "iconv cannot convert from CP866 here (status " << iconv.status
                 << "): " << iconv.err;
  ASSERT_GT(iconv.out.size(), all.size());
  const RunResult utf8 =
      run_piped(kDriver, {"c: " + all}, "", dir.path, {{"NUMCON_CHARSET", "UTF-8"}});
  EXPECT_EQ(utf8.out, iconv.out + "\r\n");
  EXPECT_EQ(utf8.status, 0);
  const RunResult raw =
      run_piped(kDriver, {"c: " + all}, "", dir.path, {{"NUMCON_CHARSET", "CP866"}});
  EXPECT_EQ(raw.out, all + "\r\n");
}

// The console's other writes on a UTF-8 terminal: the file-name prompt is
// ASCII and shows as it is; the answer is a name as typed, so a name typed in
// UTF-8 names that very file; unit 1 on CON is the console and translated,
// on ERR it is standard error and raw.
TEST(ConsoleTexts, PromptAnswerAndDevicesOnAUtf8Terminal) {
  const EnvOverrides utf8{{"LC_ALL", "C.UTF-8"}};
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

// --help and --version as the only argument: the text on standard output,
// status 0, nothing read, nothing announced, no file made.
TEST(Options, HelpAndVersion) {
  struct Program {
    std::string path;
    const char* name;
    bool names_unit_1;
  };
  const Program programs[] = {
      {kTabfun1, "tabfun1", true}, {kTabfun2, "tabfun2", false}, {kMatrix4, "matrix4", true}};
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    const EnvOverrides env{{"NO87", "emulated"}};
    const RunResult version = run_piped(p.path, {"--version"}, "1 1 1\n", dir.path, env);
    EXPECT_EQ(version.out, std::string(p.name) + " (numcon) 1.0.0\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.status, 0);
    const RunResult help = run_piped(p.path, {"--help"}, "1 1 1\n", dir.path, env);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.status, 0);
    std::string usage = "Usage: ";
    usage += p.name;
    usage += p.names_unit_1 ? " [FILE]\n       " : "\n       ";
    usage += p.name;
    usage += " --help | --version\n\n";
    EXPECT_EQ(help.out.substr(0, usage.size()), usage);
    for (const char* part : {"Input: ", "NUMCON_CHARSET", "NO87", "Exit status: "})
      EXPECT_NE(help.out.find(part), std::string::npos) << part;
    EXPECT_EQ(help.out.find("Unit 1 is the file FILE") != std::string::npos, p.names_unit_1);
    EXPECT_EQ(help.out.find("\r"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  }
}

// Anything else keeps its meaning: "./--help" and an option beside another
// argument name unit 1's file, and tabfun2 ignores its arguments as before.
TEST(Options, OtherwiseArguments) {
  const std::string row = "        2.000000          3.000000           2.049787   \r\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"./--help"}, std::vector<std::string>{"--help", "other"}}) {
    SCOPED_TRACE(args.size());
    TempDir dir;
    const RunResult r = run_piped(kTabfun1, args, "2 2 1\n3 3 1\n", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.file("--help")), row);
  }
  TempDir dir;
  const RunResult r = run_piped(kTabfun2, {"--verbose"}, "1 1 1\n1 1 1\n", dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, kTabfun2AskX.cp866.size()), kTabfun2AskX.cp866);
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
