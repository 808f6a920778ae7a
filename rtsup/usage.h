// The usage text (--help), the version line (--version) and the messages of
// a usage error: what the program says of itself, and what every program of
// the system shares (the options, the input syntax, the units' files and
// device names, the environment, the exit statuses).
#pragma once

#include <cstddef>

#include "options.h"
#include "rtsup/rtsup.h"

namespace rtsup::detail {

// Room for each text; a longer description or argument is cut to fit.
inline constexpr std::size_t kUsageMax = 3072;

// The exit status of a usage error.
inline constexpr int kUsageErrorStatus = 2;

// Pure builders; each returns the length written into `out` (kUsageMax bytes).
std::size_t format_usage(char* out, const ProgramAbout& about);
std::size_t format_version(char* out, const ProgramAbout& about);
// The two lines of a usage error: what is wrong, then where to look.
std::size_t format_usage_error(char* out, const ProgramAbout& about, const CommandLine& line);

}  // namespace rtsup::detail
