// The console's character set. The programs' texts are code page 866 bytes,
// and so is everything the layer lays out; the console's writes carry them in
// the character set of the terminal instead: UTF-8, or one of the 8-bit
// Cyrillic sets. Nothing else changes: records, carriage control and the
// column count all stay in code page 866 bytes, one per character.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtsup::detail {

// The environment variable that forces one set whatever the locale says.
inline constexpr char kCharsetVariable[] = "NUMCON_CHARSET";

// Code page 866 itself (the bytes as they are), UTF-8, and the 8-bit
// Cyrillic sets of terminals.
enum class Charset : std::uint8_t { cp866, utf8, koi8_r, koi8_u, cp1251, iso8859_5 };

// The set a name stands for, compared without case and without '-' and '_'
// ("UTF-8", "utf8", "KOI8-R", "koi8r", "IBM866", "iso_8859-5"): `n` bytes of
// `name`. False for any other name.
bool charset_named(const char* name, std::size_t n, Charset& set);

// The console's set, from what start-up finds: the value of NUMCON_CHARSET,
// and of LC_ALL, LC_CTYPE and LANG (nullptr when unset), and whether
// standard output is a terminal.
//
// A terminal that shows code page 866 by itself (the host says so: the
// Windows console) gets the bytes as they are, whatever the variables say.
// Otherwise NUMCON_CHARSET naming a set decides. Otherwise bytes that go to
// a pipe or a file stay code page 866. On a terminal the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty names the locale, and its codeset (the
// part after the dot, before any '@') the set; a locale without one (C,
// POSIX, none at all) or with any other is taken as UTF-8, the set of
// today's terminals, installed or not.
struct CharsetEnvironment {
  const char* forced;
  const char* lc_all;
  const char* lc_ctype;
  const char* lang;
  bool stdout_terminal;
  bool terminal_shows_cp866 = false;
};
Charset choose_charset(const CharsetEnvironment& env);

// Start-up: the set of this run, from the environment through the platform.
Charset console_charset();

// The longest form of a code page 866 character in any set (UTF-8's three
// bytes).
inline constexpr std::size_t kBytesPerChar = 3;

// Translates `n` code page 866 bytes into `set`; `out` has room for
// kBytesPerChar * n. Bytes below 0x80 are copied as they are; a character
// the set lacks becomes '?'. Returns the length written.
std::size_t from_cp866(Charset set, const char* in, std::size_t n, char* out);

}  // namespace rtsup::detail
