// The command line's options, in the conventions of GNU programs: -h or
// --help and -V or --version anywhere before "--", which ends the options;
// any other argument that begins with '-' (but "-" alone, a name like any
// other) is a usage error, and so is a file name more than the program
// takes. What is left, in order, is the program's file names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtsup::detail {

enum class CommandLineAction : std::uint8_t {
  run,            // no option: the program runs on its file names
  help,           // write the usage text and end
  version,        // write the version line and end
  unknown,        // a usage error: an option the programs do not know
  has_argument,   // a usage error: "--help=..." or "--version=..."
  extra_operand,  // a usage error: more file names than the program takes
};

struct CommandLine {
  CommandLineAction action;
  // What a usage error names: the argument; the option alone when it is
  // given an argument or is the first letter of a cluster ("-xh" is "-x").
  const char* culprit;
  std::size_t culprit_length;
  int file_names;  // run: argv[1] to argv[file_names] are the file names
};

// Reads argv[1] to argv[argc - 1] in order: the first option decides at
// once; then too many file names is the error. For `run` the first "--" is
// taken out of argv, so that the file names follow the program name.
// `max_file_names` is how many the program takes.
CommandLine parse_command_line(int argc, char** argv, int max_file_names);

}  // namespace rtsup::detail
