// The console's character set: the choice made at start-up, and the console
// writes of a UTF-8 terminal (each piece translated whole, in one write, with
// the columns still counted in code page 866 bytes).
#include "console_charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "connect.h"
#include "fake_platform.h"
#include "rtsup/rtsup.h"
#include "units.h"

namespace rtsup::detail {
namespace {

using test::Call;
using test::FakePlatform;
using test::Fault;
using Writes = std::vector<std::string>;

std::string times(std::size_t n, const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}

void record(Unit u, const std::string& bytes) {
  Connection& c = begin_output(u);
  put_record_bytes(c, bytes.data(), bytes.size());
  end_record(c);
}

TEST(ConsoleCharset, TheSwitchAndTheLocaleNames) {
  struct Choice {
    const char* value;
    CharsetChoice choice;
  };
  const Choice choices[] = {
      {"UTF-8", CharsetChoice::utf8},    {"utf-8", CharsetChoice::utf8},
      {"Utf8", CharsetChoice::utf8},     {"CP866", CharsetChoice::cp866},
      {"cp866", CharsetChoice::cp866},   {nullptr, CharsetChoice::locale},
      {"", CharsetChoice::locale},       {"UTF-16", CharsetChoice::locale},
      {"UTF-8 ", CharsetChoice::locale}, {"866", CharsetChoice::locale},
      {"KOI8-R", CharsetChoice::locale},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(parse_charset_choice(c.value), c.choice);
  }
  EXPECT_TRUE(is_utf8_codeset("UTF-8"));
  EXPECT_TRUE(is_utf8_codeset("utf8"));
  EXPECT_FALSE(is_utf8_codeset("ANSI_X3.4-1968"));
  EXPECT_FALSE(is_utf8_codeset("ISO-8859-5"));
  EXPECT_FALSE(is_utf8_codeset(""));
}

// One console record with the letter В (0x82 in code page 866): which form
// reaches standard output.
TEST(ConsoleCharset, ChosenOnceAtStartUp) {
  struct Case {
    std::optional<std::string> variable;
    bool stdout_terminal;
    const char* codeset;
    bool utf8;
    const char* why;
  };
  const Case cases[] = {
      {std::nullopt, true, "UTF-8", true, "a terminal with a UTF-8 locale"},
      {std::nullopt, true, "ANSI_X3.4-1968", false, "a terminal in the C locale"},
      {std::nullopt, false, "UTF-8", false, "a pipe, whatever the locale"},
      {"", true, "UTF-8", true, "an empty switch leaves it to the locale"},
      {"latin1", false, "UTF-8", false, "an unknown switch leaves it to the locale"},
      {"UTF-8", false, "ANSI_X3.4-1968", true, "forced on, even through a pipe"},
      {"utf8", true, "ANSI_X3.4-1968", true, "forced on, in any spelling"},
      {"CP866", true, "UTF-8", false, "forced off on a UTF-8 terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp(c.stdout_terminal, c.stdout_terminal);
    fp.codeset = c.codeset;
    if (c.variable) fp.environment["NUMCON_CHARSET"] = *c.variable;
    EXPECT_EQ(fp.run([] { record(console, " \x82"); }), 0);
    EXPECT_EQ(fp.writes(1), (Writes{c.utf8 ? "\xd0\x92" : "\x82", "\r\n"}));
  }
}

struct Utf8Console : FakePlatform {
  Utf8Console() : FakePlatform(true, true) { codeset = "UTF-8"; }
};

TEST(ConsoleCharset, EachPieceIsOneWrite) {
  // A record of 200 bytes reaches a device as its control bytes and 131
  // bytes, then the remaining 68: translated, the pieces stay those writes.
  // ░ is E2 96 91 in UTF-8, А is D0 90.
  Utf8Console fp;
  EXPECT_EQ(fp.run([] {
    record(console, " a");
    record(console, " " + std::string(131, '\xb0') + std::string(68, '\x80'));
  }),
            0);
  EXPECT_EQ(fp.writes(1),
            (Writes{"a", "\r\n", times(131, "\xe2\x96\x91"), times(68, "\xd0\x90"), "\r\n"}));
}

TEST(ConsoleCharset, APartialWriteGoesOnInsideACharacter) {
  Utf8Console fp;
  fp.faults = {Fault{Call::write, 1, 4}};
  EXPECT_EQ(fp.run([] { record(console, " \x82\x82\x82"); }), 0);
  EXPECT_EQ(fp.writes(1), (Writes{"\xd0\x92\xd0\x92", "\xd0\x92", "\r\n"}));
}

TEST(ConsoleCharset, ColumnsCountCodePageBytes) {
  // 100 letters: 79 on the first line, 21 on the second, as on a raw console.
  Utf8Console fp;
  const std::string letters(100, '\x80');
  EXPECT_EQ(fp.run([&] {
    write_begin(console);
    write_text(Text{letters.data(), letters.size()});
    write_end();
  }),
            0);
  EXPECT_EQ(fp.output(1), times(79, "\xd0\x90") + "\r\n" + times(21, "\xd0\x90") + "\r\n");
}

// Unit 1 on the UTF-8 console's side: the console names are the console and
// are translated like it; a file and standard error get the raw bytes.
TEST(ConsoleCharset, OnlyTheConsoleIsTranslated) {
  struct Case {
    const char* name;
    std::string console_out;
    std::string err;
    std::string file;
  };
  const Case cases[] = {
      {"CON", "\xd0\x92\r\n", "", ""},
      {"user", "\xd0\x92\r\n", "", ""},
      {"ERR", "", "\x82\r\n", ""},
      {"out.txt", "", "", " \x82\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Console fp;
    fp.arguments = {c.name};
    EXPECT_EQ(fp.run([] { record(unit(1), " \x82"); }), 0);
    EXPECT_EQ(fp.output(1), c.console_out);
    EXPECT_EQ(fp.output(2), c.err);
    EXPECT_EQ(fp.files["out.txt"].data, c.file);
  }
}

}  // namespace
}  // namespace rtsup::detail
