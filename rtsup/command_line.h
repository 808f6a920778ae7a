// The command line split into program arguments, for a system that hands a
// program its command line whole (Windows) rather than as arguments.
//
// Blanks and tabulators separate arguments. A double quote switches quoting
// on or off and is no part of the argument; while quoting is on, blanks and
// tabulators belong to the argument. A run of n backslashes directly before
// a double quote gives n/2 backslashes, and when n is odd the quote is then
// a character of the argument; backslashes before anything else stay as
// they are. The end of the line also ends an unfinished quoted argument. The
// program's name is the first argument, split by the same rules.
#pragma once

#include <cstddef>

namespace rtsup::detail {

// Splits the n bytes of `line` (a line in UTF-8, or any encoding in which the
// bytes of a blank, a tabulator, a quote and a backslash stand for nothing
// else) into `out`: each argument in turn, ended by a NUL byte. `out` has
// room for n + 1 bytes, which is always enough. Returns the number of
// arguments.
std::size_t split_command_line(const char* line, std::size_t n, char* out);

}  // namespace rtsup::detail
