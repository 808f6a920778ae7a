// The console's character set. The programs' texts are code page 866 bytes,
// and so is everything the layer lays out; on a terminal whose locale is
// UTF-8 the console's writes carry each byte 0x80 to 0xFF in its UTF-8 form
// instead. Nothing else changes: records, carriage control and the column
// count all stay in code page 866 bytes, one per character.
#pragma once

#include <cstddef>

namespace rtsup::detail {

// The environment variable that forces one form whatever the locale says.
inline constexpr char kCharsetVariable[] = "NUMCON_CHARSET";

enum class CharsetChoice : unsigned char {
  utf8,    // "UTF-8" or "utf8", in any case: UTF-8 always
  cp866,   // "CP866", in any case: the raw bytes always
  locale,  // unset, empty or anything else: UTF-8 on a UTF-8 terminal only
};
CharsetChoice parse_charset_choice(const char* value);

// Whether a locale's character set name is UTF-8.
bool is_utf8_codeset(const char* name);

// Start-up: whether the console writes UTF-8. Asks the locale only when
// standard output is a terminal and the variable leaves the choice to it.
bool console_writes_utf8();

// The longest UTF-8 form of a code page 866 character.
inline constexpr std::size_t kUtf8PerByte = 3;

// Translates `n` code page 866 bytes; `out` has room for kUtf8PerByte * n.
// Bytes below 0x80 are copied as they are. Returns the length written.
std::size_t cp866_to_utf8(const char* in, std::size_t n, char* out);

}  // namespace rtsup::detail
