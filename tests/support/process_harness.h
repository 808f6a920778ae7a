// Runs a program of the system as a child process, through pipes or through a
// pseudo-terminal, and collects what it writes and how it ended.
#pragma once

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
// removes it. Unless given, NO87 and NUMCON_CHARSET are removed and LC_ALL is
// C, so the caller's shell cannot leak into a run.
using EnvOverrides = std::map<std::string, std::optional<std::string>>;

// A safety net, not a measurement: a child still running after this is killed.
inline constexpr int kRunTimeoutMs = 20000;

// The words that start `program`: a program of this build behind the cross
// build's emulator, when the build has one; any other program (the shell, a
// host tool) as it is. run_piped and run_pty start programs this way; a test
// that starts one of this build's programs through the shell passes these
// words to the shell.
std::vector<std::string> program_command(const std::string& program);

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
