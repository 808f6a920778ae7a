// Implicit connection of units: the file name from the arguments or the
// prompt, device names, opening and creating disk files, the checks made
// before anything is opened, and what reaches a connected file.
#include "connect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "rtsup/rtsup.h"

namespace rtsup::detail {
namespace {

using test::Call;
using test::FakePlatform;
using test::Fault;
using test::kConsoleKinds;
using test::kFirstOpenFd;
using test::Writes;

constexpr char kPrompt[] = "File name missing or blank - please enter file name\r\nUNIT 1? ";

// One free-form record holding a text item: a blank, then the text.
void line(Unit u, const std::string& text) {
  write_begin(u);
  write_text(Text{text.data(), text.size()});
  write_end();
}

std::string diagnostic(const std::string& number, const std::string& context,
                       const std::string& message) {
  return "\r\nrun-time error F" + number + ": " + context + "\r\n- " + message + "\r\n";
}

// The name comes from the argument when one is left, else from the prompt,
// which follows the console's owed CR LF and leaves the debt in place.
TEST(FileName, ArgumentOrPrompt) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> reads;  // standard input, one chunk per read
    bool console_first;              // a console record before unit 1's
    Writes out;                      // write calls on standard output
    std::string file;                // the file that receives " r"
    const char* why;
  };
  const Case cases[] = {
      {{"out.txt"}, {}, true, {"a", "\r\nb", "\r\n"}, "out.txt", "an argument: no prompt"},
      {{"  out.txt "}, {}, true, {"a", "\r\nb", "\r\n"}, "out.txt", "argument blanks trimmed"},
      {{"out.txt"}, {}, false, {"b", "\r\n"}, "out.txt", "an argument, nothing owed"},
      {{},
       {"out.txt\n"},
       true,
       {"a", "\r\n", kPrompt, "\r\nb", "\r\n"},
       "out.txt",
       "CR LF before the prompt, and the next record writes CR LF again"},
      {{},
       {"out.txt\r\n"},
       true,
       {"a", "\r\n", kPrompt, "\r\nb", "\r\n"},
       "out.txt",
       "an answer ended by CR LF"},
      {{}, {"out.txt\n"}, false, {kPrompt, "b", "\r\n"}, "out.txt", "nothing owed: no CR LF"},
      {{"   "},
       {"out.txt\n"},
       true,
       {"a", kPrompt, "\r\nb", "\r\n"},
       "out.txt",
       "an all-blank argument is used up; the prompt follows without the owed CR LF"},
      {{""}, {"out.txt\n"}, false, {kPrompt, "b", "\r\n"}, "out.txt", "an empty argument"},
      {{},
       {"\n", "   \n", "\r\n", "out.txt\n"},
       true,
       {"a", "\r\n", kPrompt, kPrompt, kPrompt, kPrompt, "\r\nb", "\r\n"},
       "out.txt",
       "empty and all-blank answers repeat the prompt with no CR LF before it"},
      {{}, {"  out.txt  \n"}, false, {kPrompt, "b", "\r\n"}, "out.txt", "blanks trimmed"},
      {{}, {"\tout.txt\n"}, false, {kPrompt, "b", "\r\n"}, "\tout.txt", "a tab stays"},
      {{}, {" out.txt\t \n"}, false, {kPrompt, "b", "\r\n"}, "out.txt\t", "inner tab stays"},
      {{}, {"a b.txt\n"}, false, {kPrompt, "b", "\r\n"}, "a b.txt", "an inner blank stays"},
      {{}, {"sub/out.txt\n"}, false, {kPrompt, "b", "\r\n"}, "sub/out.txt", "a path as it is"},
      {{}, {"out.txt"}, false, {kPrompt, "b", "\r\n"}, "out.txt", "a last line without LF"},
  };
  for (const test::ConsoleKind& con : kConsoleKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(con.name) + ": " + c.why);
      FakePlatform fp(con);
      fp.arguments = c.arguments;
      fp.fds[0].reads = c.reads;
      if (c.file.find('/') != std::string::npos) fp.files["sub/out.txt"];
      EXPECT_EQ(fp.run([&] {
        if (c.console_first) line(console, "a");
        line(Unit(1), "r");
        line(console, "b");
      }),
                0);
      EXPECT_EQ(fp.writes(1), c.out);
      EXPECT_EQ(fp.output(2), "");
      ASSERT_EQ(fp.files.size(), 1u);
      EXPECT_EQ(fp.files.begin()->first, c.file);
      EXPECT_EQ(fp.files.begin()->second.data, " r\r\n");
    }
  }
}

TEST(FileName, OwedLineEndPaidAtProgramEnd) {
  FakePlatform fp;
  fp.fds[0].reads = {"out.txt\n"};
  EXPECT_EQ(fp.run([] {
    line(console, "a");
    line(Unit(1), "r");
  }),
            0);
  EXPECT_EQ(fp.writes(1), (Writes{"a", "\r\n", kPrompt, "\r\n"}));
}

