// The operating-system services the support layer uses, one entry each, in
// one process-wide table. The entries do nothing more than their call: the
// write loops below (retrying interrupted calls, continuing partial writes)
// work over whichever table is in force, and mapping errors to error numbers
// is the unit layer's business, so a fake table in the tests can exercise
// all of them.
//
// A failure is a negative error number from the names that <cerrno> gives on
// every host (ENOENT, EACCES, ENOSPC, EINTR, ...); a host maps its own
// failures onto them, a quota exceeded onto ENOSPC (the disk is full for this
// user). Each family of hosts implements the entries declared in
// platform_calls.h in a folder of its own, which the build picks.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace rtsup::detail {

// Descriptors the programs inherit.
inline constexpr int kStdin = 0;
inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;
inline constexpr int kStdprn = 4;  // the printer stream, when the process inherited it
inline constexpr int kInheritedHandles = 5;

// The longest path the layer hands to the system is one byte short of this,
// as on Linux, where the limit counts the terminating NUL. A host whose paths
// are shorter refuses a longer one itself, with its own error.
inline constexpr std::size_t kPathMax = 4096;
// The host's names of the null device, which start-up puts on a closed
// standard descriptor and the device name NUL opens, and of the first
// serial port, which COM1, AUX and LINE open.
extern const char* const kNullDevice;
extern const char* const kSerialPort;

enum class OpenMode : std::uint8_t {
  existing,          // open for reading and writing; never create
  create_exclusive,  // create for reading and writing; fail if it exists
  write_only,        // open for writing only; never create. A FIFO's open waits for a reader.
  read_only,         // open for reading only; never create. A FIFO's open waits for a writer.
};

enum class Seek : std::uint8_t { set, current, end };

// What a descriptor reaches, as far as the layer tells files apart: two
// descriptors with the same device and file number reach the same file.
enum class FileType : std::uint8_t { regular, fifo, other };
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t file;
  FileType type;
};

// What a wait for a descriptor waits for.
enum class Readiness : std::uint8_t { readable, writable };

// A trap of the program's own arithmetic, as the host caught it.
struct ArithmeticTrap {
  bool integer_division;  // an integer division by zero (or its overflow); else floating point
  bool has_x87_words;     // the x87's words saved with the trap follow
  std::uint16_t status_word;
  std::uint16_t control_word;
};

// What the layer does with the events the host delivers. An ending event is
// one that ends a program from outside (on POSIX SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, and a SIGFPE another process sent), given by the host's number
// for it. Both run in a signal handler's circumstances: only calls that are
// safe there.
using EndingHandler = void (*)(int event);
using TrapHandler = void (*)(const ArithmeticTrap& trap);

struct Platform {
  // Files and the inherited streams.
  long (*read)(int fd, void* buf, std::size_t n);
  long (*write)(int fd, const void* buf, std::size_t n);
  int (*open)(const char* path, OpenMode mode);
  std::int64_t (*seek)(int fd, std::int64_t offset, Seek whence);
  int (*truncate)(int fd, std::int64_t length);
  int (*close)(int fd);
  // 1 for a character device, 0 for anything else, -EBADF when not open.
  int (*query_device)(int fd);
  // 0 when the descriptor is open, -EBADF when it is not.
  int (*check_open)(int fd);
  // 1 when the path names a FIFO (a pipe, also through /dev/stdout and its
  // kind), 0 when it names anything else.
  int (*query_fifo)(const char* path);
  // What the descriptor reaches. 0 or a negative errno.
  int (*identify)(int fd, FileIdentity& identity);
  // An exclusive advisory lock on the whole file, held as long as this open
  // of it (the descriptor and its duplicates) stays open; it never waits.
  // 0 when it is taken, -EAGAIN when another open of the file holds one,
  // another negative errno when the file system cannot lock.
  int (*lock_file)(int fd);
  // Waits until a read or a write of the descriptor can go on: for a
  // descriptor that another process sharing it made non-blocking, whose
  // calls fail with -EAGAIN rather than wait. 0 or a negative errno; a
  // signal cuts the wait short with -EINTR.
  int (*wait_until_ready)(int fd, Readiness readiness);
  // Reads and writes of the descriptor fail with -EAGAIN from now on rather
  // than wait. Every user of that open file sees it: only for one the layer
  // opened itself. 0 or a negative errno. Safe in a handler.
  int (*stop_waiting)(int fd);

