// The temporary picture file and its removal on a signal.
#include "picture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace tabplot {

namespace {

// Short, so that any name the folder takes leaves room for it.
constexpr char kTempName[] = ".tabplot-XXXXXX";
constexpr std::size_t kStartBytes = 256;
constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The temporary file's name for the signal handler, set while it exists.
char g_temp[4096 + sizeof kTempName];
volatile sig_atomic_t g_temp_exists = 0;

extern "C" void remove_and_end(int sig) {
  if (g_temp_exists) unlink(g_temp);
  signal(sig, SIG_DFL);
  raise(sig);
}

std::string failure(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

}  // namespace

void remove_picture_on_signals() {
  for (int sig : kRemovingSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = remove_and_end;
    sigemptyset(&sa.sa_mask);
    for (int other : kRemovingSignals) sigaddset(&sa.sa_mask, other);
    sigaction(sig, &sa, nullptr);
  }
}

bool PictureFile::open(const std::string& path, std::string& error) {
  path_ = path;
  // A device or a pipe (/dev/stdout, a FIFO) takes the picture as it comes:
  // renaming over it would replace the device's name with a file.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd_ = S_ISDIR(st.st_mode) ? (errno = EISDIR, -1)
                              : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      error = failure(path);
      return false;
    }
    direct_ = true;
    return true;
  }
  const std::size_t slash = path.find_last_of('/');
  temp_ = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kTempName;
  if (temp_.size() >= sizeof g_temp) {
    errno = ENAMETOOLONG;
    error = failure(path);
    return false;
  }
  g_temp_exists = 0;
  std::memcpy(g_temp, temp_.c_str(), temp_.size() + 1);
  fd_ = mkostemp(g_temp, O_CLOEXEC);
  if (fd_ < 0) {
    error = failure(path);
    return false;
  }
  temp_ = g_temp;
  g_temp_exists = 1;
  return true;
}

bool PictureFile::write(std::string_view bytes, std::string& error) {
  if (start_.size() < kStartBytes) start_.append(bytes.substr(0, kStartBytes - start_.size()));
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd_, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      error = failure(path_);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

bool PictureFile::commit(std::string& error) {
  if (direct_) {
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) error = failure(path_);
    return closed == 0;
  }
  // mkostemp makes the file private; a picture is as readable as any new file.
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd_, 0666 & ~mask) == 0;
  if (!ok) error = failure(path_);
  const int closed = close(fd_);
  fd_ = -1;
  if (ok && closed != 0) {
    ok = false;
    error = failure(path_);
  }
  if (ok && rename(temp_.c_str(), path_.c_str()) != 0) {
    ok = false;
    error = failure(path_);
  }
  if (!ok) {
    discard();
    return false;
  }
  g_temp_exists = 0;
  temp_.clear();
  return true;
}

void PictureFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    g_temp_exists = 0;
    unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace tabplot
