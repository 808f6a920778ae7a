// A reader at the other end of a named pipe that stops reading: makes the
// pipe \\.\pipe\NAME, says "ready" on standard output, takes one writer, and
// reads nothing until the file GO exists; then it reads everything into OUT.
//   pipe_reader NAME GO OUT
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const std::wstring name = std::wstring(L"\\\\.\\pipe\\") + argv[1];
  // A small buffer, so that the writer soon waits for room.
  constexpr DWORD kBuffer = 4096;
  const HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, kBuffer,
                                       kBuffer, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 4;
  while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) Sleep(20);
  const HANDLE out = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 5;
  char buf[kBuffer];
  DWORD got, put;
  while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0)
    WriteFile(out, buf, got, &put, nullptr);
  CloseHandle(out);
  CloseHandle(pipe);
  return 0;
}
