// Files and the inherited streams on WebAssembly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "emscripten/host.h"
#include "platform_calls.h"
#include "posix/posix.h"

namespace rtsup::detail::os {
namespace {

static_assert(PATH_MAX == kPathMax, "the layer's longest path is the C library's");

bool console_stream(int fd) {
  return fd >= kStdin && fd <= kStderr;
}

long result(ssize_t r) {
  return r < 0 ? posix::failure(errno) : r;
}

int status(int r) {
  return r < 0 ? posix::failure(errno) : 0;
}

// A name of more than NAME_MAX bytes between two slashes. Node's file layer
// would cut it short and open another file; Linux refuses it, and so does
// this host.
bool has_overlong_name(const char* path) {
  std::size_t run = 0;
  for (const char* p = path; *p; ++p) {
    run = *p == '/' ? 0 : run + 1;
    if (run > NAME_MAX) return true;
  }
  return false;
}

}  // namespace

long read(int fd, void* buf, std::size_t n) {
  if (console_stream(fd)) return numcon_host_read(fd, buf, n);
  return result(::read(fd, buf, n));
}

long write(int fd, const void* buf, std::size_t n) {
  if (console_stream(fd)) return numcon_host_write(fd, buf, n);
  return result(::write(fd, buf, n));
}

int open(const char* path, OpenMode mode) {
  if (has_overlong_name(path)) return -ENAMETOOLONG;
  const int fd = ::open(path, posix::open_flags(mode), 0666);
  if (fd < 0) return posix::failure(errno);
  numcon_host_opened(fd);
  return fd;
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

int check_open(int fd) {
  return status(::fcntl(fd, F_GETFD));
}

// The C library here calls every standard stream a terminal; the host
// knows. A file the program opened is never one.
int query_device(int fd) {
  if (console_stream(fd)) return numcon_host_is_terminal(fd);
  return check_open(fd);
}

int query_fifo(const char* path) {
  struct stat st;
  if (::stat(path, &st) < 0) return posix::failure(errno);
  return S_ISFIFO(st.st_mode) ? 1 : 0;
}

// The console's streams as the host has them; a file the program opened
// through the C library.
int identify(int fd, FileIdentity& identity) {
  if (console_stream(fd)) {
    unsigned words[5];
    if (const int r = numcon_host_identify(fd, words); r < 0) return r;
    constexpr FileType kKinds[] = {FileType::regular, FileType::fifo, FileType::other};
    identity = {words[0] | std::uint64_t{words[1]} << 32, words[2] | std::uint64_t{words[3]} << 32,
                kKinds[words[4] < 3 ? words[4] : 2]};
    return 0;
  }
  struct stat st;
  if (::fstat(fd, &st) < 0) return posix::failure(errno);
  identity = posix::identity_of(st);
  return 0;
}

// Neither node nor the page's memory has locks of files: the file stays
// unlocked, as on a file system that cannot lock.
int lock_file(int) {
  return -ENOLCK;
}

int wait_until_ready(int fd, Readiness) {
  return console_stream(fd) ? numcon_host_wait(fd) : 0;
}

int stop_waiting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return posix::failure(errno);
  return status(::fcntl(fd, F_SETFL, flags | O_NONBLOCK));
}

}  // namespace rtsup::detail::os
