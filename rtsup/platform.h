// The operating-system calls the support layer makes, one raw call per entry.
// Every entry returns a negative errno on failure. The entries do nothing
// more: the write loops below (retrying interrupted calls, continuing partial
// writes) work over whichever table is in force, and mapping errors to error
// numbers is the unit layer's business, so a fake table in the tests can
// exercise all of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtsup::detail {

// Descriptors the programs inherit.
inline constexpr int kStdin = 0;
inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;
inline constexpr int kStdprn = 4;  // the printer stream, when the process inherited it
inline constexpr int kInheritedHandles = 5;

enum class OpenMode : std::uint8_t {
  existing,          // open for reading and writing; never create
  create_exclusive,  // create for reading and writing; fail if it exists
};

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
// NO87). Returns false when the system refused.
bool write_fully(int fd, const char* p, std::size_t n);

}  // namespace rtsup::detail
