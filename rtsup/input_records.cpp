// Input records: reads of the console or of a unit's file, Ctrl-Z and NUL
// bytes at the end of a read, record ends on terminals, pipes and files.
#include "input_records.h"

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
  report_unit_error(c, Operation::read, IoError::end_of_file);
}

bool cut_at_end(char ch) {
  return ch == kCtrlZ || ch == '\0';
}

// One read of up to 132 bytes into the buffer. Ctrl-Z and NUL bytes at the
// end of what it returned are cut off, and the stream is sought back over
// them, so that the next read meets them again. A pipe or a terminal cannot
// be sought back: there the cut bytes are held, and the next read's bytes
// join them. Either way they are data like any other when more data follows,
// wherever the read boundaries fall. A read that returned nothing but cut
// bytes may have stopped short of the data after them: the next read's bytes
// join them at once. Only when the data ends, or a whole read's worth is cut
// bytes, is it the end of the input.
//
// On a terminal, where a read returns one line, a short read without its line
// end gets one, and with `line_check` a line that fills the whole read
// without it raises F6407. A pipe or a file delivers pieces that need not end
// at a line end: the line goes on in the next read, and only the end of the
// data ends it.
void read_record(Connection& c, bool line_check) {
  InputRecord& in = c.input;
  char* buf = c.buffer;
  constexpr auto kMax = static_cast<std::size_t>(kConsoleReadMax);
  std::size_t total = in.kept_count;
  std::memcpy(buf, in.kept, total);
  in.kept_count = 0;
  bool hold = total > 0;  // the cut bytes stay here rather than being sought back over
  std::size_t m;
  while (true) {
    long n = 0;
    if (total < kMax) {
      n = read_some(c.read_fd, buf + total, kMax - total);
      if (n < 0) report_unit_error(c, Operation::read, IoError::read_failed);
      c.file_position += n;
      total += static_cast<std::size_t>(n);
    }
    m = total;
    while (m > 0 && cut_at_end(buf[m - 1])) --m;
    if (m > 0 || n == 0 || total == kMax || reads_terminal(c)) break;
    hold = true;
  }
  const std::size_t cut = total - m;
  if (cut > 0 && !hold) {
    const std::int64_t back =
        platform.seek(c.read_fd, -static_cast<std::int64_t>(cut), Seek::current);
    if (back >= 0) {
      c.file_position -= static_cast<std::int64_t>(cut);
    } else {
      hold = true;
    }
  }
  if (hold) {
    std::memcpy(in.kept, buf + m, cut);
    in.kept_count = static_cast<std::uint8_t>(cut);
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
  } else if (m < kMax) {
    // A terminal delivers one line per read; one ended by the end key alone
    // lacks its line end.
    if (buf[m - 1] != '\n') buf[m++] = '\n';
  } else if (buf[m - 1] != '\n' && line_check) {
    report_unit_error(c, Operation::read, IoError::input_line_too_long);
  }
  in.scan = 0;
  in.last = static_cast<int>(m) - 1;
  in.touched = false;
}

// The next byte of the console input buffer, reading a record when it is
// used up, without the checks of a free-form record.
char take_answer_byte(Connection& c) {
  if (c.input.scan > c.input.last) read_record(c, false);
  return c.buffer[c.input.scan++];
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

AnswerLine read_answer_line(Connection& c, char* out, std::size_t max) {
  AnswerLine a{0, false};
  while (true) {
    const char ch = take_answer_byte(c);
    if (ch == '\n') break;
    if (ch == '\r') {
      // A lone CR ends the record too; the rest of its line is discarded.
      if (!reads_terminal(c))
        while (take_answer_byte(c) != '\n') {
        }
      break;
    }
    if (ch == ' ' && a.length == 0) continue;
    if (a.length < max) {
      out[a.length++] = ch;
    } else if (ch != ' ') {
      a.longer = true;
    }
  }
  // A terminal's record is its line; elsewhere the bytes after it stay for
  // the next read.
  if (reads_terminal(c)) c.input.scan = c.input.last + 1;
  return a;
}

}  // namespace rtsup::detail
