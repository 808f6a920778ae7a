// Diagnostics: one table of messages, pure builders of the bytes, and the
// reporting steps that write them to standard error and end the program.
#include "diagnostics.h"

#include "platform.h"
#include "process.h"
#include "termination.h"
#include "text_out.h"

namespace rtsup::detail {

// The switch has no default, so a compiler that warns about unhandled enumerators can point at one
// without a message. A value outside the enumeration falls through to the empty string, never to
// null, so format_io_error can look at the first character without a null test.
const char* io_error_message(IoError e) {
  switch (e) {
    case IoError::repeat_count_too_large:
      return "repeat count too large";
    case IoError::repeat_count_bad_digit:
      return "invalid digit in repeat count";
    case IoError::second_point_before_digit:
      return "misplaced decimal point in real value";
    case IoError::invalid_real:
      return "invalid real value";
    case IoError::real_out_of_range:
      return "real value out of range";
    case IoError::real_item_mismatch:
      return "real item does not match its field";
    case IoError::integer_item_mismatch:
      return "integer item does not match its field";
    case IoError::repeat_count_second_hash:
      return "second # in repeat count";
    case IoError::repeat_count_bad_base:
      return "repeat count base not in 2 to 36";
    case IoError::unit_number_out_of_range:
      return "unit number out of range";
    case IoError::reopen_failed:
      return "cannot reopen file";
    case IoError::input_line_too_long:
      return "input line too long";
    case IoError::invalid_file_name:
      return "invalid file name";
    case IoError::name_already_connected:
      return "name already connected to another unit";
    case IoError::access_denied:
      return "access denied";
    case IoError::file_exists:
      return "file already exists";
    case IoError::file_not_found:
      return "file not found";
    case IoError::too_many_open_files:
      return "too many open files";
    case IoError::too_many_units:
      return "too many units connected";
    case IoError::open_failed:
      return "cannot open file";
    case IoError::device_not_available:
      return "device not available";
    case IoError::write_access_denied:
      return "write refused: access denied";
    case IoError::disk_full:
      return "no space left on device";
    case IoError::write_failed:
      return "write failed";
    case IoError::file_name_too_long:
      // The text spells the limit out in digits, one less than kPathMax. A changed kPathMax stops
      // the build here until the message is changed with it.
      static_assert(kPathMax == 4096, "the message names the limit");
      return "file name longer than 4095 bytes";
    case IoError::read_failed:
      return "read failed";
    case IoError::end_of_file:
      return "end of file";
    case IoError::repeat_count_below_one:
      return "repeat count below 1";
    case IoError::second_repeat_count:
      return "second repeat count in one value";
    case IoError::quoted_value_for_real:
      return "text or pair given for a real variable";
    case IoError::out_of_memory:
      return "out of memory";
  }
  return "";
}

namespace {

// Every diagnostic starts on a line of its own. The numbered ones put the
// number after the lead; the others a colon and the condition.
constexpr char kLeadWords[] = "\r\nrun-time error";
constexpr char kLead[] = "\r\nrun-time error ";

// Exit statuses of the families.
constexpr int kIoErrorStatus = 1;  // also the elementary functions' errors
// The largest value that fits the eight bits of a POSIX exit status.
constexpr int kFatalStatus = 255;
// Divide by zero, kind 3, ends with 131. The kinds run from 1 to 12, so these statuses stay within
// 129 to 140 and never meet 1 or 255.
constexpr int kFpStatusBase = 128;  // plus the exception's number
constexpr int kInternalErrorStatus = kFatalStatus;
constexpr int kWalkStopStatus = 1;

const char* context_text(Operation operation) {
  switch (operation) {
    case Operation::read:
      return ": READ(";
    case Operation::write:
      return ": WRITE(";
    case Operation::open:
      return ": OPEN(";
    case Operation::close:
      return ": CLOSE(";
    case Operation::none:
      break;
  }
  return nullptr;
}

const char* fp_kind_text(FpKind k) {
  switch (k) {
    case FpKind::invalid:
      return "invalid";
    case FpKind::denormal:
      return "denormal";
    case FpKind::divide_by_zero:
      return "divide by 0";
    case FpKind::overflow:
      return "overflow";
    case FpKind::underflow:
      return "underflow";
    case FpKind::inexact:
      return "inexact";
    case FpKind::unemulated:
      return "unemulated";
    case FpKind::square_root:
      return "square root";
    case FpKind::unnamed:
      return "";
    case FpKind::stack_overflow:
      return "stack overflow";
    case FpKind::stack_underflow:
      return "stack underflow";
    case FpKind::explicitly_generated:
      return "explicitly generated";
  }
  return "";
}

// These texts carry their own "- ", unlike the other tables, so format_fatal adds none.
const char* fatal_text(FatalError e) {
  switch (e) {
    case FatalError::stack_overflow:
      return "- stack overflow";
    case FatalError::floating_point_not_loaded:
      return "- floating point not loaded";
    case FatalError::integer_divide_by_zero:
      return "- integer divide by 0";
    case FatalError::environment_too_large:
      return "- not enough space for environment";
  }
  return "";
}

// Underflow and partial loss get no text because report_math_error returns before building
// anything for them.
const char* math_type_text(MathError t) {
  switch (t) {
    case MathError::domain:
      return ": DOMAIN error";
    case MathError::singularity:
      return ": SING error";
    case MathError::overflow:
      return ": OVERFLOW error";
    case MathError::total_loss:
      return ": TLOSS error";
    case MathError::underflow:
    case MathError::partial_loss:
      break;
  }
  return "";
}

// Raw writes to standard error, never through a unit. The outcome is not
// examined: the process ends with the same status anyway.
//
// Every diagnostic ends the program, so what was typed on the terminal and
// not read (the rest of an overlong line, lines typed ahead) is dropped too:
// left in the terminal, the shell would run it as commands. A normal end
// leaves typed-ahead lines to whatever reads next.
void write_diagnostic(const char* bytes, std::size_t n) {
  write_fully(kStderr, bytes, n);
  // Input not marked as a device is left alone. The discard comes after the write, so the message
  // is already handed over when it runs.
  if (process.is_device[kStdin]) platform.discard_input(kStdin);
}

// The write comes first because terminate does not come back, and closing may report a failure of
// its own, which then appears after this one.
[[noreturn]] void emit_and_terminate(const char* bytes, std::size_t n, int status) {
  write_diagnostic(bytes, n);
  terminate(status);
}

}  // namespace

std::size_t format_io_error(char* out, IoError e, const IoContext& context) {
  TextOut o(out, kDiagnosticMax);
  o.text(kLead);
  o.text("F");
  o.number(static_cast<unsigned>(e), 4);
  const char* message = io_error_message(e);
  if (const char* c = context_text(context.operation)) {
    o.text(c);
    o.bytes(context.name, context.name_length);
    o.text(*message ? ")\r\n- " : ")\r\n");
  } else {
    o.text("\r\n- ");
  }
  o.text(message);
  o.text("\r\n");
  return o.length();
}

std::size_t format_fatal(char* out, FatalError e) {
  TextOut o(out, kDiagnosticMax);
  o.text(kLead);
  o.text("R");
  o.number(static_cast<unsigned>(e), 4);
  o.text("\r\n");
  o.text(fatal_text(e));
  o.text("\r\n");
  return o.length();
}

std::size_t format_fp_exception(char* out, FpKind kind) {
  TextOut o(out, kDiagnosticMax);
  o.text(kLead);
  o.text("M61");
  o.number(static_cast<unsigned>(kind), 2);
  o.text(": MATH\r\n- floating-point error: ");
  o.text(fp_kind_text(kind));
  o.text("\r\n");
  return o.length();
}

std::size_t format_math_error(char* out, MathError type, const char* report_name) {
  TextOut o(out, kDiagnosticMax);
  o.text(kLead);
  o.text("M620");
  o.number(static_cast<unsigned>(type), 1);
  o.text(": MATH\r\n- ");
  o.text(report_name);
  o.text(math_type_text(type));
  o.text("\r\n");
  return o.length();
}

std::size_t format_internal_error(char* out, const char* call) {
  TextOut o(out, kDiagnosticMax);
  o.text(kLeadWords);
  o.text(": statement out of order\r\n- ");
  o.text(call);
  o.text(" with no statement of its kind begun\r\n");
  return o.length();
}

std::size_t format_walk_stop(char* out, const char* step, const char* coordinate, const char* end) {
  TextOut o(out, kDiagnosticMax);
  o.text(kLeadWords);
  o.text(": grid walk cannot end\r\n- step ");
  o.text_upto(step, kWalkNameMax);
  o.text(" does not advance ");
  o.text_upto(coordinate, kWalkNameMax);
  o.text(" toward ");
  o.text_upto(end, kWalkNameMax);
  o.text("\r\n");
  return o.length();
}

void report_io_error(IoError e, const IoContext& context) {
  // Static, for the long names. A failure reported while this one's closing
  // runs builds its own after this one was written.
  static char buf[kDiagnosticMax];
  emit_and_terminate(buf, format_io_error(buf, e, context), kIoErrorStatus);
}

void report_fatal(FatalError e) {
  char buf[kDiagnosticMax];
  const std::size_t n = format_fatal(buf, e);
  // Only the integer divide trap runs the exit routines; the others stop at once.
  if (e == FatalError::integer_divide_by_zero) emit_and_terminate(buf, n, kFatalStatus);
  // Written here rather than through emit_and_terminate, which would go on to terminate. Both
  // paths end with status 255.
  write_diagnostic(buf, n);
  terminate_now(kFatalStatus);
}

void report_fp_exception(FpKind kind) {
  char buf[kDiagnosticMax];
  emit_and_terminate(buf, format_fp_exception(buf, kind), kFpStatusBase + static_cast<int>(kind));
}

void report_internal_error(const char* call) {
  char buf[kDiagnosticMax];
  emit_and_terminate(buf, format_internal_error(buf, call), kInternalErrorStatus);
}

void report_walk_stop(const char* step, const char* coordinate, const char* end) {
  char buf[kDiagnosticMax];
  emit_and_terminate(buf, format_walk_stop(buf, step, coordinate, end), kWalkStopStatus);
}

// The only reporting step that can return: for the two types filtered out here the caller carries
// on, so it must still have a result to deliver. The test stands before the buffer is built, and
// the remaining types end the program with status 1.
void report_math_error(MathError type, const char* report_name) {
  if (type == MathError::underflow || type == MathError::partial_loss) return;
  char buf[kDiagnosticMax];
  emit_and_terminate(buf, format_math_error(buf, type, report_name), kIoErrorStatus);
}

}  // namespace rtsup::detail
