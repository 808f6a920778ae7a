// The platform table of the fault-test builds of the programs: every call goes
// to the host's calls that the shipped programs use, except the calls a fault
// plan names. This file puts the table in force before the program starts;
// the shipped programs carry none of it.
//
// RTSUP_FAULTS, read at the first call: faults separated by commas, each
// KIND[:FD]@N=R. The N-th call (from 1) of KIND (read, write, open, seek,
// truncate, close, fifo, identify, lock, wait), counted over all descriptors
// or, with :FD, on that descriptor only, returns R instead of what the
// system says; N is * for every call of the kind:
//   read, write  R <= 0: returns R (0, or a negative errno) without the call;
//                R > 0: the call is made for at most R bytes.
//   open, seek, truncate, fifo, identify, lock, wait  R < 0: returns R
//                without the call (fifo: the query whether a path names a
//                FIFO; identify: what a descriptor reaches; lock: the lock
//                of a unit's file; wait: the wait until a descriptor is
//                ready).
//   close        R < 0: the descriptor is closed all the same, R returned.
// Example: "write:3@2=-28,read@1=0", or "read@*=1" for a read of one byte
// at a time.
//
// RTSUP_FAULT_TRACE names a file that receives, when the process ends, one
// line per call in call order: "KIND FD BYTES RESULT" (BYTES is the count asked
// for by a read or a write, else 0; FD is -1 for an open).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The shipped calls themselves, so that the fault runs exercise exactly them.
#include "platform_calls.h"

