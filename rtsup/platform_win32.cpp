// Win32 implementation of the platform table.
//
// The layer's descriptors are indices into a small table of handles: 0, 1
// and 2 are the standard handles, 3 and 4 the auxiliary and printer streams
// when the C run-time library inherited them from its parent, and an open
// takes the lowest free entry, as POSIX does. Errors come back as the errno
// values the layer maps to its error numbers.
//
// A console is reached through its own calls, so that the programs' code
// page 866 texts show as they are whatever code page the console is set to:
// each byte goes out as its code page 866 character by WriteConsoleW, and
// ReadConsoleW's characters come in as code page 866 bytes. Pipes, files and
// other devices get and give the raw bytes.
#include "platform_win32.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "command_line.h"

namespace rtsup::detail {
namespace {

constexpr UINT kCodePage866 = 866;
constexpr int kDescriptors = 64;
// Console calls take at most this many characters at a time.
constexpr std::size_t kConsoleChunk = 512;
// Windows takes names of up to 32767 UTF-16 units under the "\\?\" prefix.
constexpr std::size_t kWideNameMax = 32768;

enum class Stream : std::uint8_t { console, disk, other };

struct Descriptor {
  HANDLE handle;  // nullptr when the entry is free
  Stream stream;
  bool readable, writable;
  bool owned;  // opened here, so closed here
};

Descriptor table[kDescriptors];
bool table_ready;

// The program's arguments as the command line gave them, in UTF-8.
int argument_count;
char** argument_list;

Stream stream_of(HANDLE h) {
  DWORD mode;
  if (GetConsoleMode(h, &mode)) return Stream::console;
  return GetFileType(h) == FILE_TYPE_DISK ? Stream::disk : Stream::other;
}

void take(int fd, HANDLE h, bool owned, bool readable, bool writable) {
  table[fd] = Descriptor{h, stream_of(h), readable, writable, owned};
}

// The handles the program started with. A standard handle that is missing
// (a program started without a console, or with the handle closed) leaves
// its entry free: the layer then finds the descriptor closed.
void start_table() {
  table_ready = true;
  constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd < 3; ++fd) {
    const HANDLE h = GetStdHandle(kStandard[fd]);
    if (h && h != INVALID_HANDLE_VALUE) take(fd, h, false, true, true);
  }
  for (int fd = 3; fd < kInheritedHandles; ++fd) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h && h != INVALID_HANDLE_VALUE) take(fd, h, false, true, true);
  }
}

Descriptor* descriptor(int fd) {
  if (!table_ready) start_table();
  if (fd < 0 || fd >= kDescriptors || !table[fd].handle) return nullptr;
  return &table[fd];
}

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
      return ENXIO;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_OPERATION_ABORTED:
      return EINTR;
    default:
      return EIO;
  }
}

long last_error() {
  return -errno_of(GetLastError());
}

// Each character a console read gave, as its code page 866 byte; a character
// that code page does not have becomes "?", never a look-alike: a name
// typed with it must not open another file.
std::size_t to_cp866(const wchar_t* w, std::size_t n, char* out) {
  if (n == 0) return 0;
  const int k = WideCharToMultiByte(kCodePage866, WC_NO_BEST_FIT_CHARS, w, static_cast<int>(n), out,
                                    static_cast<int>(n), "?", nullptr);
  return k > 0 ? static_cast<std::size_t>(k) : 0;
}

long read_console(HANDLE h, char* buf, std::size_t n) {
  wchar_t w[kConsoleChunk];
  if (n > kConsoleChunk) n = kConsoleChunk;
  DWORD got = 0;
  SetLastError(ERROR_SUCCESS);
  const BOOL ok = ReadConsoleW(h, w, static_cast<DWORD>(n), &got, nullptr);
  // Ctrl-C or Ctrl-Break cuts the read short; its handler runs on a thread of
  // its own, so the read is an interrupted one, to be made again.
  if (GetLastError() == ERROR_OPERATION_ABORTED && got == 0) return -EINTR;
  if (!ok) return last_error();
  return static_cast<long>(to_cp866(w, got, buf));
}

