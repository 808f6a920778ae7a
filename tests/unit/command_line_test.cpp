// The command line split into arguments: blanks, quotes and backslashes.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rtsup::detail {
namespace {

// Runs a table of command lines through the splitter and compares the arguments that come back
// with the expected ones. The helper hands over a buffer, then walks the NUL-terminated strings
// packed in it, as many as the returned count says. Each table row goes through that helper once,
// and a mismatch shows the row's line and reason.
std::vector<std::string> split(const std::string& line) {
  // One byte more than the line is enough: in "a b" the blank's place takes the first NUL, and the
  // last NUL needs the extra byte, 4 in all. The nonzero filler keeps an unwritten byte from
  // passing for a terminator.
  std::string out(line.size() + 1, '\x7f');
  const std::size_t count = split_command_line(line.data(), line.size(), out.data());
  std::vector<std::string> arguments;
  const char* p = out.data();
  for (std::size_t i = 0; i < count; ++i) {
    arguments.emplace_back(p);
    p += arguments.back().size() + 1;
  }
  // p now stands just past the last terminator, or at the start when the count is 0.
  EXPECT_LE(static_cast<std::size_t>(p - out.data()), line.size() + 1) << "beyond the room given";
  return arguments;
}

struct Case {
  // Becomes a std::string when passed to split, so a row's line ends at its first NUL.
  const char* line;
  std::vector<std::string> arguments;
  const char* why;
};

TEST(SplitCommandLine, Table) {
  // Q is a double quote and S a backslash in the comments.
  const Case cases[] = {
      {R"(p a "b c" d\"e f\\"g h")",
       {"p", "a", "b c", "d\"e", "f\\g h"},
       "a QbcQ dSQe fSSQg hQ: four arguments, the second and fourth with a blank"},
      {"", {}, "an empty line: not even a name"},
      {" \t ", {}, "blanks and tabulators only"},
      {"  p \t a\t\tb  ", {"p", "a", "b"}, "runs of blanks and tabulators between, before, after"},
      {R"(p "")", {"p", ""}, "empty quotes: one empty argument"},
      {R"(p a""b)", {"p", "ab"}, "quoting on and off again inside an argument"},
      {R"(p ab"c d"e)", {"p", "abc de"}, "a quoted piece in the middle"},
      {R"(p "a b)", {"p", "a b"}, "the line's end ends an open quote"},
      {R"(p "a b" c)", {"p", "a b", "c"}, "quoting ends, then a blank separates"},
      {R"(p a\b\\c)", {"p", R"(a\b\\c)"}, "backslashes before anything but a quote stay"},
      {R"(p a\\\\)", {"p", R"(a\\\\)"}, "backslashes at the end stay"},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}, "two before a quote: one, and the quote switches"},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}, "three before a quote: one, and the quote is a character"},
      {R"(p a\\\\"b c")", {"p", R"(a\\b c)"}, "four before a quote: two, and the quote switches"},
      {R"(p "a\"b")", {"p", R"(a"b)"}, "an escaped quote inside quotes"},
      {R"(p \")", {"p", "\""}, "a lone escaped quote"},
      {R"(p "C:\Program Files\x.txt")",
       {"p", R"(C:\Program Files\x.txt)"},
       "a Windows path in quotes keeps its backslashes"},
      {"p \xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt",
       {"p", "\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt"},
       "UTF-8 bytes pass as they are"},
      {R"("C:\a b\p.exe" x)", {R"(C:\a b\p.exe)", "x"}, "the program's name by the same rules"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Comparing whole vectors checks the count too: {"p", ""} differs from {"p"}.
    EXPECT_EQ(split(c.line), c.arguments) << c.line;
  }
}

}  // namespace
}  // namespace rtsup::detail
