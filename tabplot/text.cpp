// Escaping of text for messages and for gnuplot's scripts.
#include "text.h"

namespace tabplot {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool is_printable_ascii(unsigned char c) {
  return c >= 0x20 && c < 0x7F;
}

// Length of the printable UTF-8 character that starts `s`, 0 when there is
// none: C1 controls (U+0080 to U+009F) act on some terminals as escapes do.
std::size_t printable_utf8_length(std::string_view s) {
  const std::size_t n = utf8_length(s);
  if (n == 2 && s[0] == '\xC2' && static_cast<unsigned char>(s[1]) < 0xA0) return 0;
  return n;
}

}  // namespace

std::size_t utf8_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  unsigned min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  unsigned cp = b0 & (0x7Fu >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    std::size_t n = 1;
    if (c == '\\') {
      out += "\\\\";
    } else if (is_printable_ascii(c)) {
      out += static_cast<char>(c);
    } else if ((n = printable_utf8_length(text)) != 0) {
      out.append(text.substr(0, n));
    } else {
      n = 1;
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
    text.remove_prefix(n);
  }
  return out;
}

std::string gnuplot_string(std::string_view text) {
  std::string out = "\"";
  // gnuplot reads \0 and up to three octal digits as one byte, whatever
  // follows; a shorter form would run into a digit after it.
  auto octal = [&out](unsigned char c) {
    out += "\\0";
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
  };
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    std::size_t n = 1;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') {
      out += static_cast<char>(c);
    } else if (is_printable_ascii(c)) {
      octal(c);
    } else if ((n = printable_utf8_length(text)) != 0) {
      for (std::size_t i = 0; i < n; ++i) octal(static_cast<unsigned char>(text[i]));
    } else {
      n = 1;
      out += '?';
    }
    text.remove_prefix(n);
  }
  out += '"';
  return out;
}

}  // namespace tabplot