namespace rtsup::detail {
namespace {

enum Kind {
  kRead,
  kWrite,
  kOpen,
  kSeek,
  kTruncate,
  kClose,
  kFifo,
  kIdentify,
  kLock,
  kWait,
  kKinds
};
constexpr const char* kKindNames[kKinds] = {"read",  "write", "open",     "seek", "truncate",
                                            "close", "fifo",  "identify", "lock", "wait"};

constexpr int kMaxFaults = 16;
constexpr int kCountedFds = 64;  // descriptors counted one by one
constexpr int kMaxTrace = 8192;

struct Fault {
  Kind kind;
  int fd;    // -1: any descriptor
  long nth;  // kEvery: every call
  long result;
};
constexpr long kEvery = 0;

struct TraceEntry {
  Kind kind;
  int fd;
  long bytes;
  long result;
};

Fault faults[kMaxFaults];
int fault_count;
bool plan_read;
long calls[kKinds];
long calls_on[kKinds][kCountedFds];
TraceEntry trace[kMaxTrace];
int trace_count;
bool trace_overflow;

[[noreturn]] void bad_plan(const char* plan) {
  static constexpr char kMsg[] = "RTSUP_FAULTS: cannot read the fault plan\n";
  (void)!::write(kStderr, kMsg, sizeof kMsg - 1);
  (void)!::write(kStderr, plan, std::strlen(plan));
  ::_exit(97);
}

bool parse_fault(const char*& p, Fault& f) {
  int k = 0;
  for (; k < kKinds; ++k) {
    const std::size_t n = std::strlen(kKindNames[k]);
    if (std::strncmp(p, kKindNames[k], n) == 0 && (p[n] == ':' || p[n] == '@')) {
      p += n;
      break;
    }
  }
  if (k == kKinds) return false;
  f.kind = static_cast<Kind>(k);
  f.fd = -1;
  char* end = nullptr;
  if (*p == ':') {
    f.fd = static_cast<int>(std::strtol(p + 1, &end, 10));
    if (end == p + 1 || f.fd < 0 || f.fd >= kCountedFds) return false;
    p = end;
  }
  if (*p != '@') return false;
  if (p[1] == '*') {
    f.nth = kEvery;
    end = const_cast<char*>(p + 2);
  } else {
    f.nth = std::strtol(p + 1, &end, 10);
    if (end == p + 1 || f.nth < 1) return false;
  }
  if (*end != '=') return false;
  p = end + 1;
  f.result = std::strtol(p, &end, 10);
  if (end == p) return false;
  p = end;
  // Only reads and writes can succeed in part.
  return f.result < 0 || f.kind == kRead || f.kind == kWrite;
}

void read_plan() {
  plan_read = true;
  const char* plan = std::getenv("RTSUP_FAULTS");
  if (!plan || !*plan) return;
  for (const char* p = plan;;) {
    if (fault_count == kMaxFaults || !parse_fault(p, faults[fault_count])) bad_plan(plan);
    ++fault_count;
    if (*p == '\0') break;
    if (*p++ != ',') bad_plan(plan);
  }
}

// Counts the call and returns the fault that applies to it, if any.
const Fault* count_call(Kind kind, int fd) {
  if (!plan_read) read_plan();
  const long nth = ++calls[kind];
  const long nth_on = fd >= 0 && fd < kCountedFds ? ++calls_on[kind][fd] : 0;
  for (int i = 0; i < fault_count; ++i) {
    const Fault& f = faults[i];
    const long n = f.fd < 0 ? nth : nth_on;
    if (f.kind == kind && (f.fd < 0 || f.fd == fd) && (f.nth == kEvery || f.nth == n)) return &f;
  }
  return nullptr;
}

void record(Kind kind, int fd, long bytes, long result) {
  if (trace_count == kMaxTrace) {
    trace_overflow = true;
    return;
  }
  trace[trace_count++] = TraceEntry{kind, fd, bytes, result};
}

std::size_t limit(std::size_t n, const Fault* f) {
  return f && static_cast<std::size_t>(f->result) < n ? static_cast<std::size_t>(f->result) : n;
}

long fault_read(int fd, void* buf, std::size_t n) {
  const Fault* f = count_call(kRead, fd);
  const long r = f && f->result <= 0 ? f->result : os::read(fd, buf, limit(n, f));
  record(kRead, fd, static_cast<long>(n), r);
  return r;
}

long fault_write(int fd, const void* buf, std::size_t n) {
  const Fault* f = count_call(kWrite, fd);
  const long r = f && f->result <= 0 ? f->result : os::write(fd, buf, limit(n, f));
  record(kWrite, fd, static_cast<long>(n), r);
  return r;
}

int fault_open(const char* path, OpenMode mode) {
  const Fault* f = count_call(kOpen, -1);
  const int r = f ? static_cast<int>(f->result) : os::open(path, mode);
  record(kOpen, -1, 0, r);
  return r;
}

std::int64_t fault_seek(int fd, std::int64_t offset, Seek whence) {
  const Fault* f = count_call(kSeek, fd);
  const std::int64_t r = f ? f->result : os::seek(fd, offset, whence);
  record(kSeek, fd, 0, static_cast<long>(r));
  return r;
}

int fault_query_fifo(const char* path) {
  const Fault* f = count_call(kFifo, -1);
  const int r = f ? static_cast<int>(f->result) : os::query_fifo(path);
  record(kFifo, -1, 0, r);
  return r;
}

int fault_truncate(int fd, std::int64_t length) {
  const Fault* f = count_call(kTruncate, fd);
  const int r = f ? static_cast<int>(f->result) : os::truncate(fd, length);
  record(kTruncate, fd, 0, r);
  return r;
}

int fault_identify(int fd, FileIdentity& identity) {
  const Fault* f = count_call(kIdentify, fd);
  const int r = f ? static_cast<int>(f->result) : os::identify(fd, identity);
  record(kIdentify, fd, 0, r);
  return r;
}

int fault_lock_file(int fd) {
  const Fault* f = count_call(kLock, fd);
  const int r = f ? static_cast<int>(f->result) : os::lock_file(fd);
  record(kLock, fd, 0, r);
  return r;
}

int fault_wait_until_ready(int fd, Readiness readiness) {
  const Fault* f = count_call(kWait, fd);
  const int r = f ? static_cast<int>(f->result) : os::wait_until_ready(fd, readiness);
  record(kWait, fd, 0, r);
  return r;
}

int fault_close(int fd) {
  const Fault* f = count_call(kClose, fd);
  const int real = os::close(fd);
  const int r = f ? static_cast<int>(f->result) : real;
  record(kClose, fd, 0, r);
  return r;
}

void write_trace() {
  const char* path = std::getenv("RTSUP_FAULT_TRACE");
  if (!path || !*path) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[96];
  for (int i = 0; i < trace_count; ++i) {
    const TraceEntry& e = trace[i];
    const int n = std::snprintf(line, sizeof line, "%s %d %ld %ld\n", kKindNames[e.kind], e.fd,
                                e.bytes, e.result);
    (void)!::write(fd, line, static_cast<std::size_t>(n));
  }
  if (trace_overflow) (void)!::write(fd, "overflow\n", 9);
  ::close(fd);
}

__attribute__((noreturn)) void fault_exit(int status) {
  write_trace();
  os::exit(status);
}

constexpr Platform kFaultPlatform{
    .read = fault_read,
    .write = fault_write,
    .open = fault_open,
    .seek = fault_seek,
    .truncate = fault_truncate,
    .close = fault_close,
    .query_device = os::query_device,
    .check_open = os::check_open,
    .query_fifo = fault_query_fifo,
    .identify = fault_identify,
    .lock_file = fault_lock_file,
    .wait_until_ready = fault_wait_until_ready,
    .stop_waiting = os::stop_waiting,
    .terminal_shows_cp866 = os::terminal_shows_cp866,
    .discard_input = os::discard_input,
    .ignore_broken_pipes = os::ignore_broken_pipes,
    .ignore_file_size_limit = os::ignore_file_size_limit,
    .catch_traps = os::catch_traps,
    .catch_endings = os::catch_endings,
    .restore_endings = os::restore_endings,
    .end_by_event = os::end_by_event,
    .program_arguments = os::program_arguments,
    .getenv = os::getenv,
    .exit = fault_exit,
};

// In force before the program's first call.
struct PutInForce {
  PutInForce() { platform = kFaultPlatform; }
} put_in_force;

}  // namespace
}  // namespace rtsup::detail
