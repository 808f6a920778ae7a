// Units, connections and records: the layer below the statement formatters.
// It holds the console's connections, the unit table and the record buffers,
// and turns records into the bytes that reach a device or a disk file.
// Choosing the connection for a statement and connecting a unit are
// connect.h's; this layer calls nothing above it.
//
// A device connection (the console and device names) consumes the first
// character of every record as carriage control and writes a record's line
// end only when the next record, a console read or the program end needs it.
// A disk-file connection keeps every byte of a record and ends it with CR LF,
// writing whole 1024-byte blocks while the program runs and the rest at close.
//
// Writing into a record has three tiers: the record (put_record_bytes,
// put_record_blanks, end_record: what the statements call), the buffer
// (reserve_buffer and commit_buffer, through which every byte goes in, and
// flush_buffer when it is full), and the stream (write_stream, and the block
// and device-piece writes behind flush_buffer).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console_charset.h"
#include "diagnostics.h"
#include "platform.h"

namespace rtsup::detail {

inline constexpr int kDeviceRecordLength = 132;
inline constexpr int kFileRecordLength = 1024;
inline constexpr int kUnitSlots = 20;  // connected units besides the console
// The whole name a unit is connected under: the longest path the system
// takes.
inline constexpr std::size_t kNameMax = kPathMax - 1;
// The console's name, and the unit numbers that reach the console besides
// the console unit itself.
inline constexpr char kConsoleName[] = "CON";
inline constexpr std::size_t kConsoleNameLength = sizeof kConsoleName - 1;
inline constexpr std::int32_t kConsoleUnit = 0;
inline constexpr std::int32_t kInputUnit = 5;
inline constexpr std::int32_t kOutputUnit = 6;
inline constexpr std::int32_t kLowestUnit = -32767;
inline constexpr std::int32_t kHighestUnit = 32767;

enum class ConnectionKind : std::uint8_t { device, disk_file };
enum class Direction : std::uint8_t { input, output };

// The input side of a connection: the record being scanned, and what the last
// read left for the next one.
struct InputRecord {
  int scan;  // index of the next byte to take
  int last;  // index of the last valid byte, -1 when the record is empty
  // Whether a byte of the record in the buffer has been taken.
  bool touched;
  // A pipe or a file delivers its bytes in pieces that need not end at a line
  // end: set when the last read ended inside a line, which then goes on in the
  // next read; only the end of the data ends it.
  bool line_unfinished;
  // The Ctrl-Z and NUL bytes cut from the end of a read that could not be
  // sought back over (a pipe or a terminal), which the next read meets first.
  std::uint8_t kept_count;
  char kept[kDeviceRecordLength];
};

// A signal handler reads the counts of the record buffers while the program
// runs (write_units_on_event): plain loads and stores, never torn.
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

struct Connection {
  char name[kNameMax];  // as finally used; the console's connections are "CON"
  std::size_t name_length;
  int read_fd;   // the stream read from: standard input for the console's connections
  int write_fd;  // the stream written to: standard output for the console's connections
  int owned_fd;  // the descriptor the layer opened for it and closes; -1 for an inherited one
  ConnectionKind kind;
  bool control_done;            // device: this record's carriage control has been written
  bool line_owed;               // device: a record's line end is still to be written
  bool positioned_for_writing;  // disk file: emptied where writing goes on, so records may follow
  bool console_alias;           // connected to CON or USER: statements go to the console
  bool end_of_file;             // the input side met the end of its data
  bool failed;                  // a write failure was reported: closing writes nothing more
  bool closed;                  // closing has begun; it is never done twice
  Charset charset;              // the console's: the set its writes are translated to
  // Disk file: the program's own standard output or error, written through
  // that descriptor so that its bytes and the stream's keep their order; it
  // is never emptied or cut back.
  bool through_standard_stream;
  char* buffer;
  int record_length;
  // Output: bytes of the current record (device) or block (disk file) held.
  std::atomic<int> fill;
  // Disk file: where in the buffer the last whole record ends, or -1 when it
  // ended in a block already written, at `record_mark` in the file. After a
  // signal the file ends there.
  std::atomic<int> record_end;
  std::int64_t record_mark;
  std::int64_t file_position;  // bytes consumed from or written to the stream
  InputRecord input;
};

// Reports `e` for the connection, as a failure of `operation`.
[[noreturn]] void report_unit_error(const Connection& c, Operation operation, IoError e);

// Console and unit table.
struct UnitTable {
  Connection* console_input;  // the same record as console_output when shared
  Connection* console_output;
  bool console_shared;
  std::int32_t numbers[kUnitSlots + 1];  // slot 0 is the console's
  Connection* connections[kUnitSlots + 1];
  bool used[kUnitSlots + 1];
};
extern UnitTable units;

// Start-up of the layer: console connections, empty slots, closing
// registered. The buffers are allocated once, each on its own, so that a
// write past one is a write past an allocation (which the address sanitizer
// finds) rather than into the next unit's bytes; without them the program
// ends with F6700.
void start_units();

// The slot of a connected unit number, 0 when it is not connected.
int unit_slot(std::int32_t number);
// Makes a connection record in a free pool entry; the caller fills it in.
Connection* new_connection(ConnectionKind kind, const char* name, std::size_t length);
// The lowest free slot of the unit table, 0 when none is free.
int free_unit_slot();
// Enters a connection into the lowest free slot; false when none is free.
bool enter_unit(std::int32_t number, Connection* c);

// The console's connection for a statement of direction `d`.
Connection& console_for(Direction d);

// The start of an output statement's record: a device record always starts
// in an empty buffer; on the shared console that ends whatever input it held.
void start_output_record(Connection& c);
// The start of an input statement: output still pending on the connection
// is settled. A device pays its owed line end, so typing starts on a new
// line; a disk file being written has its buffer written and stops being
// positioned for writing.
void settle_for_input(Connection& c);
// A disk file emptied at `point` (the file's data consumed so far), where
// its records now go.
void start_writing_at(Connection& c, std::int64_t point);

// --- The buffer ---

// Room in the buffer: whether it has room for the bytes asked for, and where
// they go (buffer + at).
struct Reservation {
  bool ok;
  int at;
};

// Room for up to `n` bytes after those the buffer holds. The bytes written
// there become part of the buffer only with commit_buffer, so a signal
// handler that writes the buffer meanwhile sees only whole bytes.
inline Reservation reserve_buffer(const Connection& c, std::size_t n) {
  const int fill = c.fill.load(std::memory_order_relaxed);
  // Never negative, so the widening costs no instruction.
  const auto room = static_cast<unsigned>(c.record_length - fill);
  return {n <= room, fill};
}

// Makes the first `n` bytes written at the reserved place part of the
// buffer. The fence keeps the compiler from moving their stores past the
// count's; it costs no instruction.
inline void commit_buffer(Connection& c, const Reservation& r, std::size_t n) {
  std::atomic_signal_fence(std::memory_order_release);
  c.fill.store(r.at + static_cast<int>(n), std::memory_order_relaxed);
}

// A full buffer written as one piece of the record: a device's with its
// carriage control when it is the record's first, a disk file's as a block.
void flush_buffer(Connection& c);

// Copies n bytes, n at most kShortCopy, without a call: two loads and two
// stores that overlap as far as n needs.
inline constexpr std::size_t kShortCopy = 16;
inline void copy_short(char* dst, const char* src, std::size_t n) {
  if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n > 0) {
    const char a = src[0], b = src[n / 2], z = src[n - 1];
    dst[0] = a;
    dst[n / 2] = b;
    dst[n - 1] = z;
  }
}

