// The command line split into program arguments.
#include "command_line.h"

namespace rtsup::detail {

std::size_t split_command_line(const char* line, std::size_t n, char* out) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == n) return count;
    // An argument: each byte it takes from the line gives at most one byte
    // of it, and the blank or the line's end after it pays for its NUL.
    bool quoted = false;
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        std::size_t run = 0;
        while (i < n && line[i] == '\\') ++run, ++i;
        if (i < n && line[i] == '"') {
          for (std::size_t k = 0; k < run / 2; ++k) *out++ = '\\';
          if (run % 2 == 1) {
            *out++ = '"';
            ++i;
          }
          // An even run leaves the quote to switch quoting, below.
        } else {
          for (std::size_t k = 0; k < run; ++k) *out++ = '\\';
        }
        continue;
      }
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        *out++ = line[i];
      }
      ++i;
    }
    *out++ = '\0';
    ++count;
  }
}

}  // namespace rtsup::detail