  // The terminal.
  // Whether the host's terminal shows the layer's code page 866 bytes as
  // their characters by itself, whatever the user's locale says (the
  // Windows console): the layer then writes it the bytes as they are.
  bool (*terminal_shows_cp866)();
  // Drops what a terminal has received but the program has not read: the
  // rest of a typed line and the lines typed ahead. 0 or a negative errno.
  int (*discard_input)(int fd);

  // Signals and traps.
  // A write to a pipe without a reader fails instead of ending the process.
  // Returns the host's event that would have ended it, which the layer ends
  // by when the console's reader has gone, or 0 when there is none to end
  // by: the host has no such event, or the program was started with it
  // ignored, and its parent then wants to hear of a broken pipe as of any
  // failed write.
  int (*ignore_broken_pipes)();
  // A write that would grow a file past the process's size limit fails
  // (EFBIG) instead of ending the process.
  void (*ignore_file_size_limit)();
  // Hands the arithmetic's own traps (an unmasked floating-point exception,
  // an integer division by zero) to `trap`, which does not return.
  void (*catch_traps)(TrapHandler trap);
  // Hands each ending event to `ending`, except those the program was
  // started with ignored (a background job, nohup), which stay ignored.
  // A blocking call that the event interrupts returns rather than restarts.
  void (*catch_endings)(EndingHandler ending);
  // Every ending event back to what the host does by default, so that the
  // next one ends the process at once. Safe in a handler.
  void (*restore_endings)();
  // Ends the process by `event` as the host's default action does, so that
  // the parent sees the death by it. Safe in a handler.
  void (*end_by_event)(int event) __attribute__((noreturn));

  // The process.
  // The program's arguments, argv[0] its name: those main was given, or on
  // a host that hands a program its command line whole, that line split
  // again where the C library's split loses characters.
  void (*program_arguments)(int& argc, char**& argv);
  const char* (*getenv)(const char* name);
  // The GNU spelling: clang takes noreturn on a function pointer only in this
  // form, and then only functions declared the same way.
  void (*exit)(int status) __attribute__((noreturn));
};

// The host's own table, and the table in force: the host's in the shipped
// programs; tests put another in force to inject faults.
extern const Platform host_platform;
extern Platform platform;

// The read and write loops, in platform.cpp. Each retries interrupted calls,
// and a call that would wait (the descriptor made non-blocking by another
// process sharing it) is made again once the descriptor is ready.

// One read of up to n bytes: the count read, 0 at the end of the data, or a
// negative errno.
long read_some(int fd, void* buf, std::size_t n);

// Writes all the bytes, continuing partial writes; `done` counts the bytes
// the system took. Returns false when it stopped taking them, with `error`
// the failing result: 0 (nothing taken) or a negative errno. With `give_up`
// set, an interrupted write or one that would wait ends the loop instead of
// being made again (-EINTR or -EAGAIN): an ending event waits for it.
bool write_counted(int fd, const char* p, std::size_t n, std::size_t& done, long& error,
                   const std::atomic<int>* give_up = nullptr);

// The same, for the writes whose failure cannot be reported (diagnostics,
// NO87, the usage text). Returns false when the system refused.
bool write_fully(int fd, const char* p, std::size_t n);

// The writes of a signal handler: never a wait. A write that would wait
// gives up with the bytes taken so far; false when not all were taken.
// Safe in a signal handler.
bool write_without_waiting(int fd, const char* p, std::size_t n);

// Makes a call again as long as the system says it was interrupted.
template <class Call>
auto retry_interrupted(Call call) {
  auto r = call();
  while (r == -EINTR) r = call();
  return r;
}

}  // namespace rtsup::detail