long write_console(HANDLE h, const char* p, std::size_t n) {
  wchar_t w[kConsoleChunk];
  if (n > kConsoleChunk) n = kConsoleChunk;
  // Code page 866 has a character for every byte, each one UTF-16 unit.
  const int k =
      MultiByteToWideChar(kCodePage866, 0, p, static_cast<int>(n), w, static_cast<int>(n));
  if (k <= 0) return last_error();
  DWORD put = 0;
  if (!WriteConsoleW(h, w, static_cast<DWORD>(k), &put, nullptr)) return last_error();
  return static_cast<long>(put);
}

bool same_bytes(const char* a, const char* b, std::size_t n) {
  return std::memcmp(a, b, n) == 0 && a[n] == '\0';
}

// Whether a name is one of the program's arguments (blanks around it aside,
// as the layer takes it): the command line's UTF-8 then. A name read from
// standard input is code page 866, the programs' own character set, typed
// through the console translation or given by a pipe.
bool is_argument(const char* path) {
  for (int i = 1; i < argument_count; ++i) {
    const char* a = argument_list[i];
    std::size_t n = std::strlen(a);
    while (n > 0 && a[0] == ' ') ++a, --n;
    while (n > 0 && a[n - 1] == ' ') --n;
    if (n > 0 && same_bytes(path, a, n)) return true;
  }
  return false;
}

// The name the layer gives, as the system's: converted from its bytes, made
// whole (the current folder before a relative one, "." and ".." resolved,
// "/" as "\"), and prefixed with "\\?\" so that its length is not bound by
// MAX_PATH. A device name that Windows keeps (COM2, LPT2) stays a device.
bool system_name(const char* path, wchar_t* out) {
  static wchar_t given[kWideNameMax];
  const UINT code_page = is_argument(path) ? CP_UTF8 : kCodePage866;
  const int n = MultiByteToWideChar(code_page, code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0,
                                    path, -1, given, static_cast<int>(kWideNameMax));
  if (n <= 0) return false;
  constexpr wchar_t kLong[] = L"\\\\?\\";
  constexpr wchar_t kLongUnc[] = L"\\\\?\\UNC\\";
  constexpr std::size_t kPrefix = sizeof kLongUnc / sizeof(wchar_t) - 1;
  if (std::wcsncmp(given, L"\\\\?\\", 4) == 0 || std::wcsncmp(given, L"\\\\.\\", 4) == 0) {
    std::wcscpy(out, given);
    return true;
  }
  wchar_t* whole = out + kPrefix;
  const DWORD k =
      GetFullPathNameW(given, static_cast<DWORD>(kWideNameMax - kPrefix), whole, nullptr);
  if (k == 0 || k >= kWideNameMax - kPrefix) return false;
  if (std::wcsncmp(whole, L"\\\\.\\", 4) == 0) {
    std::memmove(out, whole, (k + 1) * sizeof(wchar_t));
  } else if (whole[0] == L'\\' && whole[1] == L'\\') {
    // \\server\share\... becomes \\?\UNC\server\share\...
    std::memmove(out + kPrefix - 2, whole, (k + 1) * sizeof(wchar_t));
    std::wmemcpy(out, kLongUnc, kPrefix);
  } else {
    constexpr std::size_t kShort = sizeof kLong / sizeof(wchar_t) - 1;
    std::memmove(out + kShort, whole, (k + 1) * sizeof(wchar_t));
    std::wmemcpy(out, kLong, kShort);
  }
  return true;
}

int free_descriptor() {
  for (int fd = 0; fd < kDescriptors; ++fd)
    if (!table[fd].handle) return fd;
  return -1;
}

}  // namespace

long win32_read(int fd, void* buf, std::size_t n) {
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
    return -errno_of(e);
  }
  return static_cast<long>(got);
}

long win32_write(int fd, const void* buf, std::size_t n) {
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
    return last_error();
  return static_cast<long>(put);
}

int win32_open(const char* path, OpenMode mode) {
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
  const HANDLE h =
      CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  take(fd, h, true, (access & GENERIC_READ) != 0, (access & GENERIC_WRITE) != 0);
  return fd;
}

std::int64_t win32_seek(int fd, std::int64_t offset, Seek whence) {
  Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  // A pipe or a device has no position; the system would not always say so.
  if (d->stream != Stream::disk) return -ESPIPE;
  const DWORD method = whence == Seek::set       ? FILE_BEGIN
                       : whence == Seek::current ? FILE_CURRENT
                                                 : FILE_END;
  LARGE_INTEGER to, at;
  to.QuadPart = offset;
  if (!SetFilePointerEx(d->handle, to, &at, method)) return last_error();
  return at.QuadPart;
}

