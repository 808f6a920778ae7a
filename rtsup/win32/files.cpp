// Files and the inherited streams on Windows.
//
// The layer's descriptors are indices into a small table of handles: 0, 1
// and 2 are the standard handles, 3 and 4 the auxiliary and printer streams
// when the C run-time library inherited them from its parent, and an open
// takes the lowest free entry, as on POSIX.
//
// A console is reached through its own calls, so that the programs' code
// page 866 texts show as they are whatever code page the console is set to:
// each byte goes out as its code page 866 character by WriteConsoleW, and
// ReadConsoleW's characters come in as code page 866 bytes. Pipes, files and
// other devices get and give the bytes as they are.
#include <io.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "platform_calls.h"
#include "win32.h"

namespace rtsup::detail {
namespace {

// Not in every SDK's headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED

}  // namespace

int win32::failure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return -ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:  // a file another program is writing
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return -EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return -EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
      return -EMFILE;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
      return -EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return -ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:  // full for this user
      return -ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the pipe's reader has gone
      return -EPIPE;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
      return -ENXIO;
    case ERROR_INVALID_HANDLE:
      return -EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return -ENOMEM;
    case ERROR_OPERATION_ABORTED:  // Ctrl-C cut a console read, or a write that waits, short
      return -EINTR;
    default:
      return -EIO;
  }
}

int win32::last_failure() {
  return failure(GetLastError());
}

std::size_t win32::to_cp866(const wchar_t* w, std::size_t n, char* out) {
  if (n == 0) return 0;
  const int k = WideCharToMultiByte(kCodePage866, WC_NO_BEST_FIT_CHARS, w, static_cast<int>(n), out,
                                    static_cast<int>(n), "?", nullptr);
  return k > 0 ? static_cast<std::size_t>(k) : 0;
}

namespace {

constexpr int kDescriptors = 64;
constexpr int kStandardHandles = 3;
// Console calls take at most this many characters at a time.
constexpr std::size_t kConsoleChunk = 512;
// Windows takes names of up to 32767 UTF-16 units under the \\?\ prefix.
constexpr std::size_t kWideNameMax = 32768;
// What identify gives as the device of what is no file on a volume.
constexpr std::uint64_t kNoVolume = ~std::uint64_t{0};
// How long a wait for a pipe that does not wait pauses.
constexpr DWORD kNoWaitPauseMs = 10;

enum class Stream : std::uint8_t { console, disk, pipe, other };

struct Descriptor {
  HANDLE handle;  // nullptr when the entry is free
  Stream stream;
  bool readable, writable;
  bool owned;  // opened here, so closed here
};

Descriptor table[kDescriptors];
bool table_ready;

Stream stream_of(HANDLE h) {
  DWORD mode;
  if (GetConsoleMode(h, &mode)) return Stream::console;
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      return Stream::disk;
    case FILE_TYPE_PIPE:
      return Stream::pipe;
    default:
      return Stream::other;
  }
}

void take(int fd, HANDLE h, bool owned, bool readable, bool writable) {
  table[fd] = Descriptor{h, stream_of(h), readable, writable, owned};
}

// The handles the program started with. A standard handle that is missing
// (a program started without a console) leaves its entry free: the layer
// then finds the descriptor closed, as on POSIX.
void start_table() {
  table_ready = true;
  constexpr DWORD kStandard[kStandardHandles] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                 STD_ERROR_HANDLE};
  for (int fd = 0; fd < kStandardHandles; ++fd) {
    const HANDLE h = GetStdHandle(kStandard[fd]);
    if (h && h != INVALID_HANDLE_VALUE) take(fd, h, false, true, true);
  }
  // msvcrt answers -1 for a descriptor it did not inherit.
  for (int fd = kStandardHandles; fd < kInheritedHandles; ++fd) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h && h != INVALID_HANDLE_VALUE) take(fd, h, false, true, true);
  }
}

