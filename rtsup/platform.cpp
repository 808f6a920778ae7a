// The read and write loops over whichever platform table is in force.
#include "platform.h"

namespace rtsup::detail {
namespace {

// With never, an -EAGAIN ends the loop as its result, so the wait entry is not called.
enum class Waiting : std::uint8_t { until_ready, never };

bool write_loop(int fd, const char* p, std::size_t n, std::size_t& done, long& error,
                Waiting waiting, const std::atomic<int>* give_up) {
  // An n of 0 returns true without a write; error is set only on failure.
  done = 0;
  while (done < n) {
    // If 6 of 10 bytes are taken, the next call offers the 4 from p + 6.
    const long r = platform.write(fd, p + done, n - done);
    if (r > 0) {
      done += static_cast<std::size_t>(r);
      continue;
    }
    // Looked at only after a call that took nothing, so a write still making progress goes on.
    const bool stop = give_up && give_up->load();
    if (r == -EINTR && !stop) continue;
    if (r == -EAGAIN && !stop && waiting == Waiting::until_ready) {
      const int w = platform.wait_until_ready(fd, Readiness::writable);
      // After an interrupted wait the write is tried again, and another -EAGAIN checks give_up
      // afresh before waiting.
      if (w == 0 || w == -EINTR) continue;
      error = w;
      return false;
    }
    // A result of 0 also ends here, rather than looping forever.
    error = r;
    return false;
  }
  return true;
}

}  // namespace

long read_some(int fd, void* buf, std::size_t n) {
  while (true) {
    const long r = platform.read(fd, buf, n);
    if (r == -EINTR) continue;
    if (r != -EAGAIN) return r;
    const int w = platform.wait_until_ready(fd, Readiness::readable);
    if (w < 0 && w != -EINTR) return w;
  }
}

bool write_counted(int fd, const char* p, std::size_t n, std::size_t& done, long& error,
                   const std::atomic<int>* give_up) {
  return write_loop(fd, p, n, done, error, Waiting::until_ready, give_up);
}

bool write_fully(int fd, const char* p, std::size_t n) {
  std::size_t done = 0;
  long error = 0;
  return write_loop(fd, p, n, done, error, Waiting::until_ready, nullptr);
}

bool write_without_waiting(int fd, const char* p, std::size_t n) {
  std::size_t done = 0;
  long error = 0;
  return write_loop(fd, p, n, done, error, Waiting::never, nullptr);
}

}  // namespace rtsup::detail
