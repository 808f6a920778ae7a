// Free-form input: reading console records, cutting them into values, repeat
// counts, null values and the slash.
#include "free_input.h"

#include <cerrno>

#include "diagnostics.h"
#include "platform.h"
#include "process.h"

namespace rtsup::detail {
namespace {

constexpr char kCtrlZ = 0x1A;

FreeInput statement;

bool reads_terminal(const Connection& c) {
  return c.read_fd >= 0 && c.read_fd < kInheritedHandles && process.is_device[c.read_fd];
}

// The data ends in Ctrl-Z just before its line end (CR LF, or LF alone as a
// terminal delivers it): the input counts as ended.
bool ends_in_ctrl_z(const char* d, std::size_t n) {
  if (n >= 3 && d[n - 1] == '\n' && d[n - 2] == '\r' && d[n - 3] == kCtrlZ) return true;
  return n >= 2 && d[n - 1] == '\n' && d[n - 2] == kCtrlZ;
}

[[noreturn]] void end_of_input(Connection& c) {
  c.end_of_file = true;
  report_io_error(IoError::end_of_file);
}

// One read of up to 132 bytes into the buffer. On a terminal, where a read
// returns one line, a short read without its line end gets one, and with
// `line_check` a line that fills the whole read without it raises F6407. A
// pipe or a file delivers pieces that need not end at a line end: the line
// goes on in the next read, and only the end of the data ends it.
void read_record(Connection& c, bool line_check) {
  char* buf = c.buffer;
  long n;
  if (c.kept_count > 0) {
    std::memcpy(buf, c.kept, c.kept_count);
    n = c.kept_count;
    c.kept_count = 0;
  } else {
    do {
      n = platform.read(c.read_fd, buf, kConsoleReadMax);
    } while (n == -EINTR);
    if (n < 0) report_io_error(IoError::read_failed);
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
      std::memcpy(c.kept, buf + m, cut);
      c.kept_count = static_cast<std::uint8_t>(cut);
    }
  }
  if (m == 0 && c.line_unfinished) {
    // The data ended inside its last line: the line end it lacks is supplied
    // once, and the next read meets the end.
    buf[m++] = '\n';
  } else if (m == 0 || ends_in_ctrl_z(buf, m)) {
    end_of_input(c);
  }
  if (!reads_terminal(c)) {
    c.line_unfinished = buf[m - 1] != '\n';
  } else if (m < static_cast<std::size_t>(kConsoleReadMax)) {
    // A terminal delivers one line per read; one ended by the end key alone
    // lacks its line end.
    if (buf[m - 1] != '\n') buf[m++] = '\n';
  } else if (buf[m - 1] != '\n' && line_check) {
    report_io_error(IoError::input_line_too_long);
  }
  c.fill = 0;
  c.last = static_cast<int>(m) - 1;
  c.record_touched = false;
}

char take_byte(Connection& c) {
  if (c.fill > c.last) read_record(c, true);
  c.record_touched = true;
  return c.buffer[c.fill++];
}

// The end of a record. A terminal's record is one line: the rest of it is
// discarded. Elsewhere the record runs up to and including the next LF;
// `at_lf` says that LF was the byte just taken.
void end_of_record(Connection& c, bool at_lf) {
  if (reads_terminal(c)) {
    if (!c.record_touched) take_byte(c);
    c.fill = c.last + 1;
  } else if (!at_lf) {
    while (take_byte(c) != '\n') {
    }
  }
  c.line_owed = false;
}

}  // namespace

void FreeInput::begin(Connection& c) {
  connection = &c;
  last_separator = ',';
  repeats_left = 0;
  line_end_taken = false;
  slash_seen = false;
  pending_null = true;
  text_length = 0;
}

