// The command line: which option decides, what a usage error names, what is
// left as file names, and the texts the options write.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usage.h"

namespace rtsup::detail {
namespace {

// The outcome of one parse. `names` is filled only when the action is run and stays empty
// otherwise. It holds copies, so unlike the argument list behind them they survive the next parse.
struct Parsed {
  CommandLine line;
  std::vector<std::string> names;  // argv[1] to argv[file_names] afterwards
};

// Lays the arguments out as main gets them: program name first, null pointer last. The strings and
// the pointer list are static, so a culprit that points into an argument can still be read after
// the return. The next call overwrites both, so use such a result before parsing again.
Parsed parse(std::vector<std::string> args, int max_file_names) {
  static std::vector<std::string> storage;
  storage = {"prog"};
  storage.insert(storage.end(), args.begin(), args.end());
  static std::vector<char*> argv;
  argv.clear();
  // Pointers are taken only once `storage` has its final size; a later insertion could move the
  // strings and leave the pointers dangling.
  for (std::string& a : storage) argv.push_back(a.data());
  // As for main, argv[argc] is null and not counted: argc is the size of `storage`, one less than
  // that of `argv`.
  argv.push_back(nullptr);
  Parsed p{parse_command_line(static_cast<int>(storage.size()), argv.data(), max_file_names), {}};
  if (p.line.action == CommandLineAction::run) {
    const auto names = static_cast<std::size_t>(p.line.file_names);
    for (std::size_t i = 1; i <= names; ++i) p.names.emplace_back(argv[i]);
    // The parser has to close the gap an option leaves: for {"--", "-data"} the name must end up
    // in argv[1] and the null pointer in argv[2].
    EXPECT_EQ(argv[names + 1], nullptr) << "the names end the list";
  }
  return p;
}

TEST(CommandLine, OptionsAndFileNames) {
  using A = CommandLineAction;
  struct Row {
    std::vector<std::string> args;
    // The number of names the program takes; the first name beyond it is the culprit of
    // extra_operand.
    int max;
    A action;
    std::string culprit;             // a usage error's
    std::vector<std::string> names;  // run's
    const char* why;
  };
  const Row rows[] = {
      {{}, 1, A::run, "", {}, "nothing"},
      {{"out.txt"}, 1, A::run, "", {"out.txt"}, "one name"},
      {{"-"}, 1, A::run, "", {"-"}, "a lone '-' is a name"},
      {{"-h"}, 1, A::help, "", {}, "-h"},
      {{"--help"}, 0, A::help, "", {}, "--help"},
      {{"--he"}, 1, A::help, "", {}, "a prefix of --help"},
      {{"--h"}, 1, A::help, "", {}, "the shortest prefix"},
      {{"-V"}, 1, A::version, "", {}, "-V"},
      {{"--version"}, 1, A::version, "", {}, "--version"},
      {{"--vers"}, 1, A::version, "", {}, "a prefix of --version"},
      {{"out.txt", "--help"}, 1, A::help, "", {}, "an option after a name"},
      {{"a", "b", "-h"}, 1, A::help, "", {}, "an option decides before the names are counted"},
      {{"-hV"}, 1, A::help, "", {}, "a cluster: the first letter decides"},
      {{"-Vh"}, 1, A::version, "", {}, "the other way round"},
      {{"-hx"}, 1, A::help, "", {}, "a known letter before an unknown one"},
      {{"--help", "--foo"}, 1, A::help, "", {}, "the first option decides"},
      {{"--foo", "--help"}, 1, A::unknown, "--foo", {}, "an unknown option first"},
      {{"--foo"}, 1, A::unknown, "--foo", {}, "an unknown long option"},
      {{"-x"}, 1, A::unknown, "-x", {}, "an unknown letter"},
      {{"-xh"}, 1, A::unknown, "-x", {}, "an unknown letter first in a cluster"},
      {{"-v"}, 1, A::unknown, "-v", {}, "letters are told by case"},
      {{"-H"}, 1, A::unknown, "-H", {}, "the capital H is no option"},
      {{"-\xd0\xb6"}, 1, A::unknown, "-\xd0\xb6", {}, "a letter of two bytes is shown whole"},
      {{"---help"}, 1, A::unknown, "---help", {}, "three dashes"},
      {{"--HELP"}, 1, A::unknown, "--HELP", {}, "long options are told by case"},
      {{"--helpx"}, 1, A::unknown, "--helpx", {}, "longer than the option"},
      {{"--help=yes"}, 1, A::has_argument, "--help", {}, "an argument to --help"},
      {{"--ver=1"}, 1, A::has_argument, "--version", {}, "an argument to a prefix"},
      {{"--=x"}, 1, A::unknown, "--=x", {}, "no name before the '='"},
      {{"--", "-data"}, 1, A::run, "", {"-data"}, "-- ends the options"},
      {{"--", "--help"}, 1, A::run, "", {"--help"}, "no option after --"},
      {{"--", "--"}, 1, A::run, "", {"--"}, "a second -- is a name"},
      {{"a", "--"}, 1, A::run, "", {"a"}, "-- after the name"},
      {{"--"}, 0, A::run, "", {}, "-- alone, for a program without names"},
      {{"a", "b"}, 1, A::extra_operand, "b", {}, "two names for one"},
      {{"x"}, 0, A::extra_operand, "x", {}, "a name for a program that takes none"},
      {{"--", "-x"}, 0, A::extra_operand, "-x", {}, "a name after --, still one too many"},
      {{"--", "a", "b"}, 2, A::run, "", {"a", "b"}, "a program of two units"},
      {{"a", "--", "b", "c"}, 2, A::extra_operand, "c", {}, "the -- is not counted"},
      {{"./--help"}, 1, A::run, "", {"./--help"}, "a path is a name"},
      {{"--foo", "a", "b"}, 1, A::unknown, "--foo", {}, "an option before the count"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const Parsed p = parse(r.args, r.max);
    EXPECT_EQ(p.line.action, r.action);
    // Names are compared for a run and the culprit for usage errors. Help and version rows check
    // the action alone.
    if (r.action == A::run) {
      EXPECT_EQ(p.names, r.names);
    } else if (r.action != A::help && r.action != A::version) {
      // The length bounds the culprit, which may be only part of what was typed: -xh must give
      // "-x". A prefix is named in full, so --ver=1 must give "--version".
      EXPECT_EQ(std::string(p.line.culprit, p.line.culprit_length), r.culprit);
    }
  }
}

// The last field is the number of file names, the same 1 that usage_error passes to parse as its
// limit.
constexpr ProgramAbout kAbout{"prog", "pkg", "2.5", "Does things.\n", 1};

// Gives the whole message for arguments that must lead to a usage error. The formatter fills `out`
// and returns the length before the string is built from them, so no terminating null is needed.
std::string usage_error(std::vector<std::string> args) {
  char out[kUsageMax];
  return std::string(out, format_usage_error(out, kAbout, parse(args, 1).line));
}

TEST(CommandLine, UsageErrors) {
  const std::string try_help = "Try 'prog --help' for more information.\n";
  struct Row {
    std::vector<std::string> args;
    std::string first_line;
  };
  // A control byte is shown as a backslash, an x and two capital hex digits, so 0x0A becomes four
  // characters. A long culprit is cut: of 300 letters the first 256 are shown, then three dots.
  const Row rows[] = {
      {{"--foo"}, "prog: unknown option '--foo'\n"},
      {{"-xy"}, "prog: unknown option '-x'\n"},
      {{"--help=1"}, "prog: option '--help' takes no argument\n"},
      {{"a", "b"}, "prog: extra operand 'b'\n"},
      // Control bytes never reach the terminal as they are.
      {{"--\x1b]0;x\x07"}, "prog: unknown option '--\\x1B]0;x\\x07'\n"},
      {{"a", "b\nc\x7f"}, "prog: extra operand 'b\\x0Ac\\x7F'\n"},
      {{"a", std::string(300, 'n')}, "prog: extra operand '" + std::string(256, 'n') + "...'\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.first_line);
    EXPECT_EQ(usage_error(r.args), r.first_line + try_help);
  }
}

TEST(CommandLine, VersionLine) {
  char out[kUsageMax];
  EXPECT_EQ(std::string(out, format_version(out, kAbout)), "prog (pkg) 2.5\n");
  // A null package leaves out the parentheses and the space before them.
  const ProgramAbout bare{"damped", nullptr, "1.0", "", 1};
  EXPECT_EQ(std::string(out, format_version(out, bare)), "damped 1.0\n");
}

// The synopsis says how many names the program takes; only a program that
// takes some is told about --, FILE and the devices.
TEST(CommandLine, UsageSaysWhatTheProgramTakes) {
  struct Row {
    int file_names;
    const char* synopsis;
    bool files;
  };
  const Row rows[] = {{0, "Usage: prog [OPTION]...\n", false},
                      {1, "Usage: prog [OPTION]... [FILE]\n", true},
                      {3, "Usage: prog [OPTION]... [FILE]...\n", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file_names);
    const ProgramAbout about{"prog", "pkg", "2.5", "Does things.\n", r.file_names};
    char out[kUsageMax];
    const std::string usage(out, format_usage(out, about));
    // The + 1 keeps the line feed, so the whole first line is compared. With no line feed at all,
    // npos + 1 wraps to 0 and the comparison fails on an empty string.
    EXPECT_EQ(usage.substr(0, usage.find('\n') + 1), r.synopsis);
    // The description, 13 characters with its line feed, must follow the synopsis directly: at
    // offset 24 when no names are taken.
    EXPECT_EQ(usage.substr(std::string(r.synopsis).size(), 13), "Does things.\n");
    // The blanks on both sides keep this from matching the dashes of --help or --version, which
    // are present in every usage text.
    EXPECT_EQ(usage.find("  --  ") != std::string::npos, r.files);
    EXPECT_EQ(usage.find("Device names") != std::string::npos, r.files);
    EXPECT_NE(usage.find("-h, --help"), std::string::npos);
    EXPECT_NE(usage.find("-V, --version"), std::string::npos);
  }
}

}  // namespace
}  // namespace rtsup::detail
