#include "process_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "run_record.h"

extern char** environ;

namespace rtsup::test {
namespace {

// Stepped children started and not yet reaped: a run made meanwhile may
// meet them (a file one of them holds).
int live_children = 0;

using Clock = std::chrono::steady_clock;

std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
#ifdef RTSUP_TEST_EMULATOR
  const std::string all = RTSUP_TEST_EMULATOR;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = std::min(all.find(' ', at), all.size());
    if (end > at) words.push_back(all.substr(at, end - at));
    at = end + 1;
  }
#endif
  return words;
}

bool built_here(const std::string& program) {
#ifdef RTSUP_TEST_BUILD_DIR
  const std::string build = RTSUP_TEST_BUILD_DIR;
  return program.compare(0, build.size(), build) == 0;
#else
  (void)program;
  return false;
#endif
}

// Runs in the child between fork and exec: the single-threaded test process
// makes the environment calls safe here.
[[noreturn]] void exec_child(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir,
                             const std::map<std::string, std::string>& environment) {
  if (::chdir(dir.c_str()) != 0) {
    std::perror("chdir");
    ::_exit(127);
  }
  ::clearenv();
  for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
  // The parent ignores SIGPIPE; the program must see the default.
  ::signal(SIGPIPE, SIG_DFL);
  // A child ended by a signal whose default action dumps core leaves no core.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  std::vector<std::string> words = program_command(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  std::perror("execvp");
  ::_exit(127);
}

