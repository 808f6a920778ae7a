// The command line's options.
#include "options.h"

#include <cstring>

namespace rtsup::detail {
namespace {

constexpr char kEndOfOptions[] = "--";

// A long option given in full or shortened to any prefix that names it alone
// ("--he", "--vers"); "=..." after it is an argument, which neither takes.
struct LongOption {
  const char* name;
  CommandLineAction action;
};
constexpr LongOption kLongOptions[] = {{"--help", CommandLineAction::help},
                                       {"--version", CommandLineAction::version}};

CommandLine decided(CommandLineAction action, const char* culprit, std::size_t length) {
  return CommandLine{action, culprit, length, 0};
}

CommandLine read_long_option(const char* arg) {
  const char* equals = std::strchr(arg, '=');
  const std::size_t n = equals ? static_cast<std::size_t>(equals - arg) : std::strlen(arg);
  const LongOption* match = nullptr;
  int matches = 0;
  for (const LongOption& o : kLongOptions) {
    if (n > 2 && n <= std::strlen(o.name) && std::strncmp(arg, o.name, n) == 0) {
      match = &o;
      ++matches;
    }
  }
  if (matches != 1) return decided(CommandLineAction::unknown, arg, std::strlen(arg));
  if (equals)
    return decided(CommandLineAction::has_argument, match->name, std::strlen(match->name));
  return decided(match->action, arg, n);
}

// "-hV": the first letter decides.
CommandLine read_short_options(const char* arg) {
  const char letter = arg[1];
  if (letter == 'h') return decided(CommandLineAction::help, arg, 2);
  if (letter == 'V') return decided(CommandLineAction::version, arg, 2);
  // A letter outside ASCII may be one byte of several: the whole argument.
  const bool ascii = static_cast<unsigned char>(letter) < 0x80;
  return decided(CommandLineAction::unknown, arg, ascii ? 2 : std::strlen(arg));
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv, int max_file_names) {
  int end_of_options = argc;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, kEndOfOptions) == 0) {
      end_of_options = i;
      break;
    }
    if (arg[0] != '-' || arg[1] == '\0') continue;
    return arg[1] == '-' ? read_long_option(arg) : read_short_options(arg);
  }
  // The file names: every argument but the "--".
  int names = argc - 1;
  if (end_of_options < argc) {
    for (int i = end_of_options; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --names;
    argv[argc - 1] = nullptr;
  }
  if (names > max_file_names) {
    const char* extra = argv[1 + max_file_names];
    return decided(CommandLineAction::extra_operand, extra, std::strlen(extra));
  }
  CommandLine line = decided(CommandLineAction::run, nullptr, 0);
  line.file_names = names;
  return line;
}

}  // namespace rtsup::detail
