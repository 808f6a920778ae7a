// A platform table in memory for the tests: scripted reads, every write kept
// as its own chunk per descriptor, files in memory, and a fault plan.
#pragma once

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform.h"

namespace rtsup::test {

enum class Call { read, write, open, seek, truncate, close, identify, lock, wait };

// The write calls on one descriptor, one entry each.
using Writes = std::vector<std::string>;

// Events the in-memory platform delivers that a Windows build's C library
// does not name, numbered as on Linux: the fake takes any number.
inline constexpr int kHangUpEvent = 1;       // SIGHUP
inline constexpr int kBrokenPipeEvent = 13;  // SIGPIPE

// The descriptor the fake's first open returns: 0 to 4 are the inherited ones.
inline constexpr int kFirstOpenFd = 5;

// How the console's standard input and output stand: a terminal or not.
struct ConsoleKind {
  bool in_terminal, out_terminal;
  const char* name;
};
inline constexpr ConsoleKind kConsoleKinds[] = {
    {true, true, "keyboard and screen: one shared connection"},
    {false, false, "pipes: two connections"},
    {false, true, "input redirected: two connections"},
    {true, false, "output redirected: two connections"},
};

// Makes the n-th call (counted from 1) of a kind return `result`: a negative
// errno, or for a write the number of bytes it accepts.
struct Fault {
  Call call;
  int nth;
  long result;
};

struct FakeDescriptor {
  bool open = false;
  bool terminal = false;
  std::vector<std::string> reads;  // each read returns at most the next chunk
  std::size_t next_read = 0;
  Writes writes;     // one entry per write call
  std::string path;  // a file in `files`, when not empty
  std::int64_t position = 0;
  int discards = 0;  // calls that dropped the descriptor's unread input
  // The descriptor reaches what this one does (an open of /dev/stdin and
  // its kind), when not -1.
  int same_as = -1;
  bool locked = false;       // holds the lock of its file
  int waits = 0;             // calls that waited until it was ready
  bool never_waits = false;  // made non-blocking
};

struct FakeFile {
  std::string data;
  int open_error = 0;  // errno that every open of this path fails with
  bool fifo = false;   // the path names a FIFO
  // A symbolic link whose target is missing: an open finds nothing, and an
  // exclusive create finds the name taken.
  bool dangling = false;
  // The path reaches what this descriptor does (/dev/stdin and its kind),
  // when not -1: an open of it is another open of that file or pipe.
  int same_as_fd = -1;
  bool locked_elsewhere = false;  // another run holds its lock
};

struct FakePlatform {
  std::map<int, FakeDescriptor> fds;
  std::map<std::string, FakeFile> files;
  // A code page 866 locale, so that a terminal gets the raw bytes unless a
  // test names another.
  std::map<std::string, std::string> environment{{"LC_ALL", "ru_RU.CP866"}};
  std::vector<Fault> faults;
  std::map<Call, int> counts;
  std::vector<std::string> arguments;  // program arguments after the name

  // Signals: what start-up asked for, the ending events' handler, and the
  // events the process was ended by. The arithmetic's traps are caught for
  // real, so that the program's own arithmetic traps in the test process as
  // in a program.
  bool broken_pipes_ignored = false;
  bool file_size_limit_ignored = false;
  // What ignoring them returns: the event that ends a program whose console
  // has lost its reader; 0 as for a program started with it ignored.
  int broken_pipe_event = kBrokenPipeEvent;
  bool traps_caught = false;
  detail::EndingHandler ending_handler = nullptr;
  bool endings_restored = false;
  std::vector<int> ended_by;
  // Delivers `deliver_signal` to the ending handler inside the
  // `deliver_at_write`-th write call (from 1), after the bytes were taken and
  // before the call returns, as a signal that arrives while the system writes.
  int deliver_at_write = 0;
  int deliver_signal = 0;
  // Delivers `second_signal` to the ending handler as the handler of the
  // first one starts restoring the default actions: before they are back.
  int second_signal = 0;

  // Standard input and output as terminals or not; descriptors 2 and 4 as given.
  FakePlatform(bool stdin_terminal = false, bool stdout_terminal = false);
  explicit FakePlatform(const ConsoleKind& console)
      : FakePlatform(console.in_terminal, console.out_terminal) {}

  // Runs start-up, `body` and termination over this platform; returns the
  // exit status. Only one FakePlatform runs at a time.
  int run(const std::function<void()>& body);

  // Everything written to a descriptor, joined, and the single write calls.
  std::string output(int fd) const;
  const Writes& writes(int fd) const { return fds.at(fd).writes; }
};

}  // namespace rtsup::test
