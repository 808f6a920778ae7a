// The console's character set: the names of the sets, the choice made at
// start-up from the locale variables, each set's bytes, and the console
// writes of a translating terminal (each piece translated whole, in one
// write, with the columns still counted in code page 866 bytes).
#include "console_charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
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

TEST(ConsoleCharset, TheNamesOfTheSets) {
  struct Row {
    const char* name;
    std::optional<Charset> set;
  };
  const Row rows[] = {
      {"UTF-8", Charset::utf8},
      {"utf8", Charset::utf8},
      {"Utf_8", Charset::utf8},
      {"U-T-F-8", Charset::utf8},  // the marks are dropped wherever they stand
      {"CP866", Charset::cp866},
      {"ibm866", Charset::cp866},
      {"IBM-866", Charset::cp866},
      {"KOI8-R", Charset::koi8_r},
      {"koi8r", Charset::koi8_r},
      {"KOI8_U", Charset::koi8_u},
      {"CP1251", Charset::cp1251},
      {"windows-1251", Charset::cp1251},
      {"ISO-8859-5", Charset::iso8859_5},
      {"iso88595", Charset::iso8859_5},
      {"ISO_8859-5", Charset::iso8859_5},
      {"", std::nullopt},
      {"UTF-16", std::nullopt},
      {"UTF-8 ", std::nullopt},  // a blank is no mark
      {"UTF", std::nullopt},
      {"UTF-88", std::nullopt},
      {"866", std::nullopt},
      {"KOI8", std::nullopt},
      {"ISO-8859-1", std::nullopt},
      {"ANSI_X3.4-1968", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Charset set = Charset::cp866;
    const bool known = charset_named(r.name, std::strlen(r.name), set);
    EXPECT_EQ(known, r.set.has_value());
    if (r.set) {
      EXPECT_EQ(set, *r.set);
    }
  }
  // Only the bytes given count: "UTF-8" cut to "UTF".
  Charset set = Charset::cp866;
  EXPECT_FALSE(charset_named("UTF-8", 3, set));
}

// The choice from the variables' names alone: whether the locale is installed
// plays no part.
TEST(ConsoleCharset, ChosenFromTheNames) {
  struct Row {
    const char* forced;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool terminal;
    Charset set;
    const char* why;
  };
  constexpr Charset u = Charset::utf8, raw = Charset::cp866;
  const Row rows[] = {
      {nullptr, "en_US.UTF-8", nullptr, nullptr, true, u, "a UTF-8 locale"},
      {nullptr, nullptr, nullptr, "ru_RU.utf8", true, u, "the spelling of glibc's list"},
      {nullptr, "C", nullptr, nullptr, true, u, "C on a terminal"},
      {nullptr, "POSIX", nullptr, nullptr, true, u, "POSIX on a terminal"},
      {nullptr, nullptr, nullptr, nullptr, true, u, "no locale at all on a terminal"},
      {nullptr, "", "", "", true, u, "only empty variables"},
      {nullptr, "ru_RU", nullptr, nullptr, true, u, "a locale without a codeset"},
      {nullptr, "en_US.ISO-8859-1", nullptr, nullptr, true, u, "a codeset without Cyrillic"},
      {nullptr, "ru_RU.KOI8-R", nullptr, nullptr, true, Charset::koi8_r, "KOI8-R"},
      {nullptr, "uk_UA.koi8u", nullptr, nullptr, true, Charset::koi8_u, "KOI8-U"},
      {nullptr, "be_BY.CP1251", nullptr, nullptr, true, Charset::cp1251, "CP1251"},
      {nullptr, "ru_RU.ISO-8859-5", nullptr, nullptr, true, Charset::iso8859_5, "ISO-8859-5"},
      {nullptr, "ru_RU.IBM866", nullptr, nullptr, true, raw, "code page 866 itself"},
      {nullptr, "ru_RU.cp866", nullptr, nullptr, true, raw, "code page 866 in lower case"},
      {nullptr, "sr_RS.UTF-8@latin", nullptr, nullptr, true, u, "a modifier after the codeset"},
      {nullptr, "ru_RU.koi8-r@euro", nullptr, nullptr, true, Charset::koi8_r,
       "a modifier after a legacy codeset"},
      {nullptr, "ru_RU@koi8r", nullptr, nullptr, true, u, "a modifier is no codeset"},
      {nullptr, "ru_RU.KOI8.R", nullptr, nullptr, true, u, "a second dot is part of the codeset"},
      {nullptr, "C.KOI8-R", nullptr, nullptr, true, Charset::koi8_r, "the language plays no part"},
      {nullptr, "", "ru_RU.KOI8-R", "C.UTF-8", true, Charset::koi8_r,
       "an empty LC_ALL passes to LC_CTYPE"},
      {nullptr, "ru_RU.CP1251", "ru_RU.KOI8-R", "C.UTF-8", true, Charset::cp1251,
       "LC_ALL before LC_CTYPE"},
      {nullptr, nullptr, "ru_RU.KOI8-R", "ru_RU.CP1251", true, Charset::koi8_r,
       "LC_CTYPE before LANG"},
      {nullptr, nullptr, "C", "ru_RU.KOI8-R", true, u, "a C LC_CTYPE still decides before LANG"},
      {nullptr, "en_US.UTF-8", nullptr, nullptr, false, raw, "a pipe or a file keeps the bytes"},
      {nullptr, "ru_RU.KOI8-R", nullptr, nullptr, false, raw, "a pipe, whatever the locale"},
      {"KOI8-R", "C.UTF-8", nullptr, nullptr, true, Charset::koi8_r, "forced over the locale"},
      {"utf8", nullptr, nullptr, nullptr, false, u, "forced through a pipe"},
      {"iso_8859-5", nullptr, nullptr, nullptr, false, Charset::iso8859_5,
       "a legacy set forced through a pipe"},
      {"CP866", "C.UTF-8", nullptr, nullptr, true, raw, "the raw bytes forced on a terminal"},
      {"", "ru_RU.KOI8-R", nullptr, nullptr, true, Charset::koi8_r,
       "an empty switch leaves it to the locale"},
      {"latin1", "ru_RU.KOI8-R", nullptr, nullptr, true, Charset::koi8_r,
       "an unknown switch leaves it to the locale"},
      {"ru_RU.KOI8-R", nullptr, nullptr, nullptr, true, u, "the switch takes a set, not a locale"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(choose_charset({r.forced, r.lc_all, r.lc_ctype, r.lang, r.terminal}), r.set);
  }
}

// A terminal that shows code page 866 by itself (the Windows console) gets
// the bytes as they are: translated, they would show as other letters. Its
// pipes and files follow the rules above.
TEST(ChooseCharset, ATerminalThatShowsCodePage866ItselfGetsTheBytes) {
  struct Row {
    const char* forced;
    const char* lang;
    bool terminal;
    Charset set;
    const char* why;
  };
  const Row rows[] = {
      {nullptr, nullptr, true, Charset::cp866, "no locale, which elsewhere is UTF-8"},
      {nullptr, "ru_RU.KOI8-R", true, Charset::cp866, "a locale's set plays no part"},
      {"UTF-8", nullptr, true, Charset::cp866, "nor does the switch"},
      {"UTF-8", nullptr, false, Charset::utf8, "a pipe still follows the switch"},
      {nullptr, "C.UTF-8", false, Charset::cp866, "a pipe keeps the bytes"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(choose_charset({r.forced, nullptr, nullptr, r.lang, r.terminal, true}), r.set);
  }
}

// One console record with the letter В (0x82 in code page 866), through the
// platform's environment: standard output decides, not standard input.
TEST(ConsoleCharset, ChosenOnceAtStartUpForStandardOutput) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool stdin_terminal, stdout_terminal;
    std::string letter;
    const char* why;
  };
  const Case cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, true, true, "\xd0\x92", "keyboard and screen"},
      {{{"LANG", "en_US.UTF-8"}}, false, true, "\xd0\x92", "input redirected, screen"},
      {{{"LANG", "en_US.UTF-8"}}, true, false, "\x82", "keyboard, output redirected"},
      {{{"LANG", "en_US.UTF-8"}}, false, false, "\x82", "pipes"},
      {{{"LC_ALL", "ru_RU.KOI8-R"}}, false, true, "\xf7", "KOI8-R, input redirected"},
      {{{"LC_ALL", "ru_RU.KOI8-R"}}, true, false, "\x82", "KOI8-R, output redirected"},
      {{}, true, true, "\xd0\x92", "no locale at all"},
      {{{"NUMCON_CHARSET", "cp1251"}}, true, false, "\xc2", "forced, output redirected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp(c.stdin_terminal, c.stdout_terminal);
    fp.environment = c.environment;
    EXPECT_EQ(fp.run([] { record(console, " \x82"); }), 0);
    EXPECT_EQ(fp.writes(1), (Writes{c.letter, "\r\n"}));
  }
}

