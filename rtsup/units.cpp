// Units, connections, records, carriage control and closing.
#include "units.h"

#include <cerrno>
#include <cstdlib>
#include <new>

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
char* pool_buffers[kPoolSize];

// A disk file's block write and the bookkeeping after it, which a signal
// that ends the program must not interrupt: the system may have taken the
// bytes before the counts say so, and the signal's work would write them
// again. A signal that comes between the two is left to end_block_write,
// which does its work once the counts are right.
std::atomic<int> block_write_active;
std::atomic<int> deferred_event;  // the event left to the block write; 0 for none

void begin_block_write() {
  block_write_active.store(1);
}

void end_block_write() {
  block_write_active.store(0);
  if (const int event = deferred_event.load()) end_units_by_event(event);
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
  std::size_t n = static_cast<std::size_t>(c.fill.load(std::memory_order_relaxed));
  c.fill.store(0, std::memory_order_relaxed);
  if (!c.control_done) {
    char control[6];
    const std::size_t k = control_bytes(p[0], c.line_owed, control);
    c.control_done = true;
    c.line_owed = false;
    if (k) write_stream(c, Operation::write, c.write_fd, control, k);
    ++p;
    --n;
  }
  if (n) write_stream(c, Operation::write, c.write_fd, p, n);
}

// Writes a disk file's buffer. A failed write keeps the bytes the system did
// not take, so that the close can try them once more: records handed to the
// unit before the failure are not lost to it. The mark of the last whole
// record follows the bytes: into the file when they took it with them.
bool write_block_once(Connection& c, long& error) {
  begin_block_write();
  const std::size_t n = static_cast<std::size_t>(c.fill.load(std::memory_order_relaxed));
  std::size_t done = 0;
  // An ending event that comes meanwhile is left to this write, which then
  // stops waiting for the system.
  const bool ok = write_counted(c.write_fd, c.buffer, n, done, error, &deferred_event);
  const int end = c.record_end.load(std::memory_order_relaxed);
  if (end >= 0 && static_cast<std::size_t>(end) < done) {
    c.record_mark = c.file_position + end;
    c.record_end.store(-1, std::memory_order_relaxed);
  } else if (end >= 0) {
    c.record_end.store(end - static_cast<int>(done), std::memory_order_relaxed);
  }
  c.file_position += static_cast<std::int64_t>(done);
  if (!ok) std::memmove(c.buffer, c.buffer + done, n - done);
  c.fill.store(static_cast<int>(n - done), std::memory_order_relaxed);
  end_block_write();
  return ok;
}

void write_block(Connection& c, Operation operation) {
  long error = 0;
  if (!write_block_once(c, error)) {
    c.failed = true;
    report_unit_error(c, operation, write_error_number(error));
  }
}

// A failure reported here comes back through termination, which runs the
// closing again: each step clears what it has done before it can fail, so the
// closing resumes at the step that failed and never reports a step twice.
void close_connection(Connection& c) {
  if (c.closed) return;
  const bool holds_bytes = c.fill.load(std::memory_order_relaxed) > 0;
  if (c.kind == ConnectionKind::disk_file) {
    if (holds_bytes && c.failed) {
      // A failure of this file has been reported: what its buffer still holds
      // gets one more try, and a second failure is not reported again.
      long error = 0;
      write_block_once(c, error);
      c.fill.store(0, std::memory_order_relaxed);
    } else if (holds_bytes) {
      write_block(c, Operation::close);
    }
  } else if (!c.failed) {
    // Device records are written when they end, so bytes still here belong
    // to a record that a failure interrupted: they are dropped.
    c.fill.store(0, std::memory_order_relaxed);
    if (c.line_owed) {
      c.line_owed = false;
      write_stream(c, Operation::close, c.write_fd, "\r\n", 2);
    }
  }
  if (c.owned_fd >= 0) {
    const int fd = c.owned_fd;
    c.owned_fd = -1;
    const int r = platform.close(fd);
    // A disk file's last data may only fail to reach the disk at close.
    if (r == -EIO || r == -ENOSPC) {
      c.failed = true;
      report_unit_error(c, Operation::close, write_error_number(r));
    }
  }
  c.closed = true;
}

