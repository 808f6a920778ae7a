// Run-time errors: their numbers, the one table of messages, the bytes of
// every diagnostic, and the steps that write a diagnostic and end the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"

namespace rtsup::detail {

// Input and output failures, shown as F and the number.
enum class IoError : std::uint16_t {
  repeat_count_too_large = 6100,     // a repeat count beyond a signed 32-bit integer
  repeat_count_bad_digit = 6101,     // a repeat count character that is not a digit of its base
  second_point_before_digit = 6102,  // a real value with a second point before any digit
  invalid_real = 6103,               // characters left over, exponent without digits, or too long
  real_out_of_range = 6104,          // a real value beyond the single-precision range
  real_item_mismatch = 6206,         // a real item reached a field that is not a real field
  integer_item_mismatch = 6207,      // an integer item reached a field that is not an integer field
  repeat_count_second_hash = 6302,   // a second "#" in a repeat count
  repeat_count_bad_base = 6303,      // a repeat count base outside 2 to 36
  unit_number_out_of_range = 6314,   // a unit number outside -32767..32767
  reopen_failed = 6406,              // reopening a truncated file failed (not raised on POSIX)
  input_line_too_long = 6407,        // a terminal read filled the record without a line end
  invalid_file_name = 6412,          // the system rejected the open as invalid
  name_already_connected = 6413,     // the name is connected to another unit
  access_denied = 6414,              // the open was refused: permissions, a directory, a busy file
  file_exists = 6415,                // the file appeared between the test and the exclusive create
  file_not_found = 6416,             // the file or a directory of its path does not exist
  too_many_open_files = 6417,        // the process or the system is out of descriptors
  too_many_units = 6418,             // all 20 unit slots are taken
  open_failed = 6419,                // the open failed for a reason not listed above
  device_not_available = 6420,       // the printer or serial device is not there
  write_access_denied = 6421,        // a write refused with access denied
  disk_full = 6422,                  // a write of which nothing was accepted, or no space left
  write_failed = 6423,               // a write failed for another reason (a pipe with no reader)
  file_name_too_long = 6424,         // a file name longer than the system's longest path
  read_failed = 6500,                // the system reported a failure reading standard input
  end_of_file = 6501,                // a read returned nothing, or its data ended in Ctrl-Z
  repeat_count_below_one = 6502,     // a repeat count below 1, an empty one included
  second_repeat_count = 6503,        // a second asterisk after a repeat count of 2 or more
  quoted_value_for_real = 6504,      // a quoted or parenthesised value for a real variable
  out_of_memory = 6700,              // no free connection record (one exists per slot: unreachable)
};

// General run-time errors, shown as R and the number.
enum class FatalError : std::uint16_t {
  stack_overflow = 6000,
  floating_point_not_loaded = 6002,
  integer_divide_by_zero = 6003,
  environment_too_large = 6009,
};

// Floating-point exception kinds, shown as M61 and the two digits.
enum class FpKind : std::uint8_t {
  invalid = 1,
  denormal = 2,
  divide_by_zero = 3,
  overflow = 4,
  underflow = 5,
  inexact = 6,
  unemulated = 7,
  square_root = 8,
  unnamed = 9,
  stack_overflow = 10,
  stack_underflow = 11,
  explicitly_generated = 12,
};

// Error types of the elementary functions, shown as M620 and the digit.
enum class MathError : std::uint8_t {
  domain = 1,
  singularity = 2,
  overflow = 3,
  underflow = 4,  // never reported
  total_loss = 5,
  partial_loss = 6,  // never reported
};

// What the program was doing when an input or output error happened: an
// input statement, an output statement, connecting a unit, the closing at
// the end, or nothing yet (start-up).
enum class Operation : std::uint8_t { none, read, write, open, close };

// Where an input or output error happened: the operation and the name of
// the connection (or of the file being connected). The name is only read
// while the diagnostic is built.
struct IoContext {
  Operation operation;
  const char* name;  // not terminated
  std::size_t name_length;
};

const char* io_error_message(IoError e);

// Room for the longest diagnostic: the layout and the longest message, which
// take less than 128 bytes, and a connection name as long as the longest path.
inline constexpr std::size_t kDiagnosticMax = 128 + kPathMax;

// Pure builders of the diagnostic bytes into `out`, kDiagnosticMax bytes;
// each returns the length written.
std::size_t format_io_error(char* out, IoError e, const IoContext& context);
std::size_t format_fatal(char* out, FatalError e);
std::size_t format_fp_exception(char* out, FpKind kind);
std::size_t format_math_error(char* out, MathError type, const char* report_name);
std::size_t format_internal_error(char* out, const char* call);
// Each name is cut to kWalkNameMax characters.
inline constexpr std::size_t kWalkNameMax = 32;
std::size_t format_walk_stop(char* out, const char* step, const char* coordinate, const char* end);

// Write the diagnostic to standard error and end the program.
[[noreturn]] void report_io_error(IoError e, const IoContext& context);
[[noreturn]] void report_fatal(FatalError e);
[[noreturn]] void report_fp_exception(FpKind kind);
// Returns for underflow and partial loss, which are not reported.
void report_math_error(MathError type, const char* report_name);
// A statement call made out of order (an item or an end with no statement of
// its kind open): a fault of the program, not of its data.
[[noreturn]] void report_internal_error(const char* call);
// A grid walk whose step does not move its coordinate toward its end: the
// walk would never end. It has no number; status 1 after the closing.
[[noreturn]] void report_walk_stop(const char* step, const char* coordinate, const char* end);

}  // namespace rtsup::detail
