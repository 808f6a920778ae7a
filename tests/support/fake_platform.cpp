#include "fake_platform.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "arith.h"
#include "entry.h"
#include "fp_environment.h"
#include "platform_posix.h"
#include "termination.h"

namespace rtsup::test {
namespace {

FakePlatform* active;

// The exit entry ends a faked run by throwing this to FakePlatform::run, so
// that the test's own frames are unwound and their destructors run. It passes
// through the support layer's frames, which are built without exceptions:
// they have no cleanups to run, and their unwind tables (which the compilers
// emit on x86-64 and aarch64 whatever -fno-exceptions says) let the unwinder
// pass them, the SIGFPE handler's frame and the signal frame included.
struct ExitUnwind {
  int status;
};

bool take_fault(Call call, long& result) {
  const int n = ++active->counts[call];
  for (const Fault& f : active->faults) {
    if (f.call == call && f.nth == n) {
      result = f.result;
      return true;
    }
  }
  return false;
}

FakeDescriptor* descriptor(int fd) {
  auto it = active->fds.find(fd);
  return it == active->fds.end() || !it->second.open ? nullptr : &it->second;
}

long fake_read(int fd, void* buf, std::size_t n) {
  long fault;
  if (take_fault(Call::read, fault)) return fault;
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  if (!d->path.empty()) {
    const std::string& data = active->files[d->path].data;
    if (d->position >= static_cast<std::int64_t>(data.size())) return 0;
    const std::size_t k = std::min(n, data.size() - static_cast<std::size_t>(d->position));
    std::memcpy(buf, data.data() + d->position, k);
    d->position += static_cast<std::int64_t>(k);
    return static_cast<long>(k);
  }
  if (d->next_read >= d->reads.size()) return 0;
  std::string& chunk = d->reads[d->next_read];
  const std::size_t k = std::min(n, chunk.size());
  std::memcpy(buf, chunk.data(), k);
  if (k == chunk.size()) {
    ++d->next_read;
  } else {
    chunk.erase(0, k);
  }
  return static_cast<long>(k);
}

long fake_write(int fd, const void* buf, std::size_t n) {
  long fault;
  if (take_fault(Call::write, fault)) {
    if (fault <= 0) return fault;
    n = std::min(n, static_cast<std::size_t>(fault));
  }
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  const char* p = static_cast<const char*>(buf);
  d->writes.emplace_back(p, n);
  if (!d->path.empty()) {
    std::string& data = active->files[d->path].data;
    const auto pos = static_cast<std::size_t>(d->position);
    if (data.size() < pos + n) data.resize(pos + n);
    data.replace(pos, n, p, n);
    d->position += static_cast<std::int64_t>(n);
  }
  if (active->deliver_signal && active->counts[Call::write] == active->deliver_at_write) {
    const int sig = active->deliver_signal;
    active->deliver_signal = 0;
    siginfo_t info{};
    info.si_signo = sig;
    info.si_code = SI_USER;
    if (auto h = active->handlers.find(sig); h != active->handlers.end() && h->second)
      h->second(sig, &info, nullptr);
  }
  return static_cast<long>(n);
}

int fake_open(const char* path, detail::OpenMode mode) {
  long fault;
  if (take_fault(Call::open, fault)) return static_cast<int>(fault);
  auto it = active->files.find(path);
  if (it != active->files.end() && it->second.open_error) return -it->second.open_error;
  const bool exists = it != active->files.end();
  if (mode != detail::OpenMode::create_exclusive && !exists) return -ENOENT;
  if (mode == detail::OpenMode::create_exclusive && exists) return -EEXIST;
  active->files[path];
  // A closed standard descriptor is the lowest free one, as on the system;
  // otherwise files start past the inherited descriptors.
  int fd = 0;
  while (fd <= detail::kStderr && descriptor(fd)) ++fd;
  if (fd > detail::kStderr) fd = kFirstOpenFd;
  while (descriptor(fd)) ++fd;
  FakeDescriptor& d = active->fds[fd];
  d = FakeDescriptor{};
  d.open = true;
  d.path = path;
  return fd;
}

std::int64_t fake_seek(int fd, std::int64_t offset, detail::Seek whence) {
  long fault;
  if (take_fault(Call::seek, fault)) return fault;
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  if (d->path.empty()) return -ESPIPE;
  const auto size = static_cast<std::int64_t>(active->files[d->path].data.size());
  const std::int64_t base = whence == detail::Seek::set       ? 0
                            : whence == detail::Seek::current ? d->position
                                                              : size;
  if (base + offset < 0) return -EINVAL;
  d->position = base + offset;
  return d->position;
}

int fake_truncate(int fd, std::int64_t length) {
  long fault;
  if (take_fault(Call::truncate, fault)) return static_cast<int>(fault);
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  if (d->path.empty()) return -EINVAL;
  active->files[d->path].data.resize(static_cast<std::size_t>(length));
  return 0;
}

int fake_close(int fd) {
  long fault;
  if (take_fault(Call::close, fault)) return static_cast<int>(fault);
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  d->open = false;
  return 0;
}

int fake_query_device(int fd) {
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  return d->terminal ? 1 : 0;
}

int fake_check_open(int fd) {
  return descriptor(fd) ? 0 : -EBADF;
}

int fake_query_fifo(const char* path) {
  auto it = active->files.find(path);
  if (it == active->files.end()) return -ENOENT;
  return it->second.fifo ? 1 : 0;
}

int fake_set_signal(int signal, detail::SignalAction action, detail::SignalHandler handler) {
  if (signal == SIGFPE) detail::posix_set_signal(signal, action, handler);
  const auto& ignored = active->ignored_at_start;
  const auto before = active->signal_actions.find(signal);
  const bool was_ignored = before != active->signal_actions.end()
                               ? before->second == detail::SignalAction::ignore
                               : std::find(ignored.begin(), ignored.end(), signal) != ignored.end();
  active->signal_actions[signal] = action;
  active->handlers[signal] = action == detail::SignalAction::handle ? handler : nullptr;
  return was_ignored ? 1 : 0;
}

int fake_raise_signal(int signal) {
  active->raised.push_back(signal);
  return 0;
}

const char* fake_getenv(const char* name) {
  auto it = active->environment.find(name);
  return it == active->environment.end() ? nullptr : it->second.c_str();
}

// A terminal drops its typed-ahead input: the reads not yet taken.
int fake_discard_input(int fd) {
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  ++d->discards;
  d->reads.resize(d->next_read);
  return 0;
}

__attribute__((noreturn)) void fake_exit(int status) {
  throw ExitUnwind{status};
}

}  // namespace

FakePlatform::FakePlatform(bool stdin_terminal, bool stdout_terminal) {
  for (int fd : {0, 1, 2}) fds[fd].open = true;
  fds[0].terminal = stdin_terminal;
  fds[1].terminal = stdout_terminal;
}

int FakePlatform::run(const std::function<void()>& body) {
  active = this;
  detail::platform = detail::Platform{
      fake_read,         fake_write,        fake_open,          fake_seek,       fake_truncate,
      fake_close,        fake_query_device, fake_check_open,    fake_query_fifo, fake_set_signal,
      fake_raise_signal, fake_getenv,       fake_discard_input, fake_exit};
  std::vector<std::string> argv_storage{"program"};
  argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  int status;
  try {
    detail::start_up(static_cast<int>(argv_storage.size()), argv.data());
    body();
    detail::terminate(0);
  } catch (const ExitUnwind& e) {
    status = e.status;
  }
  // Leave the process as the tests found it.
  set_environment(kHostDefault);
  detail::platform = detail::posix_platform;
  active = nullptr;
  return status;
}

std::string FakePlatform::output(int fd) const {
  std::string all;
  auto it = fds.find(fd);
  if (it != fds.end())
    for (const std::string& w : it->second.writes) all += w;
  return all;
}

}  // namespace rtsup::test
