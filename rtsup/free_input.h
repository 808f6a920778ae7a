// Free-form input: the scanner of values, repeat counts, null values and the
// slash, over the records of the unit layer.
#pragma once

#include <cstddef>

#include "scan_real.h"
#include "units.h"

namespace rtsup::detail {

// The state of one free-form input statement.
struct FreeInput {
  char last_separator;      // ' ', ',', '/' or '\'' ; a comma at the start
  int repeats_left;         // further variables that take the pending value
  bool line_end_taken;      // the line end itself ended the last non-empty value
  bool slash_seen;          // the remaining variables keep their contents
  bool pending_null;        // the pending repeated value is a null value
  float pending_value;      // the pending repeated value, converted once
  std::size_t text_length;  // characters of the value, counted beyond those kept
  char text[kValueTextMax];
  // A value longer than the text kept may still be a repeat count with many
  // leading zeros: its characters are scanned as a count as they come.
  RepeatCountScan long_count;

  void begin();
  void real(Connection& c, float& v);
  void end(Connection& c);

 private:
  char skip_quoted(Connection& c, char open);
};

}  // namespace rtsup::detail
