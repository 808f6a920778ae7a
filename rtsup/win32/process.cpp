// The process on Windows: its arguments, its environment and its end.
#include <cstring>

#include "command_line.h"
#include "platform_calls.h"
#include "win32.h"

namespace rtsup::detail {

const char* const kNullDevice = "NUL";
const char* const kSerialPort = "COM1";

namespace {

// The program's arguments as the command line gave them, in UTF-8; made once
// at start-up and kept for the whole run.
int argument_count;
char** argument_list;

// Environment values may be as long as this many UTF-16 units.
constexpr std::size_t kValueMax = 32767;

}  // namespace

bool win32::is_argument(const char* name) {
  // Blanks around an argument are no part of the name the layer takes from it.
  for (int i = 1; i < argument_count; ++i) {
    const char* a = argument_list[i];
    std::size_t n = std::strlen(a);
    while (n > 0 && a[0] == ' ') ++a, --n;
    while (n > 0 && a[n - 1] == ' ') --n;
    if (n > 0 && std::strncmp(name, a, n) == 0 && name[n] == '\0') return true;
  }
  return false;
}

namespace os {

void program_arguments(int& argc, char**& argv) {
  // The C run-time library's arguments are in the ANSI code page, which
  // cannot hold every name: the command line is split again from its UTF-16.
  const wchar_t* line = GetCommandLineW();
  const int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  const HANDLE heap = GetProcessHeap();
  // The line, then its arguments, which take at most as many bytes.
  auto* bytes = static_cast<char*>(HeapAlloc(heap, 0, 2 * static_cast<SIZE_T>(n)));
  if (!bytes) return;
  WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, n, nullptr, nullptr);
  char* split = bytes + n;
  const std::size_t count = split_command_line(bytes, static_cast<std::size_t>(n - 1), split);
  auto** list = static_cast<char**>(HeapAlloc(heap, 0, (count + 1) * sizeof(char*)));
  if (!list) return;
  for (std::size_t i = 0; i < count; ++i) {
    list[i] = split;
    split += std::strlen(split) + 1;
  }
  list[count] = nullptr;
  argument_count = static_cast<int>(count);
  argument_list = list;
  argc = argument_count;
  argv = argument_list;
}

const char* getenv(const char* name) {
  // In code page 866, as everything the programs write, so that NO87's text
  // shows on the console as it was given. Two values can be held at once.
  static char values[2][kValueMax + 1];
  static int next;
  static wchar_t value[kValueMax + 1];
  wchar_t wide_name[64];
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name, 64) <= 0) return nullptr;
  SetLastError(ERROR_SUCCESS);  // an empty value gives 0 too
  const DWORD n = GetEnvironmentVariableW(wide_name, value, kValueMax + 1);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
  if (n > kValueMax) return nullptr;
  char* out = values[next];
  next = 1 - next;
  out[win32::to_cp866(value, n, out)] = '\0';
  return out;
}

__attribute__((noreturn)) void exit(int status) {
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace os
}  // namespace rtsup::detail
