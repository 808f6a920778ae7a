// Units, connections, records, carriage control and closing.
#include "units.h"

#include <cerrno>

#include "connect.h"
#include "console_charset.h"
#include "diagnostics.h"
#include "platform.h"
#include "process.h"
#include "termination.h"

namespace rtsup::detail {

UnitTable units;

namespace {

constexpr std::int32_t kReservedUnit = -32768;  // a free slot
constexpr int kPoolSize = kUnitSlots + 2;       // every slot plus two console sides

Connection pool[kPoolSize];
bool pool_used[kPoolSize];
char pool_buffers[kPoolSize][kFileRecordLength];

// Set while a disk file's buffer is being written and its count of bytes
// taken settled. A signal that ends the program meanwhile leaves the buffers
// to that write: the system may have taken the bytes without the count yet
// saying so.
volatile int buffer_write_active;
volatile int deferred_signal;  // the signal left to that write; 0 for none

[[noreturn]] void finish_deferred_signal(int signal) {
  write_buffers_on_signal(signal);
  platform.end_by_event(signal);
}

Connection& console_for(Direction d) {
  return d == Direction::output ? *units.console_output : *units.console_input;
}

// The connection a statement uses, connecting an unknown unit number first.
Connection& choose_connection(Unit u, Direction d) {
  if (u.is_console) return console_for(d);
  while (true) {
    for (int slot = 1; slot <= kUnitSlots; ++slot) {
      if (units.used[slot] && units.numbers[slot] == u.number) {
        Connection& c = *units.connections[slot];
        return c.console_alias ? console_for(d) : c;
      }
    }
    // Units 5 and 6 are the console's input and output sides; a statement of
    // the other direction on them also reaches the console.
    if (u.number == kConsoleUnit || u.number == kInputUnit || u.number == kOutputUnit)
      return console_for(d);
    connect_unit(u.number, d);
  }
}

// The bytes a record's first character c selects, written before the rest.
std::size_t control_bytes(char c, bool line_owed, char* out) {
  switch (c) {
    case '0':
      if (line_owed) {
        std::memcpy(out, "\r\n\r\n", 4);
        return 4;
      }
      std::memcpy(out, "\r\n", 2);
      return 2;
    case '1':
      std::memcpy(out, "\r\n\f\b \r", 6);
      return 6;
    case '+':
      out[0] = '\r';
      return 1;
    default:  // a blank, and every other byte
      if (!line_owed) return 0;
      std::memcpy(out, "\r\n", 2);
      return 2;
  }
}

// Writes the buffered piece of a device record, after its carriage control
// when this is the record's first piece. The buffer is emptied first, so a
// failed write drops the record built so far.
void write_device_piece(Connection& c) {
  const char* p = c.buffer;
  std::size_t n = static_cast<std::size_t>(c.fill);
  c.fill = 0;
  c.pending_data = false;
  if (!c.control_done) {
    char control[6];
    const std::size_t k = control_bytes(p[0], c.line_owed, control);
    c.control_done = true;
    c.line_owed = false;
    if (k) write_all(c, c.write_fd, control, k);
    ++p;
    --n;
  }
  if (n) write_all(c, c.write_fd, p, n);
}

// Writes a disk file's buffer. A failed write keeps the bytes the system did
// not take, so that the close can try them once more: records handed to the
// unit before the failure are not lost to it. A signal that arrived during
// the write is finished here, once the buffer says what is still to write.
bool write_buffer(Connection& c, long& error) {
  buffer_write_active = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::size_t n = static_cast<std::size_t>(c.fill);
  std::size_t done = 0;
  const bool ok = write_counted(c.write_fd, c.buffer, n, done, error);
  c.file_position += static_cast<std::int64_t>(done);
  if (!ok) std::memmove(c.buffer, c.buffer + done, n - done);
  c.fill = static_cast<int>(n - done);
  c.pending_data = c.fill > 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  buffer_write_active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (const int signal = deferred_signal) finish_deferred_signal(signal);
  return ok;
}

void write_file_buffer(Connection& c) {
  long error = 0;
  if (!write_buffer(c, error)) {
    c.failed = true;
    report_unit_error(c, write_error_number(error));
  }
}

// A failure reported here comes back through termination, which runs the
// closing again: each step clears what it has done before it can fail, so the
// closing resumes at the step that failed and never reports a step twice.
void close_connection(Connection& c) {
  if (c.closed) return;
  c.activity = StatementKind::close;
  if (c.kind == ConnectionKind::disk_file) {
    if (c.pending_data && c.failed) {
      // A failure of this file has been reported: what its buffer still holds
      // gets one more try, and a second failure is not reported again.
      long error = 0;
      write_buffer(c, error);
      c.fill = 0;
      c.pending_data = false;
    } else if (c.pending_data) {
      write_file_buffer(c);
    }
  } else if (!c.failed) {
    // Device records are written when they end, so bytes still here belong
    // to a record that a failure interrupted: they are dropped.
    c.fill = 0;
    c.pending_data = false;
    if (c.line_owed) {
      c.line_owed = false;
      write_all(c, c.write_fd, "\r\n", 2);
    }
  }
  if (c.owns_handle) {
    c.owns_handle = false;
    const int r = platform.close(c.write_fd);
    // A disk file's last data may only fail to reach the disk at close.
    if (r == -EIO || r == -ENOSPC) {
      c.failed = true;
      report_unit_error(c, write_error_number(r));
    }
  }
  c.closed = true;
}

void init_connection(Connection& c, ConnectionKind kind, const char* name, std::size_t length,
                     char* buffer) {
  c = Connection{};
  if (length > kNameMax) length = kNameMax;
  std::memcpy(c.name, name, length);
  c.name_length = length;
  c.read_fd = -1;
  c.write_fd = -1;
  c.kind = kind;
  c.buffer = buffer;
  c.input.last = -1;
  c.record_length = kind == ConnectionKind::device ? kDeviceRecordLength : kFileRecordLength;
}

}  // namespace

Connection* new_connection(ConnectionKind kind, const char* name, std::size_t length) {
  for (int i = 0; i < kPoolSize; ++i) {
    if (!pool_used[i]) {
      pool_used[i] = true;
      init_connection(pool[i], kind, name, length, pool_buffers[i]);
      return &pool[i];
    }
  }
  return nullptr;
}

int free_unit_slot() {
  for (int slot = 1; slot <= kUnitSlots; ++slot)
    if (!units.used[slot]) return slot;
  return 0;
}

bool enter_unit(std::int32_t number, Connection* c) {
  const int slot = free_unit_slot();
  if (slot == 0) return false;
  units.numbers[slot] = number;
  units.connections[slot] = c;
  // A signal handler finds the unit complete once its slot is in use.
  std::atomic_signal_fence(std::memory_order_release);
  units.used[slot] = true;
  return true;
}

void start_units() {
  buffer_write_active = 0;
  deferred_signal = 0;
  for (bool& u : pool_used) u = false;
  units = UnitTable{};
  for (int slot = 0; slot <= kUnitSlots; ++slot) units.numbers[slot] = kReservedUnit;
  units.used[0] = true;

  // Keyboard and screen together share one connection and one buffer;
  // otherwise input and output each have their own.
  units.console_shared = process.is_device[kStdin] && process.is_device[kStdout];
  Connection* out = new_connection(ConnectionKind::device, kConsoleName, kConsoleNameLength);
  out->read_fd = kStdin;
  out->write_fd = kStdout;
  Connection* in = out;
  if (!units.console_shared) {
    in = new_connection(ConnectionKind::device, kConsoleName, kConsoleNameLength);
    in->read_fd = kStdin;
    in->write_fd = kStdout;
  }
  // Decided once: every console write of the run takes the same form.
  out->writes_utf8 = in->writes_utf8 = console_writes_utf8();
  units.console_input = in;
  units.console_output = out;
  units.connections[0] = out;

  add_exit_routine(close_all_units);
  start_connections();
}

Connection& begin_output(Unit u) {
  Connection& c = choose_connection(u, Direction::output);
  c.activity = StatementKind::output;
  if (c.kind == ConnectionKind::disk_file) {
    if (!c.positioned_for_writing) prepare_for_writing(c);
  } else {
    // A device record always starts in an empty buffer; on the shared console
    // that ends whatever input it held.
    c.fill = 0;
    c.input.scan = 0;
    c.input.last = -1;
    c.control_done = false;
  }
  return c;
}

void flush_record_buffer(Connection& c) {
  if (c.kind == ConnectionKind::device) {
    write_device_piece(c);
  } else {
    write_file_buffer(c);
  }
}

void put_bytes_slow(Connection& c, const char* p, std::size_t n) {
  while (n > 0) {
    std::size_t room = static_cast<std::size_t>(c.record_length - c.fill);
    if (room == 0) {
      flush_record_buffer(c);
      room = static_cast<std::size_t>(c.record_length);
    }
    const std::size_t k = n < room ? n : room;
    std::memcpy(c.buffer + c.fill, p, k);
    std::atomic_signal_fence(std::memory_order_release);
    c.fill += static_cast<int>(k);
    c.pending_data = true;
    p += k;
    n -= k;
  }
}

void put_blanks_slow(Connection& c, std::size_t n) {
  static constexpr char kBlanks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (n > 0) {
    const std::size_t k = n < sizeof kBlanks ? n : sizeof kBlanks;
    put_bytes(c, kBlanks, k);
    n -= k;
  }
}

void end_record_slow(Connection& c) {
  if (c.kind == ConnectionKind::disk_file) {
    put_bytes(c, "\r\n", 2);
    return;
  }
  // A device record that received nothing is written as one blank: it shows
  // nothing, but it owes its line end like any other.
  if (c.fill == 0 && !c.control_done) put_bytes(c, " ", 1);
  write_device_piece(c);
  c.control_done = false;
  c.line_owed = true;
}

Connection& begin_input(Unit u) {
  Connection& c = choose_connection(u, Direction::input);
  c.activity = StatementKind::input;
  if (c.kind == ConnectionKind::disk_file) {
    if (c.positioned_for_writing) {
      if (c.pending_data) write_file_buffer(c);
      c.positioned_for_writing = false;
      c.input.last = -1;
    }
  } else if (&c == units.console_output) {
    // The shared console: typing starts on a new line, and the buffer that
    // held the last output record is emptied for reading. The owed flag is
    // cleared when the input record ends.
    if (c.line_owed) write_all(c, kStdout, "\r\n", 2);
    c.fill = 0;
    c.input.scan = 0;
    c.input.last = -1;
  }
  return c;
}

bool console_owes_line_end() {
  return units.console_output->line_owed;
}

void write_console_line_end() {
  write_all(*units.console_output, kStdout, "\r\n", 2);
}

void report_unit_error(const Connection& c, IoError e) {
  report_io_error(e, StatementContext{c.activity, c.name, c.name_length});
}

IoError write_error_number(long err) {
  switch (err) {
    case 0:
    case -ENOSPC:
      return IoError::disk_full;
    case -EACCES:
    case -EPERM:
      return IoError::write_access_denied;
    default:
      return IoError::write_failed;
  }
}

namespace {

void write_raw(Connection& c, int fd, const char* p, std::size_t n) {
  std::size_t done = 0;
  long error = 0;
  if (!write_counted(fd, p, n, done, error)) {
    c.failed = true;
    report_unit_error(c, write_error_number(error));
  }
}

}  // namespace

void write_all(Connection& c, int fd, const char* p, std::size_t n) {
  if (!c.writes_utf8) {
    write_raw(c, fd, p, n);
    return;
  }
  // Device pieces are at most a record long, so each is one write here too.
  char utf8[kDeviceRecordLength * kUtf8PerByte];
  while (n > 0) {
    const std::size_t k = n < kDeviceRecordLength ? n : kDeviceRecordLength;
    write_raw(c, fd, utf8, cp866_to_utf8(p, k, utf8));
    p += k;
    n -= k;
  }
}

void close_all_units() {
  for (int slot = 1; slot <= kUnitSlots; ++slot) {
    if (!units.used[slot]) continue;
    // The slot is freed only once its connection is closed: a failure while
    // closing brings the closing back to this slot.
    Connection& c = *units.connections[slot];
    close_connection(c.console_alias ? *units.console_output : c);
    units.used[slot] = false;
    units.numbers[slot] = kReservedUnit;
  }
  close_connection(*units.console_output);
}

bool write_buffers_on_signal(int signal) {
  if (buffer_write_active) {
    deferred_signal = signal;
    return false;
  }
  std::atomic_signal_fence(std::memory_order_acquire);
  for (int slot = 1; slot <= kUnitSlots; ++slot) {
    if (!units.used[slot]) continue;
    const Connection& c = *units.connections[slot];
    // Device records are written when they end: what a device's buffer holds
    // belongs to a record the signal cut, and is dropped as after a failure.
    if (c.kind != ConnectionKind::disk_file || c.closed || c.fill <= 0) continue;
    write_fully(c.write_fd, c.buffer, static_cast<std::size_t>(c.fill));
  }
  return true;
}

}  // namespace rtsup::detail