// What the letters and signs of the programs' texts and a few others become
// in each set, written out from the sets' own tables.
TEST(ConsoleCharset, EachSetsBytes) {
  struct Row {
    Charset set;
    std::string expected;  // of " \x82\xa2\xe1\xf0\xf1\xf2\xb0\xc4\xfc\xff"
  };
  // В в с Ё ё Є ░ ─ № and the no-break space, after a blank
  const std::string in = " \x82\xa2\xe1\xf0\xf1\xf2\xb0\xc4\xfc\xff";
  const Row rows[] = {
      {Charset::cp866, in},
      {Charset::koi8_r, " \xf7\xd7\xd3\xb3\xa3?\x90\x80?\x9a"},
      {Charset::koi8_u, " \xf7\xd7\xd3\xb3\xa3\xb4\x90\x80?\x9a"},
      {Charset::cp1251, " \xc2\xe2\xf1\xa8\xb8\xaa??\xb9\xa0"},
      {Charset::iso8859_5, " \xb2\xd2\xe1\xa1\xf1\xa4??\xf0\xa0"},
      {Charset::utf8,
       " \xd0\x92\xd0\xb2\xd1\x81\xd0\x81\xd1\x91\xd0\x84\xe2\x96\x91\xe2\x94\x80"
       "\xe2\x84\x96\xc2\xa0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.set));
    char out[64 * kBytesPerChar];
    EXPECT_EQ(std::string(out, from_cp866(r.set, in.data(), in.size(), out)), r.expected);
  }
}

struct Utf8Console : FakePlatform {
  Utf8Console() : FakePlatform(true, true) { environment = {{"LANG", "C.UTF-8"}}; }
};

TEST(ConsoleCharset, EachPieceIsOneWrite) {
  // A record of 200 bytes reaches a device as its control bytes with 131
  // bytes, then the remaining 68: translated, the pieces stay those writes.
  // ░ is E2 96 91 in UTF-8, А is D0 90.
  Utf8Console fp;
  EXPECT_EQ(fp.run([] {
    record(console, " a");
    record(console, " " + std::string(131, '\xb0') + std::string(68, '\x80'));
  }),
            0);
  EXPECT_EQ(fp.writes(1),
            (Writes{"a", "\r\n" + times(131, "\xe2\x96\x91"), times(68, "\xd0\x90"), "\r\n"}));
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
    EXPECT_EQ(fp.run([] { record(Unit(1), " \x82"); }), 0);
    EXPECT_EQ(fp.output(1), c.console_out);
    EXPECT_EQ(fp.output(2), c.err);
    EXPECT_EQ(fp.files["out.txt"].data, c.file);
  }
}

}  // namespace
}  // namespace rtsup::detail
