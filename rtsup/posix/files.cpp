// Files and the inherited streams on POSIX.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform_calls.h"
#include "posix.h"

namespace rtsup::detail {

static_assert(PATH_MAX == kPathMax, "the layer's longest path is the system's");

namespace os {
namespace {

long result(ssize_t r) {
  return r < 0 ? posix::failure(errno) : r;
}

int status(int r) {
  return r < 0 ? posix::failure(errno) : 0;
}

}  // namespace

long read(int fd, void* buf, std::size_t n) {
  return result(::read(fd, buf, n));
}

long write(int fd, const void* buf, std::size_t n) {
  return result(::write(fd, buf, n));
}

int open(const char* path, OpenMode mode) {
  const int fd = ::open(path, posix::open_flags(mode), 0666);
  return fd < 0 ? posix::failure(errno) : fd;
}

std::int64_t seek(int fd, std::int64_t offset, Seek whence) {
  const int w = whence == Seek::set ? SEEK_SET : whence == Seek::current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(fd, static_cast<off_t>(offset), w);
  return r < 0 ? posix::failure(errno) : r;
}

int truncate(int fd, std::int64_t length) {
  return status(::ftruncate(fd, static_cast<off_t>(length)));
}

int close(int fd) {
  return status(::close(fd));
}

int query_device(int fd) {
  if (::isatty(fd)) return 1;
  return errno == EBADF ? -EBADF : 0;
}

int check_open(int fd) {
  return status(::fcntl(fd, F_GETFD));
}

int query_fifo(const char* path) {
  struct stat st;
  if (::stat(path, &st) < 0) return posix::failure(errno);
  return S_ISFIFO(st.st_mode) ? 1 : 0;
}

int identify(int fd, FileIdentity& identity) {
  struct stat st;
  if (::fstat(fd, &st) < 0) return posix::failure(errno);
  identity = posix::identity_of(st);
  return 0;
}

int lock_file(int fd) {
#ifdef F_OFD_SETLK
  // A lock of the open file, not of the process: it conflicts with another
  // open of the file in this process too, and goes with the last close.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
  if (errno == EACCES || errno == EAGAIN) return -EAGAIN;
#else
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) return -EAGAIN;
#endif
  return posix::failure(errno);
}

int wait_until_ready(int fd, Readiness readiness) {
  struct pollfd p {};
  p.fd = fd;
  p.events = readiness == Readiness::readable ? POLLIN : POLLOUT;
  // A hang-up or an error is ready too: the call made next reports it.
  return ::poll(&p, 1, -1) < 0 ? posix::failure(errno) : 0;
}

int stop_waiting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return posix::failure(errno);
  return status(::fcntl(fd, F_SETFL, flags | O_NONBLOCK));
}

}  // namespace os
}  // namespace rtsup::detail
