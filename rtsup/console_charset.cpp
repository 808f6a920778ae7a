// The console's character set: the choice made at start-up and the one
// translation table.
#include "console_charset.h"

#include <cstdint>

#include "ascii.h"
#include "platform.h"
#include "process.h"

namespace rtsup::detail {
namespace {

// The characters of code page 866 from 0x80 to 0xFF, as Unicode code points.
constexpr std::uint16_t kUpperHalf[128] = {
    // 0x80: А to П, Р to Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0: а to п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: р to я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ and the no-break space
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x2116, 0x00A4, 0x25A0, 0x00A0};

// Only the first `length` bytes count, 2 or 3 of them; a two-byte form leaves the last one zero.
struct Utf8Form {
  unsigned char length;
  char bytes[kUtf8PerByte];
};

// There is no one-byte case: the lowest code point in kUpperHalf is 0x00A0, so two bytes are the
// least needed. 0x0410 gives D0 90, and 0x2591, at or above 0x800, gives E2 96 91.
constexpr Utf8Form encode(std::uint16_t cp) {
  if (cp < 0x800)
    return {2, {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}};
  return {3,
          {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
           static_cast<char>(0x80 | (cp & 0x3F))}};
}

struct Utf8Table {
  Utf8Form forms[128];
};

constexpr Utf8Table make_table() {
  Utf8Table t{};
  for (int i = 0; i < 128; ++i) t.forms[i] = encode(kUpperHalf[i]);
  return t;
}

// Built during compilation, so it is ready before any start-up code runs.
constexpr Utf8Table kUtf8 = make_table();

bool same_word(const char* a, const char* b) {
  while (*a && ascii_upper(*a) == *b) ++a, ++b;
  return *a == '\0' && *b == '\0';
}

}  // namespace

CharsetChoice parse_charset_choice(const char* value) {
  if (!value) return CharsetChoice::locale;
  if (same_word(value, "UTF-8") || same_word(value, "UTF8")) return CharsetChoice::utf8;
  if (same_word(value, "CP866")) return CharsetChoice::cp866;
  return CharsetChoice::locale;
}

bool is_utf8_codeset(const char* name) {
  return name && (same_word(name, "UTF-8") || same_word(name, "UTF8"));
}

// A choice forced by the variable is returned before the terminal test, so it holds for redirected
// output too. Otherwise process.is_device must already be filled in.
bool console_writes_utf8() {
  switch (parse_charset_choice(platform.getenv(kCharsetVariable))) {
    case CharsetChoice::utf8:
      return true;
    case CharsetChoice::cp866:
      return false;
    case CharsetChoice::locale:
      break;
  }
  return process.is_device[kStdout] && is_utf8_codeset(platform.locale_codeset());
}

// `in` and `out` must not overlap, since the output can outgrow the input. No NUL is added, so the
// caller needs the returned length.
std::size_t cp866_to_utf8(const char* in, std::size_t n, char* out) {
  char* o = out;
  for (std::size_t i = 0; i < n; ++i) {
    // Where plain char is signed, bytes from 0x80 up would be negative and pass the test below as
    // ASCII.
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      *o++ = static_cast<char>(b);
    } else {
      // The table starts at byte 0x80: 0xB0 takes entry 48, so the input 41 B0 becomes 41 E2 96 91
      // and the result is 4.
      const Utf8Form& f = kUtf8.forms[b - 0x80];
      for (unsigned k = 0; k < f.length; ++k) *o++ = f.bytes[k];
    }
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace rtsup::detail
