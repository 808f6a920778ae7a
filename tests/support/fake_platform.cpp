/*
 * Runs a test body against an in-memory operating system, so that whole sessions, their exit
 * included, happen inside the test process. FakePlatform::run puts the fake calls into
 * detail::platform, starts the support layer, runs the body and turns the final exit into a
 * returned status. The calls work on the descriptors, files and environment of one FakePlatform,
 * reached through a file-wide pointer that is set only while run is busy. Calls that can be made
 * to fail first count themselves and look for a planned fault, before they touch any state.
 */
#include "fake_platform.h"

#include <cerrno>
#include <cstring>

#include "arith.h"
#include "entry.h"
#include "fp_environment.h"
#include "platform_calls.h"
#include "termination.h"

namespace rtsup::test {
namespace {

// The platform of the run in progress, null outside it. The fake calls are plain functions without
// a context argument, so this is their only way to the test's state.
FakePlatform* active;

// The exit entry ends a faked run by throwing this to FakePlatform::run, so
// that the test's own frames are unwound and their destructors run. It passes
// through the support layer's frames, which are built without exceptions:
// they have no cleanups to run, and the layer is built with asynchronous
// unwind tables (rtsup/CMakeLists.txt) so that the unwinder can pass them,
// the trap handler's frame and the signal frame included.
struct ExitUnwind {
  int status;
};

// Counts the call whether or not a fault is planned, over all descriptors together and from 1: a
// fault with nth 2 on Call::read hits the second read, whichever descriptor it is on. Without a
// match, result is left unset and must not be used.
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

// Null for a descriptor that was never opened and for one already closed, whose entry stays in the
// map.
FakeDescriptor* descriptor(int fd) {
  auto it = active->fds.find(fd);
  return it == active->fds.end() || !it->second.open ? nullptr : &it->second;
}

long fake_read(int fd, void* buf, std::size_t n) {
  long fault;
  // An injected result leaves the position and the scripted chunks alone, so a retried read meets
  // the same data.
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
  // Without a file, each read takes from one scripted chunk at most, which lets a test choose the
  // read boundaries. A 10-byte chunk read with n = 4 gives 4 bytes and keeps 6 for the next call.
  // An empty chunk gives one 0, an end of input that later chunks can follow.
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
    // Zero or an error ends the call with nothing recorded; a positive fault is a short write, so
    // 1 accepts just the first byte.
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
    // A write beyond the end fills the gap with NUL bytes: 3 bytes of data, position 5 and n = 2
    // give 7 bytes, of which bytes 3 and 4 are NUL.
    if (data.size() < pos + n) data.resize(pos + n);
    data.replace(pos, n, p, n);
    d->position += static_cast<std::int64_t>(n);
  }
  if (active->deliver_signal && active->counts[Call::write] == active->deliver_at_write) {
    const int sig = active->deliver_signal;
    // Cleared before the handler runs, since the handler may write again or end the run by
    // unwinding and not come back here.
    active->deliver_signal = 0;
    if (active->ending_handler) active->ending_handler(sig);
  }
  return static_cast<long>(n);
}

int fake_open(const char* path, detail::OpenMode mode) {
  long fault;
  if (take_fault(Call::open, fault)) return static_cast<int>(fault);
  auto it = active->files.find(path);
  if (it != active->files.end() && it->second.open_error) return -it->second.open_error;
  const bool exists = it != active->files.end();
  // A dangling name is taken but leads nowhere: a plain open gets ENOENT and an exclusive create
  // EEXIST, as with a symbolic link whose target is missing.
  const bool found = exists && !it->second.dangling;
  if (mode != detail::OpenMode::create_exclusive && !found) return -ENOENT;
  if (mode == detail::OpenMode::create_exclusive && exists) return -EEXIST;
  const int same_as = it != active->files.end() ? it->second.same_as_fd : -1;
  std::string reached = path;
  // The name leads to what another descriptor has open; that path is empty when the descriptor is
  // a pipe or terminal, and then no file entry is made.
  if (same_as >= 0) reached = active->fds[same_as].path;
  if (!reached.empty()) active->files[reached];
  // A closed standard descriptor is the lowest free one, as on the system;
  // otherwise files start past the inherited descriptors.
  int fd = 0;
  while (fd <= detail::kStderr && descriptor(fd)) ++fd;
  if (fd > detail::kStderr) fd = kFirstOpenFd;
  while (descriptor(fd)) ++fd;
  FakeDescriptor& d = active->fds[fd];
  // A reused number starts afresh, which also drops the writes recorded under it before.
  d = FakeDescriptor{};
  d.open = true;
  d.path = reached;
  d.same_as = same_as;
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
  // Only a target before the start is refused; one past the end is allowed, and a later write
  // fills the gap.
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
  // The position does not move, so the caller has to seek before writing from the start again.
  active->files[d->path].data.resize(static_cast<std::size_t>(length));
  return 0;
}

int fake_close(int fd) {
  long fault;
  if (take_fault(Call::close, fault)) return static_cast<int>(fault);
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  // The entry is kept, so output() still returns what was written before the close.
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
  if (it == active->files.end() || it->second.dangling) return -ENOENT;
  return it->second.fifo ? 1 : 0;
}

// A descriptor reaches its file, or else its own pipe or terminal.
int fake_identify(int fd, detail::FileIdentity& id) {
  long fault;
  if (take_fault(Call::identify, fault)) return static_cast<int>(fault);
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  // Following the link counts as a further identify call, so one query on such a descriptor uses
  // up two places in the fault count.
  if (d->same_as >= 0) return fake_identify(d->same_as, id);
  if (!d->path.empty()) {
    // The leading 1 for files and 0 for pipes and terminals keeps a path's hash from matching a
    // descriptor number.
    id = {1, std::hash<std::string>{}(d->path),
          active->files[d->path].fifo ? detail::FileType::fifo : detail::FileType::regular};
  } else {
    id = {0, static_cast<std::uint64_t>(fd),
          d->terminal ? detail::FileType::other : detail::FileType::fifo};
  }
  return 0;
}

int fake_lock_file(int fd) {
  long fault;
  if (take_fault(Call::lock, fault)) return static_cast<int>(fault);
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  if (!d->path.empty() && active->files[d->path].locked_elsewhere) return -EAGAIN;
  d->locked = true;
  return 0;
}

int fake_wait_until_ready(int fd, detail::Readiness) {
  long fault;
  if (take_fault(Call::wait, fault)) return static_cast<int>(fault);
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  // Returns at once; the count lets a test see that the caller waited instead of spinning.
  ++d->waits;
  return 0;
}

int fake_stop_waiting(int fd) {
  FakeDescriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  d->never_waits = true;
  return 0;
}

int fake_ignore_broken_pipes() {
  active->broken_pipes_ignored = true;
  return active->broken_pipe_event;
}

void fake_ignore_file_size_limit() {
  active->file_size_limit_ignored = true;
}

void fake_catch_traps(detail::TrapHandler trap) {
  // Traps are caught for real, because the arithmetic under test runs on the real processor.
  detail::os::catch_traps(trap);
  active->traps_caught = true;
}

void fake_catch_endings(detail::EndingHandler ending) {
  active->ending_handler = ending;
}

void fake_restore_endings() {
  if (const int sig = active->second_signal) {
    // The second signal arrives while the handler is still in place, and is cleared first so that
    // a nested call does not deliver it again.
    active->second_signal = 0;
    active->ending_handler(sig);
  }
  active->endings_restored = true;
}

__attribute__((noreturn)) void fake_exit(int status);

// The stand-in for the death by the event: the status a shell shows for it.
__attribute__((noreturn)) void fake_end_by_event(int event) {
  // Event 2, for example, ends the run with status 130.
  constexpr int kSignalStatusBase = 128;
  active->ended_by.push_back(event);
  fake_exit(kSignalStatusBase + event);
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
  // A partly read chunk goes too, because next_read still points at it.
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

// The status comes only from the exit entry's exception: a body that returns normally is ended by
// terminate(0), which reaches the same entry.
int FakePlatform::run(const std::function<void()>& body) {
  active = this;
  detail::platform = detail::Platform{
      .read = fake_read,
      .write = fake_write,
      .open = fake_open,
      .seek = fake_seek,
      .truncate = fake_truncate,
      .close = fake_close,
      .query_device = fake_query_device,
      .check_open = fake_check_open,
      .query_fifo = fake_query_fifo,
      .identify = fake_identify,
      .lock_file = fake_lock_file,
      .wait_until_ready = fake_wait_until_ready,
      .stop_waiting = fake_stop_waiting,
      .terminal_shows_cp866 = [] { return false; },  // the locale decides, as on POSIX
      .discard_input = fake_discard_input,
      .ignore_broken_pipes = fake_ignore_broken_pipes,
      .ignore_file_size_limit = fake_ignore_file_size_limit,
      .catch_traps = fake_catch_traps,
      .catch_endings = fake_catch_endings,
      .restore_endings = fake_restore_endings,
      .end_by_event = fake_end_by_event,
      .program_arguments = [](int&, char**&) {},  // the test gives them
      .getenv = fake_getenv,
      .exit = fake_exit,
  };
  // Owns the characters argv points to, so it must stay unchanged and alive until the run has
  // ended.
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
  detail::platform = detail::host_platform;
  active = nullptr;
  return status;
}

// Joins the accepted writes in order, for closed descriptors too; an unknown descriptor gives an
// empty string.
std::string FakePlatform::output(int fd) const {
  std::string all;
  auto it = fds.find(fd);
  if (it != fds.end())
    for (const std::string& w : it->second.writes) all += w;
  return all;
}

}  // namespace rtsup::test