int win32_truncate(int fd, std::int64_t length) {
  Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  if (d->stream != Stream::disk) return -EINVAL;
  // The end of file is set where the file pointer is; the pointer then goes
  // back where it was, as ftruncate leaves it.
  LARGE_INTEGER zero, at, to;
  zero.QuadPart = 0;
  to.QuadPart = length;
  if (!SetFilePointerEx(d->handle, zero, &at, FILE_CURRENT)) return static_cast<int>(last_error());
  if (!SetFilePointerEx(d->handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(d->handle)) {
    const int r = static_cast<int>(last_error());
    SetFilePointerEx(d->handle, at, nullptr, FILE_BEGIN);
    return r;
  }
  if (!SetFilePointerEx(d->handle, at, nullptr, FILE_BEGIN)) return static_cast<int>(last_error());
  return 0;
}

int win32_close(int fd) {
  Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  const Descriptor was = *d;
  *d = Descriptor{};
  if (was.owned && !CloseHandle(was.handle)) return static_cast<int>(last_error());
  return 0;
}

int win32_query_device(int fd) {
  const Descriptor* d = descriptor(fd);
  if (!d) return -EBADF;
  // What a terminal is on POSIX: the console. The null device and a serial
  // port are character devices too, but keyboard and screen they are not.
  return d->stream == Stream::console ? 1 : 0;
}

int win32_check_open(int fd) {
  return descriptor(fd) ? 0 : -EBADF;
}

int win32_query_fifo(const char* path) {
  // A named pipe: \\.\pipe\NAME, with either kind of slash.
  constexpr char kPipe[] = "//./pipe/";
  for (std::size_t i = 0; i + 1 < sizeof kPipe; ++i) {
    const char c = path[i] == '\\' ? '/' : path[i];
    if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != kPipe[i]) return 0;
  }
  return 1;
}

const char* win32_getenv(const char* name) {
  // Values in code page 866, as everything the programs write: NO87's text
  // then shows on the console as it was given. Two values can be held at once.
  static char values[2][kWideNameMax];
  static int next;
  wchar_t wide_name[64];
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name, 64) <= 0) return nullptr;
  static wchar_t value[kWideNameMax];
  SetLastError(ERROR_SUCCESS);  // an empty value gives 0 too
  const DWORD n = GetEnvironmentVariableW(wide_name, value, static_cast<DWORD>(kWideNameMax));
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
  if (n >= kWideNameMax) return nullptr;
  char* out = values[next];
  next = 1 - next;
  out[to_cp866(value, n, out)] = '\0';
  return out;
}

const char* win32_locale_codeset() {
  // The console shows code page 866 characters whatever its own code page
  // says: the layer writes its bytes unchanged.
  return "CP866";
}

int win32_discard_input(int fd) {
  const Descriptor* d = descriptor(fd);
  if (!d || d->stream != Stream::console) return 0;
  return FlushConsoleInputBuffer(d->handle) ? 0 : static_cast<int>(last_error());
}

__attribute__((noreturn)) void win32_exit(int status) {
  ExitProcess(static_cast<UINT>(status));
}

void win32_arguments(int& argc, char**& argv) {
  // The command line in UTF-8, split by the system's own rules; made once,
  // at start-up, and kept for the whole run.
  const wchar_t* line = GetCommandLineW();
  const int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  const HANDLE heap = GetProcessHeap();
  auto* bytes = static_cast<char*>(HeapAlloc(heap, 0, static_cast<SIZE_T>(n) * 2 + 1));
  if (!bytes) return;
  WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, n, nullptr, nullptr);
  char* split = bytes + n;
  const std::size_t count = split_command_line(bytes, static_cast<std::size_t>(n - 1), split);
  auto** list = static_cast<char**>(HeapAlloc(heap, 0, (count + 1) * sizeof(char*)));
  if (!list) return;
  char* p = split;
  for (std::size_t i = 0; i < count; ++i) {
    list[i] = p;
    p += std::strlen(p) + 1;
  }
  list[count] = nullptr;
  argument_count = static_cast<int>(count);
  argument_list = list;
  argc = argument_count;
  argv = argument_list;
}

}  // namespace rtsup::detail
