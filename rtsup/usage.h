// The usage text (--help) and the version line (--version) of a program:
// what the program says of itself, and what every program of the system
// shares (the input syntax, unit 1 and its device names, the environment,
// the exit statuses).
#pragma once

#include <cstddef>

#include "rtsup/rtsup.h"

namespace rtsup::detail {

// Room for the usage text; a longer description is cut to fit.
inline constexpr std::size_t kUsageMax = 3072;

// Pure builders; each returns the length written into `out` (kUsageMax bytes).
std::size_t format_usage(char* out, const ProgramAbout& about);
std::size_t format_version(char* out, const ProgramAbout& about);

}  // namespace rtsup::detail