inline void copy_bytes(char* dst, const char* src, std::size_t n) {
  if (n <= kShortCopy) {
    copy_short(dst, src, n);
  } else {
    std::memcpy(dst, src, n);
  }
}

// --- The record ---

// The rest of each when the buffer is full, or the record a device's: kept
// out of the callers, so that their common path stays a few instructions.
[[gnu::noinline]] void put_record_bytes_slow(Connection& c, const char* p, std::size_t n);
[[gnu::noinline]] void put_record_blanks_slow(Connection& c, std::size_t n);
[[gnu::noinline]] void end_record_slow(Connection& c);

// Bytes and blanks into the current record. Neither fails for length: a full
// buffer is flushed and filling goes on.
inline void put_record_bytes(Connection& c, const char* p, std::size_t n) {
  if (const Reservation r = reserve_buffer(c, n); r.ok) {
    std::memcpy(c.buffer + r.at, p, n);
    commit_buffer(c, r, n);
  } else {
    put_record_bytes_slow(c, p, n);
  }
}

inline void put_record_blanks(Connection& c, std::size_t n) {
  if (const Reservation r = reserve_buffer(c, n); r.ok) {
    std::memset(c.buffer + r.at, ' ', n);
    commit_buffer(c, r, n);
  } else {
    put_record_blanks_slow(c, n);
  }
}

// Ends the current record: CR LF after a disk file's record, which marks
// where a signal leaves the file; carriage control and the owed line end for
// a device's.
inline void end_record(Connection& c) {
  if (c.kind == ConnectionKind::disk_file) {
    if (const Reservation r = reserve_buffer(c, 2); r.ok) {
      std::memcpy(c.buffer + r.at, "\r\n", 2);
      commit_buffer(c, r, 2);
      c.record_end.store(r.at + 2, std::memory_order_relaxed);
      return;
    }
  }
  end_record_slow(c);
}

// --- The stream ---

// One raw write of all the bytes, continuing partial writes and retrying
// interrupted ones; a failure is F6421, F6422 or F6423 for `c`, as a failure
// of `operation`. The console of a terminal in another set writes each
// piece translated, still in one write.
void write_stream(Connection& c, Operation operation, int fd, const char* p, std::size_t n);
IoError write_error_number(long err);

// For the file-name prompt: whether the console's output side owes a line
// end, and CR LF written to standard output without clearing the flag.
bool console_owes_line_end();
void write_console_line_end();

// The exit routine: closes every unit, then the console's output side.
void close_all_units();

// For an event that ends the program (signals.cpp's handler), with calls
// that are safe in a signal handler: every disk-file unit ends at the end of
// its last whole record (its buffered bytes up to there written, or the file
// cut back to it), and then the program ends by `event`. Nothing waits: a
// FIFO or a device that cannot take the bytes at once keeps what it took. A
// unit's block being written at that moment may already be the system's
// without the count saying so: the call then returns, and that write gives
// up waiting and does the same once its bookkeeping is done, so that no byte
// is written twice.
void end_units_by_event(int event);

}  // namespace rtsup::detail