void init_connection(Connection& c, ConnectionKind kind, const char* name, std::size_t length,
                     char* buffer) {
  // The atomic counts make the record unassignable: it is made anew in place.
  c.~Connection();
  new (&c) Connection{};
  if (length > kNameMax) length = kNameMax;
  std::memcpy(c.name, name, length);
  c.name_length = length;
  c.read_fd = -1;
  c.write_fd = -1;
  c.owned_fd = -1;
  c.kind = kind;
  c.buffer = buffer;
  c.input.last = -1;
  c.record_length = kind == ConnectionKind::device ? kDeviceRecordLength : kFileRecordLength;
}

bool allocate_buffers() {
  for (char*& b : pool_buffers) {
    if (!b) b = static_cast<char*>(std::malloc(kFileRecordLength));
    if (!b) return false;
  }
  return true;
}

}  // namespace

int unit_slot(std::int32_t number) {
  for (int slot = 1; slot <= kUnitSlots; ++slot)
    if (units.used[slot] && units.numbers[slot] == number) return slot;
  return 0;
}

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
  block_write_active.store(0);
  deferred_event.store(0);
  for (bool& u : pool_used) u = false;
  units = UnitTable{};
  for (int slot = 0; slot <= kUnitSlots; ++slot) units.numbers[slot] = kReservedUnit;
  units.used[0] = true;
  if (!allocate_buffers()) report_io_error(IoError::out_of_memory, IoContext{});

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
  out->charset = in->charset = console_charset();
  units.console_input = in;
  units.console_output = out;
  units.connections[0] = out;

  add_exit_routine(close_all_units);
}

Connection& console_for(Direction d) {
  return d == Direction::output ? *units.console_output : *units.console_input;
}

void start_output_record(Connection& c) {
  if (c.kind == ConnectionKind::disk_file) return;
  c.fill.store(0, std::memory_order_relaxed);
  c.input.scan = 0;
  c.input.last = -1;
  c.control_done = false;
}

void settle_for_input(Connection& c) {
  if (c.kind == ConnectionKind::disk_file) {
    if (c.positioned_for_writing) {
      if (c.fill.load(std::memory_order_relaxed) > 0) write_block(c, Operation::read);
      // Reading ends the writing: what the file holds now stays.
      c.record_end.store(0, std::memory_order_relaxed);
      c.positioned_for_writing = false;
      c.input.last = -1;
    }
  } else if (&c == units.console_output) {
    // The shared console: typing starts on a new line, and the buffer that
    // held the last output record is emptied for reading. The owed flag is
    // cleared when the input record ends.
    if (c.line_owed) write_stream(c, Operation::read, kStdout, "\r\n", 2);
    c.fill.store(0, std::memory_order_relaxed);
    c.input.scan = 0;
    c.input.last = -1;
  }
}

void start_writing_at(Connection& c, std::int64_t point) {
  c.fill.store(0, std::memory_order_relaxed);
  c.record_end.store(0, std::memory_order_relaxed);
  c.input.last = -1;
  c.file_position = point;
  c.positioned_for_writing = true;
}

void flush_buffer(Connection& c) {
  if (c.kind == ConnectionKind::device) {
    write_device_piece(c);
  } else {
    write_block(c, Operation::write);
  }
}

void put_record_bytes_slow(Connection& c, const char* p, std::size_t n) {
  while (n > 0) {
    std::size_t room =
        static_cast<std::size_t>(c.record_length - c.fill.load(std::memory_order_relaxed));
    if (room == 0) {
      flush_buffer(c);
      room = static_cast<std::size_t>(c.record_length);
    }
    const std::size_t k = n < room ? n : room;
    put_record_bytes(c, p, k);
    p += k;
    n -= k;
  }
}