TEST(FileName, PromptNamesTheUnit) {
  struct Case {
    std::int32_t number;
    const char* prompt;
  };
  const Case cases[] = {
      {2, "UNIT 2? "},         {-3, "UNIT -3? "},         {10, "UNIT 10? "},
      {32767, "UNIT 32767? "}, {-32767, "UNIT -32767? "}, {7, "UNIT 7? "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    FakePlatform fp;
    fp.fds[0].reads = {"out.txt\n"};
    EXPECT_EQ(fp.run([&] { line(Unit(c.number), "r"); }), 0);
    EXPECT_EQ(fp.output(1),
              std::string("File name missing or blank - please enter file name\r\n") + c.prompt);
    EXPECT_EQ(fp.files["out.txt"].data, " r\r\n");
  }
}

// Each implicit connection takes the next argument; once they are used up the
// user is asked, once per unit.
TEST(FileName, QueueOfArguments) {
  FakePlatform fp;
  fp.arguments = {"one.txt"};
  fp.fds[0].reads = {"two.txt\n"};
  EXPECT_EQ(fp.run([] {
    line(Unit(1), "1");
    line(Unit(2), "2");
    line(Unit(1), "3");
    line(Unit(2), "4");
  }),
            0);
  EXPECT_EQ(fp.output(1), "File name missing or blank - please enter file name\r\nUNIT 2? ");
  EXPECT_EQ(fp.files["one.txt"].data, " 1\r\n 3\r\n");
  EXPECT_EQ(fp.files["two.txt"].data, " 2\r\n 4\r\n");
}

// The whole name, from the argument and from the answer's line, up to the
// longest path the system takes; blanks around it are no part of it, nor is
// the line end, and a lone CR ends the answer. The next console read starts
// after the answer's line.
TEST(FileName, WholeNames) {
  struct Case {
    std::vector<std::string> arguments;
    std::string answer_line;
    std::string file;
    const char* why;
  };
  const std::string a100(100, 'a'), a200(200, 'a'), longest(kNameMax, 'l');
  const Case cases[] = {
      {{}, a100 + "\n", a100, "100 characters: all of them"},
      {{}, std::string(80, 'a') + "\r\n", std::string(80, 'a'), "CR LF: the CR is no part"},
      {{}, a200 + "\n", a200, "longer than one read of the console"},
      {{}, longest + "\n", longest, "the longest path"},
      {{}, "  " + longest + "   \n", longest, "the longest path between blanks"},
      {{}, "  " + std::string(79, 'a') + " \n", std::string(79, 'a'), "blanks trimmed"},
      {{}, "ab\rcd\n", "ab", "a lone CR ends the answer and its line's rest is discarded"},
      {{}, "ab\r\r\n", "ab", "CR CR LF"},
      {{std::string(100, 'b')}, "", std::string(100, 'b'), "an argument: all of it"},
      {{" " + longest + " "}, "", longest, "the longest argument between blanks"},
  };
  for (const test::ConsoleKind& con : kConsoleKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(con.name) + ": " + c.why);
      FakePlatform fp(con);
      fp.arguments = c.arguments;
      if (!c.answer_line.empty()) fp.fds[0].reads.push_back(c.answer_line);
      fp.fds[0].reads.push_back("5\n");
      float v = 0;
      EXPECT_EQ(fp.run([&] {
        line(Unit(1), "r");
        read_begin(console);
        read_real(v);
        read_end();
      }),
                0);
      EXPECT_EQ(v, 5.0f) << "the line after the answer is read next";
      ASSERT_EQ(fp.files.size(), 1u);
      EXPECT_EQ(fp.files.begin()->first, c.file);
      EXPECT_EQ(fp.files.begin()->second.data, " r\r\n");
    }
  }
}

// A name longer than the longest path is the open diagnostic, naming the
// limit and showing the name as far as it; nothing is opened or made.
TEST(FileName, LongerThanThePathLimit) {
  const std::string too_long(kNameMax + 1, 'x');
  const std::string expected = diagnostic("6424", "OPEN(" + too_long.substr(0, kNameMax) + ")",
                                          "file name longer than 4095 bytes");
  struct Case {
    std::vector<std::string> arguments;
    std::string answer_line;
    const char* why;
  };
  const Case cases[] = {
      {{too_long}, "", "an argument"},
      {{" " + too_long}, "", "an argument after a blank"},
      {{}, too_long + "\n", "an answer"},
      {{}, too_long + "   \r\n", "an answer and blanks"},
      {{}, std::string(kNameMax, 'x') + "  x\n", "an answer with blanks inside at the limit"},
  };
  for (const test::ConsoleKind& con : kConsoleKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(con.name) + ": " + c.why);
      FakePlatform fp(con.in_terminal, con.out_terminal);
      fp.arguments = c.arguments;
      if (!c.answer_line.empty()) fp.fds[0].reads.push_back(c.answer_line);
      EXPECT_EQ(fp.run([] { line(Unit(1), "r"); }), 1);
      EXPECT_EQ(fp.output(2), expected);
      EXPECT_TRUE(fp.files.empty());
      EXPECT_EQ(fp.counts[Call::open], 0);
    }
  }
}