int remaining_ms(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads what is there; false at the end of the stream (EOF, or EIO from a
// terminal whose other side is gone).
bool drain(int fd, std::string& into) {
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

void finish(pid_t pid, bool kill_it, RunResult& r) {
  if (kill_it) {
    ::kill(pid, SIGKILL);
    r.timed_out = true;
  }
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
}

void ignore_sigpipe() {
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

std::map<std::string, std::string> child_environment(const EnvOverrides& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) vars[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  // The caller's shell must not leak into a run: NO87 is off, the locale is
  // C and the console's texts are the raw code page 866 bytes unless the test
  // names them. (Not `= "C"`: GCC 12 warns falsely of an overlapping copy.)
  if (!env.count("NO87")) vars.erase("NO87");
  if (!env.count("NUMCON_CHARSET")) vars.insert_or_assign("NUMCON_CHARSET", std::string("CP866"));
  if (!env.count("LC_ALL")) vars.insert_or_assign("LC_ALL", std::string(1, 'C'));
  for (const auto& [name, value] : env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  return vars;
}

bool runs_emulated() {
  return !emulator_words().empty();
}

namespace {

// The emulator's own last words on a program that a signal killed.
void drop_emulator_report(const std::string& program, RunResult& r) {
  if (!built_here(program) || !runs_emulated() || r.signal == 0) return;
  static const std::string kReport = "qemu: uncaught target signal ";
  const std::size_t at = r.err.rfind(kReport);
  // The emulator writes it last, as one line, on the program's standard error.
  if (at != std::string::npos && r.err.find('\n', at) == r.err.size() - 1) {
    r.err.erase(at);
  }
}

}  // namespace

std::vector<std::string> program_command(const std::string& program) {
  std::vector<std::string> words;
  if (built_here(program)) words = emulator_words();
  words.push_back(program);
  return words;
}

RunResult run_piped(const std::string& program, const std::vector<std::string>& args,
                    const std::string& stdin_bytes, const std::string& dir,
                    const EnvOverrides& env) {
  ignore_sigpipe();
  const std::map<std::string, std::string> environment = child_environment(env);
  const FolderSnapshot before = keeps_run_records() ? snapshot_folder(dir) : FolderSnapshot{};
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
    std::perror("pipe2");
    std::abort();
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    exec_child(program, args, dir, environment);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  int to_child = in[1];
  ::fcntl(to_child, F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  if (stdin_bytes.empty()) {
    ::close(to_child);
    to_child = -1;
  }

  RunResult r;
  bool out_open = true, err_open = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
  while (out_open || err_open) {
    pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                     {err_open ? err[0] : -1, POLLIN, 0},
                     {to_child, POLLOUT, 0}};
    const int ready = ::poll(fds, 3, remaining_ms(deadline));
    if (ready == 0) break;
    if (ready < 0) continue;
    if (fds[0].revents) out_open = drain(out[0], r.out);
    if (fds[1].revents) err_open = drain(err[0], r.err);
    if (to_child >= 0 && fds[2].revents) {
      const ssize_t n =
          ::write(to_child, stdin_bytes.data() + written, stdin_bytes.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A child that stopped reading gets no more.
      if (written == stdin_bytes.size() || (n < 0 && errno == EPIPE) ||
          (fds[2].revents & POLLERR)) {
        ::close(to_child);
        to_child = -1;
      }
    }
  }
  if (to_child >= 0) ::close(to_child);
  ::close(out[0]);
  ::close(err[0]);
  finish(pid, out_open || err_open, r);
  drop_emulator_report(program, r);
  record_run(program, args, RunInput{&stdin_bytes, nullptr, live_children > 0}, dir, environment,
             before, r);
  return r;
}

namespace {

// After the child has exited: what it left unread in the terminal's input
// queue. The queue is switched to byte-wise reading without echo, then a
// sentinel typed behind whatever is still in flight marks the queue's end.
std::string pending_input(int master, int slave, Clock::time_point deadline) {
  termios t{};
  ::tcgetattr(slave, &t);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(slave, TCSANOW, &t);
  constexpr char kSentinel = '\x01';
  (void)!::write(master, &kSentinel, 1);
  std::string got;
  while (true) {
    pollfd p{slave, POLLIN, 0};
    if (::poll(&p, 1, remaining_ms(deadline)) <= 0) break;
    char c;
    const ssize_t n = ::read(slave, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == kSentinel) break;
    got += c;
  }
  return got;
}

}  // namespace

RunResult run_pty(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<PtyStep>& script, const std::string& dir,
                  const EnvOverrides& env) {
  ignore_sigpipe();
  int err[2];
  if (::pipe2(err, O_CLOEXEC)) {
    std::perror("pipe2");
    std::abort();
  }
  termios t{};
  t.c_iflag = ICRNL;  // Enter (CR) ends the line as LF
  t.c_oflag = 0;      // no output processing: bytes unchanged
  t.c_cflag = CS8 | CREAD;
  t.c_lflag = ICANON | ECHO | ECHOE | ECHOK;  // line editing and echo; no ISIG, no IEXTEN
  t.c_cc[VEOF] = 0x04;
  t.c_cc[VERASE] = 0x7F;
  t.c_cc[VKILL] = 0x15;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  winsize ws{24, 80, 0, 0};
  // The parent keeps the terminal's slave side open too, so that its input
  // queue outlives the child and can be read after the child's exit.
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, &t, &ws) != 0) {
    std::perror("openpty");
    std::abort();
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  const std::map<std::string, std::string> environment = child_environment(env);
  const FolderSnapshot before = keeps_run_records() ? snapshot_folder(dir) : FolderSnapshot{};
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("fork");
    std::abort();
  }
  if (pid == 0) {
    // A session of its own with the terminal as its controlling one, on 0, 1, 2.
    if (::login_tty(slave) != 0) ::_exit(127);
    ::dup2(err[1], 2);
    exec_child(program, args, dir, environment);
  }
  ::close(err[1]);

  RunResult r;
  bool err_open = true, exited = false;
  std::size_t step = 0, cursor = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
  // Until the child has gone: type every step whose awaited bytes are there,
  // and collect the terminal's output and standard error.
  while (!exited && remaining_ms(deadline) > 0) {
    while (step < script.size()) {
      const PtyStep& s = script[step];
      const std::size_t at = s.wait_for.empty() ? cursor : r.out.find(s.wait_for, cursor);
      if (at == std::string::npos) break;
      cursor = at + s.wait_for.size();
      for (std::size_t done = 0; done < s.type.size();) {
        const ssize_t n = ::write(master, s.type.data() + done, s.type.size() - done);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
          break;
        }
      }
      ++step;
    }
    // Standard error reaches its end when the child exits; then only the
    // exit itself is waited for.
    pollfd fds[2] = {{master, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, err_open ? remaining_ms(deadline) : 10);
    if (ready > 0 && fds[0].revents) drain(master, r.out);
    if (ready > 0 && fds[1].revents) err_open = drain(err[0], r.err);
    if (!err_open) {
      int ws_status = 0;
      const pid_t w = ::waitpid(pid, &ws_status, WNOHANG);
      if (w == pid) {
        exited = true;
        if (WIFEXITED(ws_status)) r.status = WEXITSTATUS(ws_status);
        if (WIFSIGNALED(ws_status)) r.signal = WTERMSIG(ws_status);
      }
    }
  }
  if (exited) r.pending_input = pending_input(master, slave, deadline);
  // With the last slave descriptor closed, the master reports the end of the
  // stream once everything the child wrote has been read.
  ::close(slave);
  if (exited) {
    while (remaining_ms(deadline) > 0) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, remaining_ms(deadline)) <= 0 || !drain(master, r.out)) break;
    }
  }
  ::close(master);
  ::close(err[0]);
  if (!exited) finish(pid, true, r);
  drop_emulator_report(program, r);
  record_run(program, args, RunInput{nullptr, &script, live_children > 0}, dir, environment, before,
             r);
  return r;
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::string& dir, const ChildSetup& setup)
    : program_(program) {
  ignore_sigpipe();
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
    std::perror("pipe2");
    std::abort();
  }
  if (setup.stdout_reader_gone) {
    ::close(out[0]);
    out[0] = -1;
  }
  const std::map<std::string, std::string> environment = child_environment(setup.env);
  pid_ = ::fork();
  if (pid_ > 0) ++live_children;
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : setup.closed) ::close(fd);
    for (int fd : setup.nonblocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (setup.file_size_limit) {
      const rlimit size{*setup.file_size_limit, *setup.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &size);
    }
    // Nothing the test process holds reaches the program: the first
    // descriptor it opens is 3.
    ::close_range(3, ~0u, 0);
    exec_child(program, args, dir, environment);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

Child::~Child() {
  for (int fd : {in_, out_, err_})
    if (fd >= 0) ::close(fd);
  reap(true);
}

void Child::type(const std::string& bytes) {
  for (std::size_t done = 0; in_ >= 0 && done < bytes.size();) {
    const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      break;
    }
  }
}

