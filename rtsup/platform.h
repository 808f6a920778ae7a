// The operating-system calls the support layer makes, one raw call per entry.
// Every entry returns a negative errno on failure. The entries do nothing
// more: the write loops below (retrying interrupted calls, continuing partial
// writes) work over whichever table is in force, and mapping errors to error
// numbers is the unit layer's business, so a fake table in the tests can
// exercise all of them.
#pragma once

#include <signal.h>
#ifdef _WIN32
typedef struct win32_siginfo siginfo_t;
#endif

#include <climits>
#include <cstddef>
#include <cstdint>

namespace rtsup::detail {

// Descriptors the programs inherit.
inline constexpr int kStdin = 0;
inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;
inline constexpr int kStdprn = 4;  // the printer stream, when the process inherited it
inline constexpr int kInheritedHandles = 5;

// The longest path the system takes is one byte short of this: the limit
// counts the terminating NUL.
#ifdef _WIN32
inline constexpr std::size_t kPathMax = 4096;
inline constexpr char kNullDevice[] = "NUL";
inline constexpr char kSerialPortName[] = "COM1";
#ifndef EDQUOT
#define EDQUOT 10069
#endif
#else
inline constexpr std::size_t kPathMax = PATH_MAX;
inline constexpr char kNullDevice[] = "/dev/null";
inline constexpr char kSerialPortName[] = "/dev/ttyS0";
#endif

enum class OpenMode : std::uint8_t {
  existing,          // open for reading and writing; never create
  create_exclusive,  // create for reading and writing; fail if it exists
  write_only,        // open for writing only; never create. A FIFO's open waits for a reader.
  read_only,         // open for reading only; never create. A FIFO's open waits for a writer.
};

enum class SignalAction : std::uint8_t {
  handle,          // the handler runs with the signal's information, not blocked in its own
                   // handler, and an interrupted system call returns instead of restarting
  default_action,  // what the system does with the signal by default
  ignore,
};
using SignalHandler = void (*)(int signal, siginfo_t* info, void* context);

enum class Seek : std::uint8_t { set, current, end };

struct Platform {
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
  // Sets what `signal` does; `handler` only for SignalAction::handle. Returns
  // 1 when the signal was ignored until now, else 0.
  int (*set_signal)(int signal, SignalAction action, SignalHandler handler);
  // Sends `signal` to the process itself.
  int (*raise_signal)(int signal);
  const char* (*getenv)(const char* name);
  // The character set of the user's locale (LC_ALL, LC_CTYPE, LANG) as the C
  // library names it: "UTF-8", "ANSI_X3.4-1968", ...
  const char* (*locale_codeset)();
  // Drops what a terminal has received but the program has not read: the
  // rest of a typed line and the lines typed ahead. 0 or a negative errno.
  int (*discard_input)(int fd);
  // The GNU spelling: clang takes noreturn on a function pointer only in this
  // form, and then only functions declared the same way.
  void (*exit)(int status) __attribute__((noreturn));
};

// The table in force: `posix_platform` (platform_posix.h) in the shipped
// programs; tests swap entries to inject faults.
extern Platform platform;

// The write loops, in platform.cpp.

// Writes all the bytes, continuing partial writes and retrying interrupted
// ones; `done` counts the bytes the system took. Returns false when it
// stopped taking them, with `error` the failing result: 0 (nothing taken) or
// a negative errno.
bool write_counted(int fd, const char* p, std::size_t n, std::size_t& done, long& error);

// The same, for the writes whose failure cannot be reported (diagnostics,
// NO87, a signal's last writes). Returns false when the system refused.
// Safe in a signal handler.
bool write_fully(int fd, const char* p, std::size_t n);

// Ends the process by `signal` with the signal's default action, so that the
// parent sees the death by that signal. Safe in a signal handler. Should the
// signal not end the process, it ends with status 128 + `signal`, the status
// a shell shows for the death.
[[noreturn]] void end_by_signal(int signal);

}  // namespace rtsup::detail
