// Files and the inherited streams on POSIX.
#include <fcntl.h>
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

}  // namespace os
}  // namespace rtsup::detail
