// Runs a program of the system as a child process, through pipes or through a
// pseudo-terminal, and collects what it writes and how it ended.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rtsup::test {

struct RunResult {
  std::string out;         // standard output; for a terminal run the whole stream, echo included
  std::string err;         // standard error, always through its own pipe
  int status = -1;         // exit status, when the child exited
  int signal = 0;          // the signal that ended the child, 0 when it exited
  bool timed_out = false;  // the child was killed after the time limit
  // Terminal runs: what the child left unread in the terminal's input queue,
  // read from the terminal after the child's exit.
  std::string pending_input;
};

// Environment changes for the child: a value sets the variable, nullopt
// removes it. Unless given, NO87 is removed, NUMCON_CHARSET is CP866 (the
// raw bytes, on a terminal too) and LC_ALL is C, so the caller's shell cannot
// leak into a run.
using EnvOverrides = std::map<std::string, std::optional<std::string>>;

// The environment a child starts with: this process's, with the rules above
// and the test's overrides applied.
std::map<std::string, std::string> child_environment(const EnvOverrides& env);

// A safety net, not a measurement: a child still running after this is killed.
inline constexpr int kRunTimeoutMs = 20000;

// The words that start `program`: a program of this build behind the cross
// build's emulator, when the build has one; any other program (the shell, a
// host tool) as it is. run_piped and run_pty start programs this way; a test
// that starts one of this build's programs through the shell passes these
// words to the shell.
std::vector<std::string> program_command(const std::string& program);

// Whether this build's programs run under an emulator. Its user-mode
// emulation falls short of a kernel in one place the tests meet: a program
// cannot learn that posix_spawn's exec failed (the emulated vfork shares no
// memory), it only sees the child exit with 127. And when a program dies of
// a signal that dumps core, the emulator adds a line of its own to standard
// error, which the harness takes off again.
bool runs_emulated();

// Standard input from a pipe holding `stdin_bytes` (closed after them),
// standard output and standard error through separate pipes; the working
// folder is `dir`.
RunResult run_piped(const std::string& program, const std::vector<std::string>& args,
                    const std::string& stdin_bytes, const std::string& dir,
                    const EnvOverrides& env = {});

// One step of a terminal dialogue: wait until `wait_for` has arrived after the
// cursor (the end of the last match), then type `type`. An empty `wait_for`
// types at once.
struct PtyStep {
  std::string wait_for;
  std::string type;
};

// Standard input and output on a pseudo-terminal with output processing off
// (bytes arrive unchanged), echo and canonical input on, CR typed as a line
// end, and no signal characters (a typed Ctrl-Z reaches the program). Standard
// error goes to its own pipe. After the child's exit the input it left unread
// is taken from the terminal (`pending_input`) and the stream is drained to its
// end. A prompt that never arrives ends the run at the time limit with
// `timed_out` set.
RunResult run_pty(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<PtyStep>& script, const std::string& dir,
                  const EnvOverrides& env = {});

// How a stepped child starts.
struct ChildSetup {
  EnvOverrides env;
  std::vector<int> closed;          // standard descriptors (0, 1, 2) the child starts without
  bool stdout_reader_gone = false;  // standard output a pipe whose reader has already left
  // Standard descriptors that the child finds non-blocking, as when another
  // process sharing the pipe has made them so.
  std::vector<int> nonblocking;
  // The largest file the child may write, in bytes (the shell's ulimit -f).
  std::optional<std::uint64_t> file_size_limit;
};

// A child whose standard streams are pipes and which inherits no other
// descriptor, driven one step at a time: type
// input, wait for output, break the output pipe, send a signal, wait until it
// blocks in a system call. Every wait gives up at the time limit; a child
// still running when the object goes is killed.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
        const ChildSetup& setup = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // What has arrived so far.
  const std::string& out() const { return result_.out; }
  const std::string& err() const { return result_.err; }

  // Writes to standard input; a child that stopped reading gets no more.
  void type(const std::string& bytes);
  void end_input();
  // Collects output until `text` has arrived on standard output after the
  // end of the last match. False when the output ends or the time is up first.
  bool wait_for(const std::string& text);
  // Closes the reading end of standard output: the child's next write to it
  // finds no reader.
  void break_output();
  // Fills the pipe of the child's standard output (1) or error (2) until it
  // takes no more, so that the child's next write there blocks; returns the
  // bytes put in (all 'J').
  std::size_t fill_pipe(int stream);
  // Waits until the child is in system call `call` (the kernel's number) with
  // `first_argument`, or any first argument when it is nullopt. False when the
  // child ends or the time is up first.
  bool wait_until_in_call(long call, std::optional<long> first_argument = std::nullopt);
  // Waits until no signal `signal` is pending for the child any more: it has
  // been taken (its handler has run or is running, or the child has ended).
  // False when the time is up first.
  bool wait_until_signal_taken(int signal);
  void send_signal(int signal);
  // Sends the signal with sigqueue, as a process queueing a value would.
  void queue_signal(int signal);
  // Ends the input, collects the rest of the output and waits for the end:
  // a child still running after `timeout_ms` is killed (`timed_out`).
  RunResult finish(int timeout_ms = kRunTimeoutMs);

 private:
  bool collect(int timeout_ms);
  bool ended();
  void reap(bool kill_it);

  std::string program_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::size_t cursor_ = 0;
  bool reaped_ = false;
  RunResult result_;
};

// Kernel call numbers for wait_until_in_call, as /proc shows them for the
// programs' processes: the build's own, or the host's when the programs run
// under an emulator, which makes the calls itself.
#ifdef RTSUP_TEST_EMULATED_ON_X86_64
inline constexpr long kCallRead = 0;
inline constexpr long kCallWrite = 1;
inline constexpr long kCallOpenat = 257;
#else
inline constexpr long kCallRead = SYS_read;
inline constexpr long kCallWrite = SYS_write;
inline constexpr long kCallOpenat = SYS_openat;
#endif

// A FIFO made at a path, and its reading end in the test.
class Fifo {
 public:
  // The FIFO holds this much once open_reader_now() has opened it.
  static constexpr int kPage = 4096;

  explicit Fifo(std::string path);
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  // Opens the reading end at once, before any writer, so that a writer's
  // open does not wait, and makes the FIFO hold one page.
  void open_reader_now();
  // Opens the reading end, waiting for a writer as any reader does.
  void open_reader();
  // Reads until every writer has gone.
  std::string read_to_end();
  void close_reader();

 private:
  std::string path_;
  int reader_ = -1;
};

// A fresh temporary folder, removed with everything in it at destruction.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// The bytes of a file; nullopt when it cannot be opened.
std::optional<std::string> read_file(const std::string& path);

}  // namespace rtsup::test