// The answer is the line after the values: it is taken from the bytes the
// console input buffer still holds before anything more is read.
TEST(FileName, PipedSessionAnswerAfterTheValues) {
  struct Case {
    std::vector<std::string> reads;
    const char* why;
  };
  const Case cases[] = {
      {{"0 1 0.5\n2 3 1\nout.txt\n"}, "all in one read"},
      {{"0 1 0.5\r\n2 3 1\r\nout.txt\r\n"}, "CR LF line ends"},
      {{"0 1 0.5\n2 3 1\nout.txt"}, "the name without a line end"},
      {{"0 1 0.5\n", "2 3 1\n", "out.txt\n"}, "one line per read"},
      {{"0 1 0.5\n2 3 1\n", "out.txt\n"}, "the name in a read of its own"},
      {{"0 1 0.5\n", "2 3 1\nout.txt\n"}, "the name with the second line"},
      {{"0 1 0.5\n2 3 1\n\n  \nout.txt\n"}, "empty answers before it, all held"},
      {{"0 1 0.5\n2 3 1\nou", "t.txt\n"}, "a short read is not the line's end"},
      {{"0 1 0.5\n2 3 1\n", "o", "ut.tx", "t\r", "\n"}, "the answer in pieces"},
      {{"0 1 0.5\n2 3 1\nout.txt", ""}, "the end of the input ends a last line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.fds[0].reads = c.reads;
    float v[6] = {};
    EXPECT_EQ(fp.run([&] {
      line(console, "x");
      read_begin(console);
      for (int i = 0; i < 3; ++i) read_real(v[i]);
      read_end();
      line(console, "y");
      read_begin(console);
      for (int i = 3; i < 6; ++i) read_real(v[i]);
      read_end();
      line(Unit(1), "r");
    }),
              0);
    const float expected[6] = {0.0f, 1.0f, 0.5f, 2.0f, 3.0f, 1.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], expected[i]) << i;
    EXPECT_EQ(fp.output(2), "");
    EXPECT_EQ(fp.files["out.txt"].data, " r\r\n");
    EXPECT_EQ(fp.files.size(), 1u);
  }
}

// The end of the input while the prompt waits ends the program as a console
// read that meets it does; Ctrl-Z typed before Enter counts as that end.
TEST(FileName, EndOfInputAtThePrompt) {
  struct Case {
    std::vector<std::string> reads;
    int prompts;
    const char* why;
  };
  const Case cases[] = {
      {{}, 1, "nothing at all"},
      {{"\n"}, 2, "an empty answer, then the end"},
      {{"   \r\n"}, 2, "a blank answer, then the end"},
      {{"out.txt\x1a\r\n"}, 1, "Ctrl-Z right before CR LF"},
      {{"out.txt\x1a\n"}, 1, "Ctrl-Z right before LF"},
      {{"\x1a\n"}, 1, "Ctrl-Z alone on the line"},
      {{"\x1a"}, 1, "Ctrl-Z alone: cut off, nothing left"},
  };
  const std::string eof = diagnostic("6501", "READ(CON)", "end of file");
  for (const test::ConsoleKind& con : kConsoleKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(con.name) + ": " + c.why);
      FakePlatform fp(con);
      fp.fds[0].reads = c.reads;
      EXPECT_EQ(fp.run([] {
        line(console, "a");
        line(Unit(1), "r");
      }),
                1);
      std::string out = "a\r\n";
      for (int i = 0; i < c.prompts; ++i) out += kPrompt;
      out += "\r\n";  // the console's owed line end, paid at the end
      EXPECT_EQ(fp.output(1), out);
      EXPECT_EQ(fp.output(2), eof);
      EXPECT_TRUE(fp.files.empty());
    }
  }
}

