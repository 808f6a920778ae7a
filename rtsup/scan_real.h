// Conversion of a real value's text to single precision.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diagnostics.h"

namespace rtsup::detail {

// Only this many characters of a value are kept: one more than the longest
// value accepted decides between conversion and the too-long error.
inline constexpr std::size_t kValueTextMax = 101;

struct ScanResult {
  float value;
  IoError error;  // meaningful only when `ok` is false
  bool ok;
};

// Converts the whole text of one value (no separators in it). `length` may be
// up to kValueTextMax; a text of more than 100 characters is F6103.
ScanResult scan_real(const char* text, std::size_t length);

struct RepeatCount {
  std::int32_t count;
  IoError error;  // meaningful only when `ok` is false
  bool ok;
};

// The text before a repeat count's asterisk; an empty text is a count of 0.
RepeatCount scan_repeat_count(const char* text, std::size_t length);

}  // namespace rtsup::detail