Descriptor* descriptor(int fd) {
  if (!table_ready) start_table();
  if (fd < 0 || fd >= kDescriptors || !table[fd].handle) return nullptr;
  return &table[fd];
}

long read_console(HANDLE h, char* buf, std::size_t n) {
  wchar_t w[kConsoleChunk];
  if (n > kConsoleChunk) n = kConsoleChunk;
  DWORD got = 0;
  SetLastError(ERROR_SUCCESS);
  const BOOL ok = ReadConsoleW(h, w, static_cast<DWORD>(n), &got, nullptr);
  // Ctrl-C or Ctrl-Break cuts the read short while its handler starts on a
  // thread of its own: an interrupted read, to be made again.
  if (got == 0 && GetLastError() == ERROR_OPERATION_ABORTED) return -EINTR;
  if (!ok) return win32::last_failure();
  return static_cast<long>(win32::to_cp866(w, got, buf));
}

long write_console(HANDLE h, const char* p, std::size_t n) {
  wchar_t w[kConsoleChunk];
  if (n > kConsoleChunk) n = kConsoleChunk;
  // Code page 866 has a character for every byte, each one UTF-16 unit.
  const int k =
      MultiByteToWideChar(win32::kCodePage866, 0, p, static_cast<int>(n), w, static_cast<int>(n));
  if (k <= 0) return win32::last_failure();
  DWORD put = 0;
  if (!WriteConsoleW(h, w, static_cast<DWORD>(k), &put, nullptr)) return win32::last_failure();
  return static_cast<long>(put);
}

bool starts_with(const wchar_t* s, const wchar_t* prefix) {
  return std::wcsncmp(s, prefix, std::wcslen(prefix)) == 0;
}

