// Units, connections and records: the layer below the statement formatters.
//
// A device connection (the console and device names) consumes the first
// character of every record as carriage control and writes a record's line
// end only when the next record, a console read or the program end needs it.
// A disk-file connection keeps every byte of a record and ends it with CR LF,
// writing whole 1024-byte blocks while the program runs and the rest at close.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console_charset.h"
#include "diagnostics.h"
#include "platform.h"
#include "rtsup/rtsup.h"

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

struct Connection {
  char name[kNameMax];  // as finally used; the console's connections are "CON"
  std::size_t name_length;
  int read_fd;   // the stream read from
  int write_fd;  // the stream written to (the shared console reads 0 and writes 1)
  ConnectionKind kind;
  bool pending_data;            // the buffer holds output bytes not yet written
  bool control_done;            // device: this record's carriage control has been written
  bool line_owed;               // device: a record's line end is still to be written
  bool positioned_for_writing;  // disk file: emptied where writing goes on, so records may follow
  bool console_alias;           // connected to CON or USER: statements go to the console
  bool end_of_file;             // the input side met the end of its data
  bool owns_handle;             // opened by the layer, so closed by it
  bool failed;                  // a write failure was reported: closing writes nothing more
  bool closed;                  // closing has begun; it is never done twice
  Charset charset;              // the console's: the set its writes are translated to
  char* buffer;
  int fill;  // output: bytes of the current record (device) or block (disk file) held
  int record_length;
  std::int64_t file_position;  // bytes consumed from or written to the stream
  // What the connection is being used for, set by each operation before it
  // may fail: the context of the connection's diagnostics.
  StatementKind activity;
  InputRecord input;
};

// Reports `e` for the connection, in the context of what it is being used for.
[[noreturn]] void report_unit_error(const Connection& c, IoError e);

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

// Start-up of the layer: console connections, empty slots, closing registered.
void start_units();

// Makes a connection record in a free pool entry; the caller fills it in.
Connection* new_connection(ConnectionKind kind, const char* name, std::size_t length);
// The lowest free slot of the unit table, 0 when none is free.
int free_unit_slot();
// Enters a connection into the lowest free slot; false when none is free.
bool enter_unit(std::int32_t number, Connection* c);

// Output statements: the connection for the unit, with its new record open.
Connection& begin_output(Unit u);
void flush_record_buffer(Connection& c);  // a full buffer is written as one piece
void put_bytes_slow(Connection& c, const char* p, std::size_t n);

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

// The bytes go into the buffer before the fill count that makes them part
// of it: a signal handler that writes the buffer sees only whole bytes. The
// fence costs no instruction.
inline void put_bytes(Connection& c, const char* p, std::size_t n) {
  const std::size_t room = static_cast<std::size_t>(c.record_length - c.fill);
  if (n <= room) {
    std::memcpy(c.buffer + c.fill, p, n);
    std::atomic_signal_fence(std::memory_order_release);
    c.fill += static_cast<int>(n);
    c.pending_data = true;
  } else {
    put_bytes_slow(c, p, n);
  }
}
void put_blanks_slow(Connection& c, std::size_t n);

inline void put_blanks(Connection& c, std::size_t n) {
  if (n <= static_cast<std::size_t>(c.record_length - c.fill)) {
    std::memset(c.buffer + c.fill, ' ', n);
    std::atomic_signal_fence(std::memory_order_release);
    c.fill += static_cast<int>(n);
    c.pending_data = true;
  } else {
    put_blanks_slow(c, n);
  }
}
void end_record_slow(Connection& c);

// Ends the current record: CR LF after a disk file's record, carriage
// control and the owed line end for a device's.
inline void end_record(Connection& c) {
  if (c.kind == ConnectionKind::disk_file && c.fill + 2 <= c.record_length) {
    std::memcpy(c.buffer + c.fill, "\r\n", 2);
    std::atomic_signal_fence(std::memory_order_release);
    c.fill += 2;
    c.pending_data = true;
    return;
  }
  end_record_slow(c);
}

// Input statements: the connection for the unit, with pending output settled.
Connection& begin_input(Unit u);

// For the file-name prompt: whether the console's output side owes a line
// end, and CR LF written to standard output without clearing the flag.
bool console_owes_line_end();
void write_console_line_end();

// One raw write of all the bytes, continuing partial writes and retrying
// interrupted ones; failures raise F6421, F6422 or F6423 for `c`. The console
// of a terminal in another set writes each piece translated, still in one
// write.
void write_all(Connection& c, int fd, const char* p, std::size_t n);
IoError write_error_number(long err);

// The exit routine: closes every unit, then the console's output side.
void close_all_units();

// For a signal that ends the program: writes the bytes buffered for each
// disk-file unit, with calls that are safe in a signal handler, so that the
// records handed to a unit before the signal are in its file (a record the
// signal cut stays without its line end). Returns false when a unit's
// buffer is being written at this moment: that write then finishes the work
// when it returns and ends the program by `signal`, so that no byte is
// written twice.
bool write_buffers_on_signal(int signal);

}  // namespace rtsup::detail
