// The platform table on WebAssembly, built with emscripten, for two hosts:
// node, where the program is a command-line program over the real file
// system, and a web page, where it runs in a terminal drawn in the page and
// its files live in the module's memory.
//
// Files go through emscripten's C library, which reaches node's file system
// (NODERAWFS) or the in-memory one. The console's three streams, the
// environment and the terminal question go to the host's own small library
// (platform_emscripten_node.js or platform_emscripten_web.js, linked into
// each program), which knows what they are on that host. There are no
// signals here and no terminal settings to flush.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform.h"

extern "C" {
// The host's half, in JavaScript. The console streams 0, 1 and 2: a read or
// write of at most `n` bytes, the count done or a negative errno. A read that
// waits for the page's next line suspends the program meanwhile.
long numcon_host_read(int fd, void* buf, std::size_t n);
long numcon_host_write(int fd, const void* buf, std::size_t n);
// 1 when the console stream is a terminal, 0 when not, -EBADF when closed.
int numcon_host_is_terminal(int fd);
}

namespace rtsup::detail {
namespace {

bool console_stream(int fd) {
  return fd >= kStdin && fd <= kStderr;
}

long emscripten_read(int fd, void* buf, std::size_t n) {
  if (console_stream(fd)) return numcon_host_read(fd, buf, n);
  const ssize_t r = ::read(fd, buf, n);
  return r < 0 ? -errno : r;
}

long emscripten_write(int fd, const void* buf, std::size_t n) {
  if (console_stream(fd)) return numcon_host_write(fd, buf, n);
  const ssize_t r = ::write(fd, buf, n);
  return r < 0 ? -errno : r;
}

// A name of more than NAME_MAX bytes between two slashes. Node's file system
// layer would cut such a name short and open another file; the system the
// programs run on elsewhere refuses it, and so does this table.
bool has_overlong_component(const char* path) {
  std::size_t run = 0;
  for (const char* p = path; *p; ++p) {
    run = *p == '/' ? 0 : run + 1;
    if (run > NAME_MAX) return true;
  }
  return false;
}

int emscripten_open(const char* path, OpenMode mode) {
  if (has_overlong_component(path)) return -ENAMETOOLONG;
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
  const int fd = ::open(path, flags, 0666);
  return fd < 0 ? -errno : fd;
}

std::int64_t emscripten_seek(int fd, std::int64_t offset, Seek whence) {
  const int w = whence == Seek::set ? SEEK_SET : whence == Seek::current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(fd, static_cast<off_t>(offset), w);
  return r < 0 ? -errno : r;
}

int emscripten_truncate(int fd, std::int64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) < 0 ? -errno : 0;
}

int emscripten_close(int fd) {
  return ::close(fd) < 0 ? -errno : 0;
}

int emscripten_check_open(int fd) {
  return ::fcntl(fd, F_GETFD) < 0 ? -errno : 0;
}

// The C library here calls every standard stream a terminal; the host knows.
// A file the program opened is never one.
int emscripten_query_device(int fd) {
  if (console_stream(fd)) return numcon_host_is_terminal(fd);
  return emscripten_check_open(fd);
}

int emscripten_query_fifo(const char* path) {
  struct stat st;
  if (::stat(path, &st) < 0) return -errno;
  return S_ISFIFO(st.st_mode) ? 1 : 0;
}

// No signals reach a program here: nothing to set, nothing to send.
int emscripten_set_signal(int, SignalAction, SignalHandler) {
  return 0;
}
int emscripten_raise_signal(int) {
  return -ENOSYS;
}

// The host's library puts the host's environment in place before main.
const char* emscripten_getenv(const char* name) {
  return std::getenv(name);
}

// There is no locale data here: the character set is the one that the
// locale's name gives after its dot ("ru_RU.UTF-8", "C.utf8"), from the
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty; none for a
// name without one ("C").
const char* emscripten_locale_codeset() {
  static char codeset[64];
  codeset[0] = '\0';
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (!name || !*name) continue;
    if (const char* dot = std::strchr(name, '.')) {
      const std::size_t n = std::min(std::strcspn(dot + 1, "@"), sizeof codeset - 1);
      std::memcpy(codeset, dot + 1, n);
      codeset[n] = '\0';
    }
    break;
  }
  return codeset;
}

// Node offers no way to drop what a terminal holds typed ahead, and the
// page's typed lines end with the run.
int emscripten_discard_input(int) {
  return 0;
}

__attribute__((noreturn)) void emscripten_exit(int status) {
  ::_exit(status);
}

}  // namespace

Platform platform{
    .read = emscripten_read,
    .write = emscripten_write,
    .open = emscripten_open,
    .seek = emscripten_seek,
    .truncate = emscripten_truncate,
    .close = emscripten_close,
    .query_device = emscripten_query_device,
    .check_open = emscripten_check_open,
    .query_fifo = emscripten_query_fifo,
    .set_signal = emscripten_set_signal,
    .raise_signal = emscripten_raise_signal,
    .getenv = emscripten_getenv,
    .locale_codeset = emscripten_locale_codeset,
    .discard_input = emscripten_discard_input,
    .exit = emscripten_exit,
};

}  // namespace rtsup::detail
