// The POSIX family's calls against the real system: the actions the signal
// entries set, the trap they hand over with the x87's words, the death by an
// event, and the errors the calls map.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform_calls.h"
#include "posix/posix.h"
#include "rtsup/config.h"

namespace rtsup::detail {
namespace {

struct sigaction action_of(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now;
}

bool is_handled(int signal) {
  const struct sigaction a = action_of(signal);
  // Caught with its information, not restarting what it interrupts, and
  // not blocked in its own handler.
  return (a.sa_flags & SA_SIGINFO) && !(a.sa_flags & SA_RESTART) && (a.sa_flags & SA_NODEFER);
}

bool has_disposition(int signal, void (*disposition)(int)) {
  const struct sigaction a = action_of(signal);
  return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == disposition;
}

void no_ending(int) {}

TEST(PosixSignals, TheEndingSignalsAreCaughtButThoseIgnoredAtStart) {
  signal(SIGHUP, SIG_IGN);  // as nohup starts a program
  os::ignore_broken_pipes();
  os::ignore_file_size_limit();
  os::catch_endings(no_ending);
  EXPECT_TRUE(has_disposition(SIGPIPE, SIG_IGN)) << "a broken pipe is a failed write";
  EXPECT_TRUE(has_disposition(SIGXFSZ, SIG_IGN)) << "a file at its size limit is a failed write";
  for (int s : {SIGINT, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(is_handled(s));
  }
  EXPECT_TRUE(has_disposition(SIGHUP, SIG_IGN)) << "ignored at start, ignored still";

  os::restore_endings();
  for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGFPE}) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(has_disposition(s, SIG_DFL));
  }
  signal(SIGHUP, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
}

// Ignoring broken pipes names the signal that would have ended the program,
// for the layer to end by it, unless the program was started with it
// ignored: then the parent wants the failed write.
TEST(PosixSignals, IgnoringBrokenPipesNamesTheSignalToEndBy) {
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(os::ignore_broken_pipes(), SIGPIPE);
  EXPECT_TRUE(has_disposition(SIGPIPE, SIG_IGN));
  EXPECT_EQ(os::ignore_broken_pipes(), 0) << "ignored already";
  EXPECT_TRUE(has_disposition(SIGPIPE, SIG_IGN));
  signal(SIGPIPE, SIG_DFL);
}

// Runs `body` in a child process that writes what it learns into `pipe_out`;
// returns the child's wait status.
template <class Body>
int in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

int trap_pipe[2];

// The trap as the handler got it, written whole to the test.
[[noreturn]] void send_trap(const ArithmeticTrap& trap) {
  (void)!write(trap_pipe[1], &trap, sizeof trap);
  _exit(42);
}

// The trap a child's body raised, or nothing when the child ended otherwise.
struct Caught {
  int status;
  bool got;
  ArithmeticTrap trap;
};

template <class Body>
Caught catch_in_child(Body body) {
  EXPECT_EQ(pipe(trap_pipe), 0);
  Caught c{};
  c.status = in_child([&] {
    os::catch_traps(send_trap);
    body();
  });
  close(trap_pipe[1]);
  c.got = read(trap_pipe[0], &c.trap, sizeof c.trap) == static_cast<long>(sizeof c.trap);
  close(trap_pipe[0]);
  return c;
}

[[noreturn]] void ended(int event) {
  _exit(event == SIGFPE ? 43 : 44);
}

// A SIGFPE that another process sends is no trap of the program but an
// ending event.
TEST(PosixSignals, ASentSigfpeIsAnEndingEvent) {
  for (const bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "sigqueue" : "kill");
    const Caught c = catch_in_child([queued] {
      os::catch_endings(ended);
      if (queued) {
        sigqueue(getpid(), SIGFPE, sigval{7});
      } else {
        kill(getpid(), SIGFPE);
      }
    });
    EXPECT_FALSE(c.got);
    EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 43) << c.status;
  }
}

#if defined(__x86_64__) || defined(__i386__)
volatile int zero_divisor = 0;

TEST(PosixSignals, AnIntegerDivisionByZeroIsATrap) {
  const Caught c = catch_in_child([] {
    // The instruction itself: the language leaves a division by zero
    // undefined, and the sanitizer build stops it first.
    int quotient = 7;
    const int zero = zero_divisor;
    asm volatile("cltd\n\tidivl %[d]" : "+a"(quotient) : [d] "r"(zero) : "edx", "cc");
  });
  ASSERT_TRUE(c.got) << c.status;
  EXPECT_TRUE(c.trap.integer_division);
  EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 42);
}
#endif