void Child::end_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool Child::collect(int timeout_ms) {
  if (out_ < 0 && err_ < 0) return false;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready <= 0) return ready == 0 || errno == EINTR;
  if (fds[0].revents && !drain(out_, result_.out)) {
    ::close(out_);
    out_ = -1;
  }
  if (fds[1].revents && !drain(err_, result_.err)) {
    ::close(err_);
    err_ = -1;
  }
  return true;
}

bool Child::wait_for(const std::string& text) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
  while (true) {
    const std::size_t at = result_.out.find(text, cursor_);
    if (at != std::string::npos) {
      cursor_ = at + text.size();
      return true;
    }
    if (out_ < 0 || Clock::now() >= deadline) return false;
    collect(remaining_ms(deadline));
  }
}

void Child::break_output() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

std::size_t Child::fill_pipe(int stream) {
  // A second writing end of the same pipe, through the reading end's name.
  const std::string self = "/proc/self/fd/" + std::to_string(stream == 2 ? err_ : out_);
  const int w = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (w < 0) {
    std::perror("open the output pipe for writing");
    std::abort();
  }
  const std::string page(4096, 'J');
  std::size_t total = 0;
  // Whole pages first, then single bytes into whatever room is left.
  for (std::size_t chunk : {page.size(), std::size_t{1}}) {
    while (true) {
      const ssize_t n = ::write(w, page.data(), chunk);
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
  }
  ::close(w);
  return total;
}

bool Child::ended() {
  int ws = 0;
  if (!reaped_ && ::waitpid(pid_, &ws, WNOHANG) == pid_) {
    reaped_ = true;
    if (WIFEXITED(ws)) result_.status = WEXITSTATUS(ws);
    if (WIFSIGNALED(ws)) result_.signal = WTERMSIG(ws);
  }
  return reaped_;
}

bool Child::wait_until_in_call(long call, std::optional<long> first_argument) {
  const std::string path = "/proc/" + std::to_string(pid_) + "/syscall";
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
  while (Clock::now() < deadline) {
    if (ended()) return false;
    // "NUMBER ARG1 ARG2 ...", in hexadecimal after the number, while the child
    // is in a call; "running" or "-1 ..." otherwise.
    std::ifstream f(path);
    long number = -1;
    std::string arg;
    if (f >> number >> arg && number == call &&
        (!first_argument ||
         std::strtoul(arg.c_str(), nullptr, 16) == static_cast<unsigned long>(*first_argument)))
      return true;
    ::usleep(1000);
  }
  return false;
}

bool Child::wait_until_signal_taken(int signal) {
  const std::string path = "/proc/" + std::to_string(pid_) + "/status";
  const unsigned long bit = 1ul << (signal - 1);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
  while (Clock::now() < deadline) {
    if (ended()) return true;
    // The masks of signals pending for the thread and for the process.
    std::ifstream f(path);
    unsigned long pending = 0;
    for (std::string line; std::getline(f, line);) {
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
        pending |= std::strtoul(line.c_str() + 7, nullptr, 16);
    }
    if (!(pending & bit)) return true;
    ::usleep(1000);
  }
  return false;
}

void Child::send_signal(int signal) {
  ::kill(pid_, signal);
}

void Child::queue_signal(int signal) {
  ::sigqueue(pid_, signal, sigval{0});
}

RunResult Child::finish(int timeout_ms) {
  end_input();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while ((out_ >= 0 || err_ >= 0) && Clock::now() < deadline) collect(remaining_ms(deadline));
  const bool stuck = out_ >= 0 || err_ >= 0;
  if (stuck && !reaped_) {
    // The streams are still open after the time limit: the child hangs.
    ::kill(pid_, SIGKILL);
    result_.timed_out = true;
  }
  reap(false);
  drop_emulator_report(program_, result_);
  return result_;
}

void Child::reap(bool kill_it) {
  if (reaped_) return;
  if (kill_it) ::kill(pid_, SIGKILL);
  int ws = 0;
  while (::waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  if (pid_ > 0) --live_children;
  if (WIFEXITED(ws)) result_.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) result_.signal = WTERMSIG(ws);
}

Fifo::Fifo(std::string path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) {
    std::perror("mkfifo");
    std::abort();
  }
}

Fifo::~Fifo() {
  close_reader();
}

void Fifo::open_reader_now() {
  reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader_ < 0 || ::fcntl(reader_, F_SETPIPE_SZ, kPage) < 0) {
    std::perror("open the FIFO");
    std::abort();
  }
  ::fcntl(reader_, F_SETFL, 0);  // the reads wait
}

void Fifo::open_reader() {
  reader_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader_ < 0) {
    std::perror("open the FIFO");
    std::abort();
  }
}

std::string Fifo::read_to_end() {
  std::string all;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(reader_, buf, sizeof buf);
    if (n > 0) {
      all.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return all;
    }
  }
}

void Fifo::close_reader() {
  if (reader_ >= 0) ::close(reader_);
  reader_ = -1;
}

TempDir::TempDir() {
  char name[] = "/tmp/rtsup_e2e_XXXXXX";
  if (!::mkdtemp(name)) {
    std::perror("mkdtemp");
    std::abort();
  }
  path = name;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace rtsup::test
