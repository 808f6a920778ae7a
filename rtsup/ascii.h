// ASCII letters without regard to the locale: names and words compared
// without regard to case compare only these.
#pragma once

namespace rtsup::detail {

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace rtsup::detail
