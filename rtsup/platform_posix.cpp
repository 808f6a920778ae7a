// POSIX implementation of the platform table.
#include "platform_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace rtsup::detail {

long posix_read(int fd, void* buf, std::size_t n) {
  const ssize_t r = ::read(fd, buf, n);
  return r < 0 ? -errno : r;
}

long posix_write(int fd, const void* buf, std::size_t n) {
  const ssize_t r = ::write(fd, buf, n);
  return r < 0 ? -errno : r;
}

int posix_open(const char* path, OpenMode mode) {
  // No byte translation exists on POSIX. A terminal named as a unit's file
  // must not become the program's controlling terminal.
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (mode) {
    case OpenMode::existing:
      flags |= O_RDWR;
      break;
    case OpenMode::create_exclusive:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
    case OpenMode::write_only:
      flags |= O_WRONLY;
      break;
    case OpenMode::read_only:
      flags |= O_RDONLY;
      break;
  }
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);  // a FIFO's open waits, and a signal may cut it short
  return fd < 0 ? -errno : fd;
}

std::int64_t posix_seek(int fd, std::int64_t offset, Seek whence) {
  const int w = whence == Seek::set ? SEEK_SET : whence == Seek::current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(fd, static_cast<off_t>(offset), w);
  return r < 0 ? -errno : r;
}

int posix_truncate(int fd, std::int64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) < 0 ? -errno : 0;
}

int posix_close(int fd) {
  return ::close(fd) < 0 ? -errno : 0;
}

int posix_query_device(int fd) {
  if (::isatty(fd)) return 1;
  return errno == EBADF ? -EBADF : 0;
}

int posix_check_open(int fd) {
  return ::fcntl(fd, F_GETFD) < 0 ? -errno : 0;
}

int posix_query_fifo(const char* path) {
  struct stat st;
  if (::stat(path, &st) < 0) return -errno;
  return S_ISFIFO(st.st_mode) ? 1 : 0;
}

int posix_set_signal(int signal, SignalAction action, SignalHandler handler) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  switch (action) {
    case SignalAction::handle:
      sa.sa_sigaction = handler;
      // No SA_RESTART: a write blocked on a full pipe returns to its loop.
      sa.sa_flags = SA_SIGINFO | SA_NODEFER;
      break;
    case SignalAction::default_action:
      sa.sa_handler = SIG_DFL;
      break;
    case SignalAction::ignore:
      sa.sa_handler = SIG_IGN;
      break;
  }
  struct sigaction before {};
  if (::sigaction(signal, &sa, &before) < 0) return -errno;
  return !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN ? 1 : 0;
}

int posix_raise_signal(int signal) {
  return ::kill(::getpid(), signal) < 0 ? -errno : 0;
}

const char* posix_getenv(const char* name) {
  return std::getenv(name);
}

int posix_discard_input(int fd) {
  // A background job leaves the terminal's input alone: what is there was
  // typed for the job in the foreground (and the call would stop this one).
  const pid_t foreground = ::tcgetpgrp(fd);
  if (foreground >= 0 && foreground != ::getpgrp()) return 0;
  return ::tcflush(fd, TCIFLUSH) < 0 ? -errno : 0;
}

__attribute__((noreturn)) void posix_exit(int status) {
  ::_exit(status);
}

}  // namespace rtsup::detail
