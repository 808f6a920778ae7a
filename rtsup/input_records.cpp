// Input records: reads of the console or of a unit's file, Ctrl-Z and NUL
// bytes at the end of a read, record ends on terminals, pipes and files.
#include "input_records.h"

#include <cerrno>

#include "diagnostics.h"
#include "platform.h"
#include "process.h"

namespace rtsup::detail {
namespace {

constexpr char kCtrlZ = 0x1A;

// The data ends in Ctrl-Z just before its line end (CR LF, or LF alone as a
// terminal delivers it): the input counts as ended.
bool ends_in_ctrl_z(const char* d, std::size_t n) {
  if (n >= 3 && d[n - 1] == '\n' && d[n - 2] == '\r' && d[n - 3] == kCtrlZ) return true;
  return n >= 2 && d[n - 1] == '\n' && d[n - 2] == kCtrlZ;
}

[[noreturn]] void end_of_input(Connection& c) {
  c.end_of_file = true;
  report_unit_error(c, IoError::end_of_file);
}

// One read of up to 132 bytes into the buffer. On a terminal, where a read
// returns one line, a short read without its line end gets one, and with
// `line_check` a line that fills the whole read without it raises F6407. A
// pipe or a file delivers pieces that need not end at a line end: the line
// goes on in the next read, and only the end of the data ends it.
void read_record(Connection& c, bool line_check) {
  InputRecord& in = c.input;
  char* buf = c.buffer;
  long n;
  if (in.kept_count > 0) {
    std::memcpy(buf, in.kept, in.kept_count);
    n = in.kept_count;
    in.kept_count = 0;
  } else {
    do {
      n = platform.read(c.read_fd, buf, kConsoleReadMax);
    } while (n == -EINTR);
    if (n < 0) report_unit_error(c, IoError::read_failed);
    c.file_position += n;
  }
  auto m = static_cast<std::size_t>(n);
  while (m > 0 && (buf[m - 1] == kCtrlZ || buf[m - 1] == '\0')) --m;
  if (const std::size_t cut = static_cast<std::size_t>(n) - m; cut > 0) {
    const std::int64_t back =
        platform.seek(c.read_fd, -static_cast<std::int64_t>(cut), Seek::current);
    if (back >= 0) {
      c.file_position -= static_cast<std::int64_t>(cut);
    } else {
      std::memcpy(in.kept, buf + m, cut);
      in.kept_count = static_cast<std::uint8_t>(cut);
    }
  }
  if (m == 0 && in.line_unfinished) {
    // The data ended inside its last line: the line end it lacks is supplied
    // once, and the next read meets the end.
    buf[m++] = '\n';
  } else if (m == 0 || ends_in_ctrl_z(buf, m)) {
    end_of_input(c);
  }
  if (!reads_terminal(c)) {
    in.line_unfinished = buf[m - 1] != '\n';
  } else if (m < static_cast<std::size_t>(kConsoleReadMax)) {
    // A terminal delivers one line per read; one ended by the end key alone
    // lacks its line end.
    if (buf[m - 1] != '\n') buf[m++] = '\n';
  } else if (buf[m - 1] != '\n' && line_check) {
    report_unit_error(c, IoError::input_line_too_long);
  }
  in.scan = 0;
  in.last = static_cast<int>(m) - 1;
  in.touched = false;
}

}  // namespace

bool reads_terminal(const Connection& c) {
  return c.read_fd >= 0 && c.read_fd < kInheritedHandles && process.is_device[c.read_fd];
}

char take_byte(Connection& c) {
  if (c.input.scan > c.input.last) read_record(c, true);
  c.input.touched = true;
  return c.buffer[c.input.scan++];
}

void put_back_byte(Connection& c) {
  --c.input.scan;
}

void end_of_record(Connection& c, bool at_lf) {
  if (reads_terminal(c)) {
    if (!c.input.touched) take_byte(c);
    c.input.scan = c.input.last + 1;
  } else if (!at_lf) {
    while (take_byte(c) != '\n') {
    }
  }
  if (c.kind == ConnectionKind::device) c.line_owed = false;
}

std::size_t read_console_line(char* out, std::size_t max) {
  Connection& c = *units.console_input;
  std::size_t length = 0;
  bool cr_pending = false;
  while (true) {
    if (c.input.scan > c.input.last) read_record(c, false);
    const char ch = c.buffer[c.input.scan++];
    if (ch == '\n') break;
    // A CR is kept only when something other than the line end follows it.
    if (cr_pending && length < max) out[length++] = '\r';
    cr_pending = ch == '\r';
    if (!cr_pending && length < max) out[length++] = ch;
  }
  // A terminal's record is its line; elsewhere the bytes after it stay for
  // the next read.
  if (reads_terminal(c)) c.input.scan = c.input.last + 1;
  return length;
}

}  // namespace rtsup::detail