void FreeInput::real(float& v) {
  if (slash_seen) return;
  if (repeats_left > 0) {
    --repeats_left;
    if (!pending_null) v = pending_value;
    if (repeats_left == 0 && last_separator == '/') slash_seen = true;
    return;
  }
  Connection& c = *connection;
  text_length = 0;
  line_end_taken = false;
  bool count_seen = false;  // a comma after 1* is a null value, not a joined separator
  char separator;
  while (true) {
    const char ch = take_byte(c);
    if (ch == '\r' || ch == '\n') {
      end_of_record(c, ch == '\n');
      if (text_length == 0 && repeats_left == 0) continue;  // an empty line, or after 1*
      // A value, or the null values a repeat count made, ended by the line
      // end itself: the statement's end needs no further line.
      line_end_taken = true;
      separator = ' ';
      break;
    }
    if (ch == ' ' || ch == '\t') {
      if (text_length == 0 && repeats_left == 0) continue;
      separator = ' ';
      break;
    }
    if (ch == ',') {
      // Blanks around a comma, or a line end before it, make one separator.
      if (text_length == 0 && last_separator == ' ' && repeats_left == 0 && !count_seen) {
        last_separator = ',';
        continue;
      }
      separator = ',';
      break;
    }
    if (ch == '/') {
      separator = '/';
      break;
    }
    if (ch == '*') {
      if (repeats_left != 0) report_io_error(IoError::second_repeat_count);
      // Only the first characters of a value are kept; a count longer than
      // that is taken as too large rather than read from a part of it.
      if (text_length > kValueTextMax) report_io_error(IoError::repeat_count_too_large);
      const RepeatCount r = scan_repeat_count(text, text_length);
      if (!r.ok) report_io_error(r.error);
      if (r.count < 1) report_io_error(IoError::repeat_count_below_one);
      repeats_left = r.count - 1;
      text_length = 0;
      count_seen = true;
      continue;
    }
    if ((ch == '\'' || ch == '(') && text_length == 0) {
      separator = skip_quoted(ch);
      break;
    }
    if (text_length < kValueTextMax) text[text_length] = ch;
    ++text_length;
  }
  last_separator = separator;
  pending_null = text_length == 0;
  if (!pending_null) {
    const ScanResult r = scan_real(text, text_length < kValueTextMax ? text_length : kValueTextMax);
    if (!r.ok) report_io_error(r.error);
    pending_value = r.value;
    v = r.value;
  }
  if (separator == '/' && repeats_left == 0) slash_seen = true;
}

// A quoted text or a parenthesised pair, which a real variable does not
// take; an empty one is a null value. Returns the separator that ends it.
char FreeInput::skip_quoted(char open) {
  Connection& c = *connection;
  const char close = open == '(' ? ')' : '\'';
  bool empty = true;
  while (true) {
    char ch = take_byte(c);
    if (ch == close) {
      if (close == '\'') {
        // A doubled apostrophe stands for one inside the text.
        ch = take_byte(c);
        if (ch == '\'') {
          empty = false;
          continue;
        }
        --c.fill;
      }
      break;
    }
    empty = false;
  }
  char ch = take_byte(c);
  char separator;
  if (ch == '\r' || ch == '\n') {
    end_of_record(c, ch == '\n');
    line_end_taken = true;
    separator = ' ';
  } else if (ch == ' ' || ch == '\t' || ch == ',' || ch == '/') {
    separator = ch == '\t' ? ' ' : ch;
  } else {
    report_io_error(empty ? IoError::invalid_real : IoError::quoted_value_for_real);
  }
  if (!empty) report_io_error(IoError::quoted_value_for_real);
  text_length = 0;
  return separator;
}

void FreeInput::end() {
  if (!line_end_taken) end_of_record(*connection, false);
}

std::size_t read_console_line(char* out, std::size_t max) {
  Connection& c = *units.console_input;
  std::size_t length = 0;
  bool cr_pending = false;
  while (true) {
    if (c.fill > c.last) read_record(c, false);
    const char ch = c.buffer[c.fill++];
    if (ch == '\n') break;
    // A CR is kept only when something other than the line end follows it.
    if (cr_pending && length < max) out[length++] = '\r';
    cr_pending = ch == '\r';
    if (!cr_pending && length < max) out[length++] = ch;
  }
  // A terminal's record is its line; elsewhere the bytes after it stay for
  // the next read.
  if (reads_terminal(c)) c.fill = c.last + 1;
  return length;
}

}  // namespace rtsup::detail

namespace rtsup {

using detail::statement;

void read_begin(Unit u) {
  statement.begin(detail::begin_input(u));
}
void read_real(float& v) {
  statement.real(v);
}
void read_end() {
  statement.end();
}

}  // namespace rtsup
