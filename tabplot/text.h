// Text that tabplot shows to the user or hands to gnuplot: never a byte that
// could act on a terminal or on gnuplot's parser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabplot {

// Length of the UTF-8 sequence that starts `s` (shortest form, a code point
// of Unicode, no surrogate), 0 when it is not one.
std::size_t utf8_length(std::string_view s);

// `text` for a message on a terminal: printable ASCII and UTF-8 letters as
// they are, a backslash as \\, every other byte (control bytes, C1 controls,
// bytes that are not UTF-8) as \xHH.
std::string escaped(std::string_view text);

// `text` as a gnuplot string literal that nothing in it can leave or act
// through: double quotes around letters, digits and blanks, every other byte
// as an octal escape (\\0 and three digits), so no quote, backquote (command
// substitution), @ (macro) or line end appears in the script. Control
// characters and bytes that are not UTF-8 become '?'.
std::string gnuplot_string(std::string_view text);

}  // namespace tabplot