void put_record_blanks_slow(Connection& c, std::size_t n) {
  static constexpr char kBlanks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (n > 0) {
    const std::size_t k = n < sizeof kBlanks ? n : sizeof kBlanks;
    put_record_bytes(c, kBlanks, k);
    n -= k;
  }
}

void end_record_slow(Connection& c) {
  if (c.kind == ConnectionKind::disk_file) {
    put_record_bytes_slow(c, "\r\n", 2);
    c.record_end.store(c.fill.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return;
  }
  // A device record that received nothing is written as one blank: it shows
  // nothing, but it owes its line end like any other.
  if (c.fill.load(std::memory_order_relaxed) == 0 && !c.control_done) put_record_bytes(c, " ", 1);
  write_device_piece(c);
  c.control_done = false;
  c.line_owed = true;
}

bool console_owes_line_end() {
  return units.console_output->line_owed;
}

void write_console_line_end() {
  write_stream(*units.console_output, Operation::write, kStdout, "\r\n", 2);
}

void report_unit_error(const Connection& c, Operation operation, IoError e) {
  report_io_error(e, IoContext{operation, c.name, c.name_length});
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

bool is_console(const Connection& c) {
  return &c == units.console_output || &c == units.console_input;
}

void write_raw(Connection& c, Operation operation, int fd, const char* p, std::size_t n) {
  std::size_t done = 0;
  long error = 0;
  if (!write_counted(fd, p, n, done, error)) {
    c.failed = true;
    // The console's reader has gone (head, less, grep -m): the program ends
    // quietly by the host's event, as a program in a pipeline does, after
    // the closing has written every unit's records.
    if (error == -EPIPE && is_console(c) && process.broken_pipe_event)
      terminate_by_event(process.broken_pipe_event);
    report_unit_error(c, operation, write_error_number(error));
  }
}

}  // namespace

void write_stream(Connection& c, Operation operation, int fd, const char* p, std::size_t n) {
  if (c.charset == Charset::cp866) {
    write_raw(c, operation, fd, p, n);
    return;
  }
  // Device pieces are at most a record long, so each is one write here too.
  char translated[kDeviceRecordLength * kBytesPerChar];
  while (n > 0) {
    const std::size_t k = n < kDeviceRecordLength ? n : kDeviceRecordLength;
    write_raw(c, operation, fd, translated, from_cp866(c.charset, p, k, translated));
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

void end_units_by_event(int event) {
  // From here on nothing waits for a unit's file, neither the writes below
  // nor a block write that this event interrupted: a reader that has
  // stopped reading cannot keep the program alive. Only a descriptor the
  // layer opened is changed; its standard streams are shared with others.
  for (int slot = 1; slot <= kUnitSlots; ++slot) {
    if (!units.used[slot]) continue;
    std::atomic_signal_fence(std::memory_order_acquire);
    const Connection& c = *units.connections[slot];
    if (c.kind == ConnectionKind::disk_file && !c.closed && !c.through_standard_stream)
      platform.stop_waiting(c.write_fd);
  }
  if (block_write_active.load()) {
    deferred_event.store(event);
    return;
  }
  for (int slot = 1; slot <= kUnitSlots; ++slot) {
    if (!units.used[slot]) continue;
    std::atomic_signal_fence(std::memory_order_acquire);
    const Connection& c = *units.connections[slot];
    // Device records are written when they end: what a device's buffer holds
    // belongs to a record the signal cut, and is dropped as after a failure.
    if (c.kind != ConnectionKind::disk_file || c.closed) continue;
    const int end = c.record_end.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_acquire);  // the bytes before the mark
    if (end > 0) {
      write_without_waiting(c.write_fd, c.buffer, static_cast<std::size_t>(end));
    } else if (end < 0 && !c.through_standard_stream) {
      // The record the signal cut began in a block the file already has.
      // A pipe cannot be cut back: it keeps the block as it went, and so
      // does a standard stream, whose own bytes may follow the block.
      platform.truncate(c.write_fd, c.record_mark);
    }
  }
  platform.end_by_event(event);
}

}  // namespace rtsup::detail