#if !RTSUP_SOFT_EXTENDED
// The x87's words as the kernel saved them with the trap: the unmasked
// division by zero pending in the status word, under the control word that
// unmasked it.
TEST(PosixSignals, AnX87TrapCarriesItsWords) {
  constexpr std::uint16_t kZeroDivideUnmasked = 0x137b;
  const Caught c = catch_in_child([] {
    const std::uint16_t cw = kZeroDivideUnmasked;
    asm volatile("fldcw %0" : : "m"(cw));
    volatile long double one = 1.0L, zero = 0.0L;
    volatile long double r = one / zero;
    asm volatile("fwait");
    (void)r;
  });
  ASSERT_TRUE(c.got);
  EXPECT_FALSE(c.trap.integer_division);
  ASSERT_TRUE(c.trap.has_x87_words);
  EXPECT_EQ(c.trap.status_word & 0x3f, 0x04) << std::hex << c.trap.status_word;
  EXPECT_EQ(c.trap.control_word & 0x1f3f, kZeroDivideUnmasked & 0x1f3f)
      << std::hex << c.trap.control_word;
}
#endif

// The death by the event itself, so that the parent sees it; and for an
// event the process does not die of, the status a shell shows for it.
TEST(PosixSignals, EndByEventIsTheDeathByIt) {
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGFPE}) {
    SCOPED_TRACE(s);
    const int status = in_child([s] {
      signal(s, SIG_IGN);
      os::end_by_event(s);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s) << status;
  }
  const int status = in_child([] { os::end_by_event(SIGCHLD); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGCHLD) << status;
}

TEST(PosixCalls, ErrorsTheLayerDoesNotNameAreMapped) {
  EXPECT_EQ(posix::failure(EDQUOT), -ENOSPC) << "over the quota: the disk is full for this user";
  EXPECT_EQ(posix::failure(EFBIG), -ENOSPC) << "at the size limit: the file cannot grow";
  EXPECT_EQ(posix::failure(ENOSPC), -ENOSPC);
  EXPECT_EQ(posix::failure(EACCES), -EACCES);
  EXPECT_EQ(posix::failure(EINTR), -EINTR);
}

// A file made for one test, removed with it.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    char name[] = "/tmp/rtsup_posix_XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    path = name;
  }
  ~ScratchFile() { unlink(path.c_str()); }
};

TEST(PosixCalls, IdentifyTellsFilesApart) {
  ScratchFile f, g;
  const int a = os::open(f.path.c_str(), OpenMode::existing);
  const int b = os::open(f.path.c_str(), OpenMode::existing);
  const int other = os::open(g.path.c_str(), OpenMode::existing);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  FileIdentity ia{}, ib{}, io{}, ir{}, iw{}, in{};
  ASSERT_EQ(os::identify(a, ia), 0);
  ASSERT_EQ(os::identify(b, ib), 0);
  ASSERT_EQ(os::identify(other, io), 0);
  ASSERT_EQ(os::identify(ends[0], ir), 0);
  ASSERT_EQ(os::identify(ends[1], iw), 0);
  const int null = os::open(kNullDevice, OpenMode::existing);
  ASSERT_EQ(os::identify(null, in), 0);
  EXPECT_TRUE(ia.device == ib.device && ia.file == ib.file) << "two opens of one file";
  EXPECT_FALSE(ia.device == io.device && ia.file == io.file);
  EXPECT_EQ(ia.type, FileType::regular);
  EXPECT_TRUE(ir.device == iw.device && ir.file == iw.file) << "the two ends of one pipe";
  EXPECT_EQ(ir.type, FileType::fifo);
  EXPECT_EQ(in.type, FileType::other);
  for (int fd : {a, b, other, ends[0], ends[1], null}) close(fd);
  FileIdentity none{};
  EXPECT_EQ(os::identify(-1, none), -EBADF);
}

// The lock belongs to one open of the file: a second open, in this process
// as in another, is refused at once, and once the first is closed the lock
// is free again.
TEST(PosixCalls, TheLockIsOneOpensAndNeverWaits) {
  ScratchFile f;
  const int first = os::open(f.path.c_str(), OpenMode::existing);
  const int second = os::open(f.path.c_str(), OpenMode::existing);
  EXPECT_EQ(os::lock_file(first), 0);
  EXPECT_EQ(os::lock_file(first), 0) << "the holder may take it again";
  EXPECT_EQ(os::lock_file(second), -EAGAIN);
  const int status = in_child([&] {
    const int theirs = os::open(f.path.c_str(), OpenMode::existing);
    _exit(os::lock_file(theirs) == -EAGAIN ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process is refused";
  close(first);
  EXPECT_EQ(os::lock_file(second), 0);
  close(second);
}

// A descriptor that no longer waits fails with -EAGAIN where it would have
// waited; a wait until it is ready then returns once it is.
TEST(PosixCalls, StopWaitingAndWaitUntilReady) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(os::stop_waiting(ends[0]), 0);
  EXPECT_NE(fcntl(ends[0], F_GETFL) & O_NONBLOCK, 0);
  char c = 0;
  EXPECT_EQ(os::read(ends[0], &c, 1), -EAGAIN);
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  EXPECT_EQ(os::wait_until_ready(ends[0], Readiness::readable), 0);
  EXPECT_EQ(os::read(ends[0], &c, 1), 1);
  EXPECT_EQ(os::wait_until_ready(ends[1], Readiness::writable), 0);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(os::stop_waiting(ends[0]), -EBADF);
}

}  // namespace
}  // namespace rtsup::detail