// The name the layer gives, as the system's: converted from its bytes (the
// command line's UTF-8 for an argument, else code page 866), made whole
// (the current folder before a relative one, "." and ".." resolved, "/" as
// "\"), and with the \\?\ prefix, so that its length is not bound by
// MAX_PATH. A device name that Windows keeps (COM2, LPT2) stays a device.
bool system_name(const char* path, wchar_t* out) {
  static wchar_t given[kWideNameMax];
  const bool utf8 = win32::is_argument(path);
  if (MultiByteToWideChar(utf8 ? CP_UTF8 : win32::kCodePage866, utf8 ? MB_ERR_INVALID_CHARS : 0,
                          path, -1, given, static_cast<int>(kWideNameMax)) <= 0)
    return false;
  static constexpr wchar_t kLong[] = L"\\\\?\\";
  static constexpr wchar_t kLongUnc[] = L"\\\\?\\UNC\\";
  static constexpr wchar_t kDevice[] = L"\\\\.\\";
  if (starts_with(given, kLong) || starts_with(given, kDevice)) {
    std::wcscpy(out, given);
    return true;
  }
  constexpr std::size_t kRoom = sizeof kLongUnc / sizeof(wchar_t) - 1;  // for the longest prefix
  wchar_t* whole = out + kRoom;
  const DWORD k = GetFullPathNameW(given, kWideNameMax - kRoom, whole, nullptr);
  if (k == 0 || k >= kWideNameMax - kRoom) return false;
  const wchar_t* prefix = kLong;
  const wchar_t* rest = whole;
  if (starts_with(whole, kDevice)) {
    prefix = L"";
  } else if (whole[0] == L'\\' && whole[1] == L'\\') {
    prefix = kLongUnc;  // \\server\share\... as \\?\UNC\server\share\...
    rest = whole + 2;
  }
  const std::size_t np = std::wcslen(prefix);
  std::memmove(out + np, rest, (std::wcslen(rest) + 1) * sizeof(wchar_t));
  std::wmemcpy(out, prefix, np);
  return true;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Whether the file of `name` is the one the program's standard output or
// error writes (tabfun1 rows.txt > rows.txt): that handle, a writer, makes
// the open that refuses a second writer fail. The layer writes such a file
// through the stream, as on POSIX, once it has an open of it to compare;
// that open shares the file with the stream. Asked of the file's
// attributes only, which any open of it allows.
bool is_standard_output_file(const wchar_t* name) {
  const HANDLE probe = CreateFileW(name, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION file, stream;
  bool same = false;
  if (GetFileInformationByHandle(probe, &file)) {
    for (const int fd : {kStdout, kStderr}) {
      const Descriptor& d = table[fd];
      if (d.handle && d.stream == Stream::disk && GetFileInformationByHandle(d.handle, &stream) &&
          same_file(file, stream))
        same = true;
    }
  }
  CloseHandle(probe);
  SetLastError(ERROR_SHARING_VIOLATION);  // the open's own failure, should it stand
  return same;
}

int free_descriptor() {
  for (int fd = 0; fd < kDescriptors; ++fd)
    if (!table[fd].handle) return fd;
  return -1;
}

}  // namespace

HANDLE win32::console_of(int fd) {
  const Descriptor* d = descriptor(fd);
  return d && d->stream == Stream::console ? d->handle : nullptr;
}

namespace os {

long read(int fd, void* buf, std::size_t n) {
  Descriptor* d = descriptor(fd);
  if (!d || !d->readable) return -EBADF;
  auto* p = static_cast<char*>(buf);
  if (d->stream == Stream::console) return read_console(d->handle, p, n);
  constexpr std::size_t kMaxRead = 1u << 30;
  DWORD got = 0;
  if (!ReadFile(d->handle, p, static_cast<DWORD>(n < kMaxRead ? n : kMaxRead), &got, nullptr)) {
    // The writer of a pipe has gone: the end of its data.
    const DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
    // An empty pipe that another user of it made not to wait.
    if (e == ERROR_NO_DATA && d->stream == Stream::pipe) return -EAGAIN;
    return win32::failure(e);
  }
  return static_cast<long>(got);
}

long write(int fd, const void* buf, std::size_t n) {
  Descriptor* d = descriptor(fd);
  // Writing a descriptor opened for reading only fails as on POSIX, so that
  // a standard handle given the null device at start-up refuses output as
  // the missing handle would.
  if (!d || !d->writable) return -EBADF;
  const auto* p = static_cast<const char*>(buf);
  if (d->stream == Stream::console) return write_console(d->handle, p, n);
  constexpr std::size_t kMaxWrite = 1u << 30;
  DWORD put = 0;
  if (!WriteFile(d->handle, p, static_cast<DWORD>(n < kMaxWrite ? n : kMaxWrite), &put, nullptr))
    return win32::last_failure();
  // A pipe that does not wait takes nothing when it has no room.
  if (put == 0 && n > 0 && d->stream == Stream::pipe) return -EAGAIN;
  return static_cast<long>(put);
}

int open(const char* path, OpenMode mode) {
  if (!table_ready) start_table();
  static wchar_t name[kWideNameMax];
  if (!system_name(path, name)) return -EINVAL;
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  // A second writer is refused, while readers may look at the file.
  DWORD share = FILE_SHARE_READ;
  switch (mode) {
    case OpenMode::existing:
      break;
    case OpenMode::create_exclusive:
      disposition = CREATE_NEW;
      break;
    case OpenMode::write_only:
      access = GENERIC_WRITE;
      break;
    case OpenMode::read_only:
      access = GENERIC_READ;
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
  }
  const int fd = free_descriptor();
  if (fd < 0) return -EMFILE;
  HANDLE h = CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION &&
      disposition == OPEN_EXISTING && is_standard_output_file(name))
    h = CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::last_failure();
  take(fd, h, true, (access & GENERIC_READ) != 0, (access & GENERIC_WRITE) != 0);
  return fd;
}

std::int64_t seek(int fd, std::int64_t offset, Seek whence) {
  Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  // A pipe or a device has no position; the system would not always say so.
  if (d->stream != Stream::disk) return -ESPIPE;
  DWORD method = FILE_BEGIN;
  if (whence == Seek::current) method = FILE_CURRENT;
  if (whence == Seek::end) method = FILE_END;
  LARGE_INTEGER to, at;
  to.QuadPart = offset;
  if (!SetFilePointerEx(d->handle, to, &at, method)) return win32::last_failure();
  return at.QuadPart;
}

int truncate(int fd, std::int64_t length) {
  Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  if (d->stream != Stream::disk) return -EINVAL;
  // The end of file is set where the file pointer is; the pointer then goes
  // back where it was, as ftruncate leaves it.
  LARGE_INTEGER zero, at, to;
  zero.QuadPart = 0;
  to.QuadPart = length;
  if (!SetFilePointerEx(d->handle, zero, &at, FILE_CURRENT)) return win32::last_failure();
  int r = 0;
  if (!SetFilePointerEx(d->handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(d->handle))
    r = win32::last_failure();
  if (!SetFilePointerEx(d->handle, at, nullptr, FILE_BEGIN) && r == 0) r = win32::last_failure();
  return r;
}

int close(int fd) {
  Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  const Descriptor was = *d;
  *d = Descriptor{};
  if (was.owned && !CloseHandle(was.handle)) return win32::last_failure();
  return 0;
}

int query_device(int fd) {
  const Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  // What a terminal is on POSIX: the console. The null device and a serial
  // port are character devices too, but keyboard and screen they are not.
  return d->stream == Stream::console ? 1 : 0;
}

int check_open(int fd) {
  return descriptor(fd) ? 0 : -EBADF;
}

int identify(int fd, FileIdentity& identity) {
  const Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  switch (d->stream) {
    case Stream::disk: {
      // The volume and the file's index name a file as device and inode do.
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(d->handle, &info)) return win32::last_failure();
      identity.device = info.dwVolumeSerialNumber;
      identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
      identity.type = FileType::regular;
      return 0;
    }
    case Stream::pipe:
      // A pipe has no index: its handle stands for it, which tells two
      // pipes apart though not two handles of one.
      identity.device = kNoVolume;
      identity.file = reinterpret_cast<std::uintptr_t>(d->handle);
      identity.type = FileType::fifo;
      return 0;
    case Stream::console:
    case Stream::other:
      break;
  }
  identity.device = kNoVolume;
  identity.file = reinterpret_cast<std::uintptr_t>(d->handle);
  identity.type = FileType::other;
  return 0;
}

int lock_file(int fd) {
  // The sharing mode of the open already refuses every other writer for as
  // long as it stays open: that is the lock. A byte-range lock would keep
  // readers out as well.
  return descriptor(fd) ? 0 : -EBADF;
}

int wait_until_ready(int fd, Readiness) {
  // Only a pipe that another user of it made not to wait gets here, and
  // Windows has no call that waits until a pipe has room or data: a short
  // pause, then the call is made again.
  if (!descriptor(fd)) return -EBADF;
  Sleep(kNoWaitPauseMs);
  return 0;
}

int stop_waiting(int fd) {
  Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  if (d->stream != Stream::pipe) return 0;  // a disk file's writes end by themselves
  DWORD mode = PIPE_NOWAIT;
  return SetNamedPipeHandleState(d->handle, &mode, nullptr, nullptr) ? 0 : win32::last_failure();
}

int query_fifo(const char* path) {
  // A named pipe, \\.\pipe\NAME, with either kind of slash.
  constexpr char kPipe[] = "//./pipe/";
  for (std::size_t i = 0; i + 1 < sizeof kPipe; ++i) {
    const char c = path[i] == '\\' ? '/' : path[i];
    if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != kPipe[i]) return 0;
  }
  return 1;
}

}  // namespace os
}  // namespace rtsup::detail
