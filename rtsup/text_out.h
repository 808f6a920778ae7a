// Appending text to a caller's array, for the pure builders of the
// diagnostics and the usage text.
#pragma once

#include <cstddef>

namespace rtsup::detail {

// Appends while there is room, keeping the last byte of the array free: a
// text cut to fit is the worst a builder's mistake can do.
struct TextOut {
  char* begin;
  char* p;
  char* end;

  TextOut(char* out, std::size_t size) : begin(out), p(out), end(out + size - 1) {}

  void byte(char c) {
    if (p < end) *p++ = c;
  }
  void text(const char* s) {
    while (*s) byte(*s++);
  }
  void text_upto(const char* s, std::size_t max) {
    for (std::size_t i = 0; i < max && s[i]; ++i) byte(s[i]);
  }
  void bytes(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) byte(s[i]);
  }
  // `v` in exactly `digits` decimal digits, with leading zeros.
  void number(unsigned v, int digits) {
    char d[10];
    for (int i = digits - 1; i >= 0; --i) {
      d[i] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    bytes(d, static_cast<std::size_t>(digits));
  }
  std::size_t length() const { return static_cast<std::size_t>(p - begin); }
};

}  // namespace rtsup::detail
