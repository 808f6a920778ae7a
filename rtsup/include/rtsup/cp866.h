// Code page 866 text literals: u8"ввести xn,xk,hx"_cp866 is the byte string the
// programs show, converted from the UTF-8 source at compile time.
#pragma once

#include "rtsup/requirements.h"
#ifdef RTSUP_BUILD_SUPPORTED

#include <cstddef>

namespace rtsup {

// A text constant of the programs: bytes and their length, no terminator.
struct Text {
  const char* bytes;
  std::size_t length;
};

namespace cp866_detail {

// Holds the char8_t array of a UTF-8 literal so it can be a template argument.
template <std::size_t N>
struct Utf8Literal {
  char8_t units[N];
  constexpr Utf8Literal(const char8_t (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) units[i] = s[i];
  }
};

// Called only when a literal holds a character outside code page 866's
// ASCII and Cyrillic letters; being non-constexpr, it stops the build.
void character_not_in_code_page_866();

struct Decoded {
  unsigned code_point;
  std::size_t length;
};

constexpr Decoded decode(const char8_t* s) {
  const unsigned b0 = s[0];
  if (b0 < 0x80) return {b0, 1};
  if ((b0 & 0xE0) == 0xC0) return {((b0 & 0x1Fu) << 6) | (s[1] & 0x3Fu), 2};
  if ((b0 & 0xF0) == 0xE0)
    return {((b0 & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu), 3};
  return {0x110000, 1};  // four-byte sequences are outside the code page anyway
}

constexpr unsigned char to_cp866(unsigned cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  if (cp >= 0x410 && cp <= 0x43F) return static_cast<unsigned char>(0x80 + (cp - 0x410));  // А..п
  if (cp >= 0x440 && cp <= 0x44F) return static_cast<unsigned char>(0xE0 + (cp - 0x440));  // р..я
  if (cp == 0x401) return 0xF0;                                                            // Ё
  if (cp == 0x451) return 0xF1;                                                            // ё
  character_not_in_code_page_866();
  return 0;
}

template <Utf8Literal S>
constexpr std::size_t encoded_length() {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < sizeof(S.units); i += decode(S.units + i).length) ++n;
  return n;
}

template <Utf8Literal S>
struct Encoded {
  static constexpr std::size_t length = encoded_length<S>();
  struct Bytes {
    char data[length == 0 ? 1 : length];
  };
  static constexpr Bytes make() {
    Bytes b{};
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < sizeof(S.units); i += decode(S.units + i).length)
      b.data[n++] = static_cast<char>(to_cp866(decode(S.units + i).code_point));
    return b;
  }
  static constexpr Bytes bytes = make();
  static constexpr Text text{bytes.data, length};
};

}  // namespace cp866_detail

// u8"..."_cp866 yields a Text whose bytes live in static storage.
template <cp866_detail::Utf8Literal S>
constexpr Text operator""_cp866() {
  return cp866_detail::Encoded<S>::text;
}

}  // namespace rtsup

#endif  // RTSUP_BUILD_SUPPORTED