// Where a device name sends the records of unit 1 (" r", then " s").
TEST(DeviceNames, WhereTheRecordsGo) {
  struct Case {
    std::string name;
    int fd;                   // the descriptor that receives the records
    bool printer;             // descriptor 4 inherited open
    std::string device_file;  // a file in memory standing for the device
    const char* why;
  };
  const Case cases[] = {
      {"con", 1, false, "", "the console"},
      {"CON", 1, false, "", "in capitals"},
      {"CON.LST", 1, false, "", "the extension is dropped"},
      {"Con.", 1, false, "", "an empty extension"},
      {"user", 1, false, "", "USER is the console too"},
      {"USER.DAT", 1, false, "", "with an extension"},
      {"err", 2, false, "", "standard error"},
      {"ERR.TXT", 2, false, "", "standard error, extension dropped"},
      {"prn", 4, true, "", "the printer, inherited"},
      {"lpt1", 4, true, "", "LPT1 is the printer too"},
      {"LPT1.PRN", 4, true, "", "with an extension"},
      {"nul", kFirstOpenFd, false, kNullDevice, "the null device, opened"},
      {"NUL.TXT", kFirstOpenFd, false, kNullDevice, "the null device, extension dropped"},
      {"com1", kFirstOpenFd, false, kSerialPort, "the serial port"},
      {"AUX", kFirstOpenFd, false, kSerialPort, "AUX is the serial port"},
      {"Line.x", kFirstOpenFd, false, kSerialPort, "LINE is the serial port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.fds[0].reads = {c.name + "\n"};
    if (c.printer) fp.fds[4].open = true;
    if (!c.device_file.empty()) fp.files[c.device_file];
    EXPECT_EQ(fp.run([] {
      line(console, "a");
      line(Unit(1), "r");
      line(Unit(1), "s");
    }),
              0);
    // Device records: the first character consumed, the line end owed.
    const Writes records = {"r", "\r\ns", "\r\n"};
    if (c.fd == 1) {
      EXPECT_EQ(fp.writes(1), (Writes{"a", "\r\n", kPrompt, "\r\nr", "\r\ns", "\r\n"}));
    } else {
      EXPECT_EQ(fp.writes(1), (Writes{"a", "\r\n", kPrompt, "\r\n"}));
      EXPECT_EQ(fp.writes(c.fd), records);
      EXPECT_EQ(fp.fds[c.fd].open, c.fd < kFirstOpenFd)
          << "only a handle opened by the layer is closed";
    }
    if (c.fd != 2) {
      EXPECT_EQ(fp.output(2), "");
    }
    if (c.device_file.empty()) {
      EXPECT_TRUE(fp.files.empty()) << "nothing created";
    } else {
      EXPECT_EQ(fp.files.size(), 1u) << "nothing created";
      EXPECT_EQ(fp.files[c.device_file].data, "r\r\ns\r\n");
    }
  }
}

// Names that look like device names but are not: ordinary files, records
// with their first character and CR LF.
TEST(DeviceNames, OrdinaryFileNames) {
  const char* const names[] = {"LPT2",    "A.CON", "CONSOLE", "nul2", "co",     "COM2",
                               "con.a.b", ".con",  "xnul",    "PRNX", "ERR2.X", "USERS"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    FakePlatform fp;
    fp.arguments = {name};
    fp.fds[4].open = true;
    EXPECT_EQ(fp.run([] {
      line(Unit(1), "r");
      line(Unit(1), "s");
    }),
              0);
    EXPECT_EQ(fp.files.size(), 1u);
    EXPECT_EQ(fp.files[name].data, " r\r\n s\r\n");
    EXPECT_TRUE(fp.writes(4).empty());
    EXPECT_EQ(fp.output(1), "");
  }
}

struct FailCase {
  std::string name;
  bool printer;
  std::string device_file;
  int device_error;  // errno of every open of the device file
  std::string err;
  const char* why;
};

TEST(DeviceNames, Unavailable) {
  const FailCase cases[] = {
      {"prn", false, "", 0, diagnostic("6420", "OPEN(prn)", "device not available"),
       "no printer inherited"},
      {"LPT1.TXT", false, "", 0, diagnostic("6420", "OPEN(LPT1)", "device not available"),
       "named by its base"},
      {"com1", false, kSerialPort, ENXIO, diagnostic("6420", "OPEN(com1)", "device not available"),
       "no such serial device"},
      {"aux", false, kSerialPort, ENODEV, diagnostic("6420", "OPEN(aux)", "device not available"),
       "no driver"},
      {"line", false, "", 0, diagnostic("6416", "OPEN(line)", "file not found"),
       "no device node: never created"},
      {"com1", false, kSerialPort, EACCES, diagnostic("6414", "OPEN(com1)", "access denied"),
       "the port refused"},
      {"nul", false, "", 0, diagnostic("6416", "OPEN(nul)", "file not found"),
       "no null device: never created"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.fds[0].reads = {c.name + "\n"};
    if (c.printer) fp.fds[4].open = true;
    if (!c.device_file.empty()) fp.files[c.device_file].open_error = c.device_error;
    EXPECT_EQ(fp.run([] {
      line(console, "a");
      line(Unit(1), "r");
    }),
              1);
    EXPECT_EQ(fp.output(1), std::string("a\r\n") + kPrompt + "\r\n");
    EXPECT_EQ(fp.output(2), c.err);
    EXPECT_EQ(fp.files.size(), c.device_file.empty() ? 0u : 1u) << "nothing created";
  }
}

// Disk files are used if they exist and created otherwise; a refused open
// ends the program at once, naming the file, without asking again.
TEST(DiskFiles, UseOrCreate) {
  struct Case {
    bool exists;
    std::string old_data;
    int open_error;  // of every open of the file
    std::vector<Fault> faults;
    int status;
    std::string err;
    std::string data;  // the file afterwards
    int opens;
    int truncates;
    const char* why;
  };
  const std::string f = "out.txt";
  const Case cases[] = {
      {false, "", 0, {}, 0, "", " r\r\n s\r\n", 2, 0, "missing: created, nothing to empty"},
      {true, "", 0, {}, 0, "", " r\r\n s\r\n", 1, 1, "an empty file"},
      {true, std::string(3000, 'o'), 0, {}, 0, "", " r\r\n s\r\n", 1, 1, "a longer file emptied"},
      {true, " r\r\n s\r\n", 0, {}, 0, "", " r\r\n s\r\n", 1, 1, "the same records again"},
      {true,
       "",
       EACCES,
       {},
       1,
       diagnostic("6414", "OPEN(out.txt)", "access denied"),
       "",
       1,
       0,
       "read-only file"},
      {true,
       "",
       EPERM,
       {},
       1,
       diagnostic("6414", "OPEN(out.txt)", "access denied"),
       "",
       1,
       0,
       "not permitted"},
      {true,
       "",
       EISDIR,
       {},
       1,
       diagnostic("6414", "OPEN(out.txt)", "access denied"),
       "",
       1,
       0,
       "a directory"},
      {true,
       "",
       EROFS,
       {},
       1,
       diagnostic("6414", "OPEN(out.txt)", "access denied"),
       "",
       1,
       0,
       "a read-only file system"},
      {true,
       "",
       ETXTBSY,
       {},
       1,
       diagnostic("6414", "OPEN(out.txt)", "access denied"),
       "",
       1,
       0,
       "a busy program file"},
      {true,
       "",
       ENOENT,
       {},
       1,
       diagnostic("6416", "OPEN(out.txt)", "file not found"),
       "",
       2,
       0,
       "a missing directory: neither open nor create"},
      {true,
       "",
       ENOTDIR,
       {},
       1,
       diagnostic("6416", "OPEN(out.txt)", "file not found"),
       "",
       1,
       0,
       "a path through a plain file"},
      {true,
       "",
       EMFILE,
       {},
       1,
       diagnostic("6417", "OPEN(out.txt)", "too many open files"),
       "",
       1,
       0,
       "the process is out of descriptors"},
      {true,
       "",
       ENFILE,
       {},
       1,
       diagnostic("6417", "OPEN(out.txt)", "too many open files"),
       "",
       1,
       0,
       "the system is"},
      {true,
       "",
       EINVAL,
       {},
       1,
       diagnostic("6412", "OPEN(out.txt)", "invalid file name"),
       "",
       1,
       0,
       "rejected as invalid"},
      {true,
       "",
       ENAMETOOLONG,
       {},
       1,
       diagnostic("6412", "OPEN(out.txt)", "invalid file name"),
       "",
       1,
       0,
       "a name too long"},
      {true,
       "",
       EIO,
       {},
       1,
       diagnostic("6419", "OPEN(out.txt)", "cannot open file"),
       "",
       1,
       0,
       "any other reason"},
      {true,
       "old",
       0,
       {{Call::open, 1, -ENOENT}},
       1,
       diagnostic("6415", "OPEN(out.txt)", "file already exists"),
       "old",
       3,
       0,
       "created by somebody else between the open and the create: found by a third open"},
      {false,
       "",
       0,
       {{Call::open, 2, -EACCES}},
       1,
       diagnostic("6414", "OPEN(out.txt)", "access denied"),
       "",
       2,
       0,
       "a folder that cannot be written"},
      {false,
       "",
       0,
       {{Call::open, 2, -ENOSPC}},
       1,
       diagnostic("6419", "OPEN(out.txt)", "cannot open file"),
       "",
       2,
       0,
       "no room for the entry"},
      {true,
       "old",
       0,
       {{Call::truncate, 1, -EIO}},
       1,
       diagnostic("6423", "WRITE(out.txt)", "write failed"),
       "old",
       1,
       1,
       "emptying fails: a write failure of the output statement"},
      {true,
       "old",
       0,
       {{Call::truncate, 1, -EACCES}},
       1,
       diagnostic("6421", "WRITE(out.txt)", "write refused: access denied"),
       "old",
       1,
       1,
       "emptying refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.fds[0].reads = {f + "\nother.txt\n"};
    if (c.exists) {
      fp.files[f].data = c.old_data;
      fp.files[f].open_error = c.open_error;
    }
    fp.faults = c.faults;
    EXPECT_EQ(fp.run([] {
      line(console, "a");
      line(Unit(1), "r");
      line(Unit(1), "s");
    }),
              c.status);
    EXPECT_EQ(fp.output(1), std::string("a\r\n") + kPrompt + "\r\n") << "asked once";
    EXPECT_EQ(fp.output(2), c.err);
    EXPECT_EQ(fp.files.count("other.txt"), 0u);
    if (c.status == 0 || c.exists) {
      EXPECT_EQ(fp.files[f].data, c.data);
    } else {
      EXPECT_EQ(fp.files.count(f), 0u) << "nothing created";
    }
    EXPECT_EQ(fp.counts[Call::open], c.opens);
    EXPECT_EQ(fp.counts[Call::truncate], c.truncates);
  }
}

// What an existing file named as unit 1 is, told after it is opened and
// before anything is emptied: the program's standard input, or a file that
// another run holds, is in use and stays untouched; its standard output or
// error, where that is a file, takes the unit's records through that same
// descriptor without being emptied; anything else is locked for the run.
TEST(DiskFiles, WhatTheOpenedFileIs) {
  struct Case {
    std::string name;
    int same_as_fd;       // the name reaches this descriptor's file or pipe; -1: its own
    bool stdout_file;     // standard output is the file "so.txt", holding "so"
    bool held_elsewhere;  // another run holds the file's lock
    std::vector<Fault> faults;
    int status;
    std::string err;
    std::string data;  // the named file (or so.txt) afterwards
    std::string out;   // standard output's write calls, joined
    bool locked;       // the unit's descriptor took the lock
    const char* why;
  };
  const std::string in_use = diagnostic("6414", "OPEN(f.txt)", "access denied");
  const Case cases[] = {
      {"f.txt",
       -1,
       false,
       false,
       {},
       0,
       "",
       " r\r\n",
       "a\r\n",
       true,
       "a file of its own: locked, emptied, written"},
      {"f.txt",
       -1,
       false,
       true,
       {},
       1,
       in_use,
       "old",
       "a\r\n",
       false,
       "another run holds it: refused, untouched"},
      {"f.txt",
       -1,
       false,
       false,
       {{Call::lock, 1, -ENOLCK}},
       0,
       "",
       " r\r\n",
       "a\r\n",
       false,
       "a file system that cannot lock: used unlocked"},
      {"f.txt",
       -1,
       false,
       false,
       {{Call::identify, 1, -EIO}},
       1,
       diagnostic("6419", "OPEN(f.txt)", "cannot open file"),
       "old",
       "a\r\n",
       false,
       "what it is cannot be told: refused"},
      {"f.txt",
       0,
       false,
       false,
       {},
       1,
       in_use,
       "old",
       "a\r\n",
       false,
       "the program's standard input, a pipe"},
      {"f.txt",
       1,
       true,
       false,
       {},
       0,
       "",
       "soa r\r\n\r\n",
       "a r\r\n\r\n",
       false,
       "standard output's file: written through it, not emptied; the rows in their place, "
       "before the console's owed line end"},
      {"f.txt",
       1,
       true,
       true,
       {},
       1,
       in_use,
       "soa\r\n",
       "a\r\n",
       false,
       "standard output's file, which another run holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.arguments = {c.name};
    fp.files[c.name].data = "old";
    fp.files[c.name].same_as_fd = c.same_as_fd;
    if (c.stdout_file) {
      fp.files["so.txt"].data = "so";
      fp.fds[1].path = "so.txt";
      fp.fds[1].position = 2;
    }
    const std::string target = c.stdout_file ? "so.txt" : c.name;
    fp.files[target].locked_elsewhere = c.held_elsewhere;
    fp.faults = c.faults;
    EXPECT_EQ(fp.run([] {
      line(console, "a");
      line(Unit(1), "r");
    }),
              c.status);
    EXPECT_EQ(fp.output(2), c.err);
    EXPECT_EQ(fp.files[target].data, c.data);
    EXPECT_EQ(fp.output(1), c.out);
    EXPECT_EQ(fp.fds[kFirstOpenFd].locked, c.locked);
    if (c.status != 0) {
      EXPECT_FALSE(fp.fds[kFirstOpenFd].open) << "the refused file is closed again";
    }
    if (c.stdout_file) {
      EXPECT_EQ(fp.counts[Call::truncate], 0) << "standard output's file is never emptied";
    }
  }
}

// A symbolic link whose target is missing: the plain open finds nothing and
// the exclusive create finds the name taken. Nothing is created through it,
// and the diagnostic says the file is not there.
TEST(DiskFiles, ALinkToNothing) {
  FakePlatform fp;
  fp.arguments = {"lnk"};
  fp.files["lnk"].dangling = true;
  EXPECT_EQ(fp.run([] { line(Unit(1), "r"); }), 1);
  EXPECT_EQ(fp.output(2), diagnostic("6416", "OPEN(lnk)", "file not found"));
  EXPECT_EQ(fp.files["lnk"].data, "");
  EXPECT_EQ(fp.counts[Call::open], 3) << "open, create, and the open that tells why";
}

// An input statement connects with must-exist status: a missing file is
// never created. After reading, the first output statement cuts the file just
// after the record consumed and writes from there.
TEST(DiskFiles, InputThenOutput) {
  struct Case {
    bool exists;
    std::string old_data;
    int status;
    std::string err;
    std::string data;  // the file afterwards
    float value;
    const char* why;
  };
  const Case cases[] = {
      {false, "", 1, diagnostic("6416", "OPEN(in.txt)", "file not found"), "", 0.0f,
       "missing: F6416, nothing created"},
      {true, "1.5 2\r\n3 4\r\n5 6\r\n", 0, "", "1.5 2\r\n r\r\n", 1.5f,
       "cut after the first record"},
      {true, "7", 0, "", "7 r\r\n", 7.0f, "a last line without a line end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.arguments = {"in.txt"};
    if (c.exists) fp.files["in.txt"].data = c.old_data;
    float v = 0;
    EXPECT_EQ(fp.run([&] {
      read_begin(Unit(1));
      read_real(v);
      read_end();
      line(Unit(1), "r");
    }),
              c.status);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(fp.output(2), c.err);
    if (c.exists) {
      EXPECT_EQ(fp.files["in.txt"].data, c.data);
    } else {
      EXPECT_TRUE(fp.files.empty());
    }
  }
}

// The checks that come before anything is opened: the unit number, a name in
// use by another unit, a free slot, a NUL byte in the name.
TEST(Connection, Refused) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::int32_t> numbers;  // units written in turn, one record each
    int status;
    std::string err;
    std::vector<std::string> files;  // the files that exist afterwards
    const char* why;
  };
  std::vector<std::string> f21;
  std::vector<std::int32_t> n21;
  for (int i = 1; i <= 21; ++i) {
    f21.push_back(std::string("f") + std::to_string(i));
    n21.push_back(i < 5 ? i : i + 2);  // 0, 5 and 6 are the console's
  }
  const std::vector<std::string> f20(f21.begin(), f21.end() - 1);
  const Case cases[] = {
      {{"out.txt", "OUT.TXT"},
       {1, 2},
       1,
       diagnostic("6413", "OPEN(OUT.TXT)", "name already connected to another unit"),
       {"out.txt"},
       "the same name in another case"},
      {{"out.txt", "out.txt"},
       {1, 2},
       1,
       diagnostic("6413", "OPEN(out.txt)", "name already connected to another unit"),
       {"out.txt"},
       "the same name"},
      {{"err", "ERR.LOG"},
       {1, 2},
       1,
       std::string("r") +
           diagnostic("6413", "OPEN(ERR)", "name already connected to another unit") + "\r\n",
       {},
       "device names too, after the extension is dropped (unit 1's record and line end on "
       "standard error)"},
      {{"user", "USER"},
       {1, 2},
       1,
       diagnostic("6413", "OPEN(USER)", "name already connected to another unit"),
       {},
       "USER is not exempt"},
      {{"nul", "NUL", "Nul.txt"}, {1, 2, 3}, 0, "", {kNullDevice}, "the null device: exempt"},
      {{"con", "CON", "con.lst"}, {1, 2, 3}, 0, "", {kNullDevice}, "CON: exempt"},
      {{"out.txt", "./out.txt"}, {1, 2}, 0, "", {"out.txt", "./out.txt"}, "other spellings"},
      {{"out.txt"},
       {40000},
       1,
       diagnostic("6314", "OPEN(out.txt)", "unit number out of range"),
       {},
       "above 32767"},
      {{"out.txt"},
       {-32768},
       1,
       diagnostic("6314", "OPEN(out.txt)", "unit number out of range"),
       {},
       "the reserved number"},
      {{"a", "b"}, {-32767, 32767}, 0, "", {"a", "b"}, "the ends of the range"},
      {f21, n21, 1, diagnostic("6418", "OPEN(f21)", "too many units connected"), f20,
       "a 21st unit: nothing opened for it"},
      {{"a", "con", "b"}, {1, 2, 3}, 0, "", {"a", "b"}, "a console alias takes a slot too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.arguments = c.arguments;
    fp.files[kNullDevice];
    EXPECT_EQ(fp.run([&] {
      for (std::int32_t n : c.numbers) line(Unit(n), "r");
    }),
              c.status);
    EXPECT_EQ(fp.output(2), c.err);
    std::vector<std::string> files;
    for (const auto& [name, file] : fp.files) {
      if (name == kNullDevice) continue;
      files.push_back(name);
      EXPECT_EQ(file.data, " r\r\n") << name << ": the records before the failure are kept";
    }
    std::vector<std::string> expected = c.files;
    expected.erase(std::remove(expected.begin(), expected.end(), kNullDevice), expected.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
  }
}

TEST(Connection, NameWithANulByte) {
  FakePlatform fp;
  fp.fds[0].reads = {std::string("a\0b\n", 4)};
  EXPECT_EQ(fp.run([] { line(Unit(1), "r"); }), 1);
  EXPECT_EQ(fp.output(2), diagnostic("6412", std::string("OPEN(a\0b)", 9), "invalid file name"));
  EXPECT_TRUE(fp.files.empty());
  EXPECT_EQ(fp.counts[Call::open], 0);
}

// A table of many records reaches the file in whole 1024-byte blocks and the
// remainder at close, byte for byte.
TEST(Writes, TableOfManyBlocks) {
  struct Case {
    int rows;  // of 56 bytes and CR LF: 58 each
    std::size_t blocks;
    std::size_t rest;
  };
  const Case cases[] = {
      {1, 0, 58},      {17, 0, 986}, {18, 1, 20}, {300, 16, 1016},
      {353, 19, 1018}, {512, 29, 0},  // exactly 29 blocks: no write of nothing at close
  };
  const std::string filler(37, '.');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    FakePlatform fp;
    fp.arguments = {"out.txt"};
    EXPECT_EQ(fp.run([&] {
      for (int i = 0; i < c.rows; ++i) {
        write_begin(Unit(1));
        write_integer(i);
        write_text(u8" строка"_cp866);
        write_text(Text{filler.data(), filler.size()});
        write_end();
      }
    }),
              0);
    std::string expected;
    for (int i = 0; i < c.rows; ++i) {
      const std::string n = std::to_string(i);
      expected.append(12 - n.size(), ' ').append(n);  // the leading blank and 11 columns
      expected.append(" \xE1\xE2\xE0\xAE\xAA\xA0").append(filler).append("\r\n");
    }
    ASSERT_EQ(expected.size(), 58u * static_cast<std::size_t>(c.rows));
    EXPECT_EQ(fp.files["out.txt"].data, expected);
    std::vector<std::size_t> want(c.blocks, 1024);
    if (c.rest) want.push_back(c.rest);
    std::vector<std::size_t> sizes;
    for (const std::string& w : fp.writes(kFirstOpenFd)) sizes.push_back(w.size());
    EXPECT_EQ(sizes, want);
  }
}

// A full disk: the diagnostic names the file and the statement and the
// program ends with 1; the bytes the failing write did not take are tried
// once more at close, so when the disk has room again by then every record
// handed before the failure is in the file.
TEST(Writes, DiskFull) {
  struct Case {
    std::vector<Fault> faults;
    std::size_t kept;
    std::string err;
    const char* why;
  };
  const Case cases[] = {
      {{{Call::write, 1, -ENOSPC}},
       1024,
       diagnostic("6422", "WRITE(out.txt)", "no space left on device"),
       "the first block"},
      {{{Call::write, 3, -ENOSPC}},
       3072,
       diagnostic("6422", "WRITE(out.txt)", "no space left on device"),
       "the third block"},
      {{{Call::write, 3, 0}},
       3072,
       diagnostic("6422", "WRITE(out.txt)", "no space left on device"),
       "a write that accepts nothing"},
      {{{Call::write, 3, 100}, {Call::write, 4, -ENOSPC}},
       3072,
       diagnostic("6422", "WRITE(out.txt)", "no space left on device"),
       "part of a block taken, then the disk is full"},
      {{{Call::write, 17, -ENOSPC}},
       300 * 58,
       diagnostic("6422", "CLOSE(out.txt)", "no space left on device"),
       "the rest at close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    fp.arguments = {"out.txt"};
    fp.faults = c.faults;
    // Built before the run: the program's end leaves the body without
    // unwinding it.
    std::vector<std::string> rows;
    std::string all;
    for (int i = 0; i < 300; ++i) {
      rows.emplace_back(55, static_cast<char>('A' + i % 26));
      all += std::string(" ") + rows.back() + "\r\n";
    }
    EXPECT_EQ(fp.run([&] {
      for (const std::string& r : rows) line(Unit(1), r);
    }),
              1);
    EXPECT_EQ(fp.output(2), c.err);
    EXPECT_EQ(fp.files["out.txt"].data, all.substr(0, c.kept));
    EXPECT_EQ(fp.output(1), "");
  }
}

// A run-time error in the middle of a row leaves the row's bytes in the
// buffer: they reach the file at close, without CR LF.
TEST(Writes, InterruptedRecordKeptWithoutLineEnd) {
  FakePlatform fp;
  fp.arguments = {"out.txt"};
  EXPECT_EQ(fp.run([] {
    line(Unit(1), "r");
    write_begin(Unit(1));
    write_real(2.5f);
    write_text(u8"   "_cp866);
    volatile float big = FLT_MAX;
    write_real(store(ext(big) * 2.0L));
    write_end();
  }),
            132);
  EXPECT_EQ(fp.files["out.txt"].data, " r\r\n        2.500000   ");
  EXPECT_EQ(fp.output(2), "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n");
}

}  // namespace
}  // namespace rtsup::detail
