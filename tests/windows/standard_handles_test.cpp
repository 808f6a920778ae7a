// tabfun1 started with the standard handles a test gives it, as a parent
// gives them on Windows. A missing handle (a program started without a
// console) is a closed descriptor, as on Linux. A file that standard output
// writes, named as unit 1, is written through that stream, as on Linux,
// though the stream's handle keeps every other writer out.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "expected_bytes.h"

namespace {

const std::wstring kTabfun1 = L"" TABFUN1;

// A pipe whose reading end the child inherits, holding `bytes`.
HANDLE input_holding(const std::string& bytes) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return nullptr;
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  DWORD put = 0;
  WriteFile(write_end, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(write_end);
  return read_end;
}

// A file the child inherits for writing, shared as a command prompt shares
// the file it redirects output to.
HANDLE output_file(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string contents(const wchar_t* name) {
  std::string all;
  const HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  char buf[4096];
  DWORD got;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) all.append(buf, got);
  CloseHandle(h);
  return all;
}

// Runs tabfun1 with unit 1 named `unit1` and the standard handles given,
// nullptr for a missing one; returns its exit status.
DWORD run(const wchar_t* unit1, HANDLE in, HANDLE out, HANDLE err) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  std::wstring line = L"tabfun1 " + std::wstring(unit1);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(kTabfun1.c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                      nullptr, nullptr, &si, &pi))
    return 999;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 998;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return status;
}

constexpr char kGrid[] = "0 1 1\n0 1 1\n";
// The four rows of that grid, as unit 1 holds them: a blank, x, three
// blanks, y, four blanks, u = exp(-y) + x, three blanks.
const std::string kRows =
    "    0.000000E+00      0.000000E+00           1.000000   \r\n"
    "    0.000000E+00          1.000000       3.678795E-01   \r\n"
    "        1.000000      0.000000E+00           2.000000   \r\n"
    "        1.000000          1.000000           1.367879   \r\n";
constexpr char kEndOfFile[] = "\r\nrun-time error F6501: READ(CON)\r\n- end of file\r\n";
constexpr char kWriteFailed[] = "\r\nrun-time error F6423: WRITE(CON)\r\n- write failed\r\n";

// A missing standard input is the end of the input, a missing standard
// output refuses the first output, and with standard error missing the
// diagnostics go nowhere, never into unit 1's file.
TEST(MissingHandles, EachIsAClosedDescriptor) {
  DeleteFileW(L"missing-handles-rows.txt");
  {
    SCOPED_TRACE("standard input missing: the end of the input");
    const HANDLE out = output_file(L"missing-handles-out.txt");
    const HANDLE err = output_file(L"missing-handles-err.txt");
    EXPECT_EQ(run(L"missing-handles-rows.txt", nullptr, out, err), 1u);
    CloseHandle(out);
    CloseHandle(err);
    EXPECT_EQ(contents(L"missing-handles-err.txt"), kEndOfFile);
    EXPECT_EQ(contents(L"missing-handles-rows.txt"), "(missing)") << "no row was ever handed over";
  }
  {
    SCOPED_TRACE("standard output missing: the first prompt is refused");
    const HANDLE in = input_holding(kGrid);
    const HANDLE err = output_file(L"missing-handles-err.txt");
    EXPECT_EQ(run(L"missing-handles-rows.txt", in, nullptr, err), 1u);
    CloseHandle(in);
    CloseHandle(err);
    EXPECT_EQ(contents(L"missing-handles-err.txt"), kWriteFailed);
  }
  {
    SCOPED_TRACE("standard error missing: a normal run, every row in unit 1");
    const HANDLE in = input_holding(kGrid);
    const HANDLE out = output_file(L"missing-handles-out.txt");
    EXPECT_EQ(run(L"missing-handles-rows.txt", in, out, nullptr), 0u);
    CloseHandle(in);
    CloseHandle(out);
    EXPECT_EQ(contents(L"missing-handles-rows.txt"), kRows);
  }
  {
    SCOPED_TRACE("standard error missing at a failure: the diagnostic goes nowhere");
    const HANDLE in = input_holding("80 100 1\n0 0 1\n");
    const HANDLE out = output_file(L"missing-handles-out.txt");
    EXPECT_EQ(run(L"missing-handles-rows.txt", in, out, nullptr), 132u) << "the overflow's status";
    CloseHandle(in);
    CloseHandle(out);
    const std::string rows = contents(L"missing-handles-rows.txt");
    EXPECT_EQ(rows.find("run-time error"), std::string::npos) << "no diagnostic in unit 1";
    EXPECT_EQ(rows.size() % 58, 0u) << "whole rows only";
  }
  for (const wchar_t* f :
       {L"missing-handles-rows.txt", L"missing-handles-err.txt", L"missing-handles-out.txt"})
    DeleteFileW(f);
}

// tabfun1 rows.txt > rows.txt: the rows follow the console's text in the
// file, in the order both were written, and nothing is emptied under the
// stream, as in a pipe.
TEST(StandardOutputAsUnitOne, TheFileIsWrittenThroughTheStream) {
  const HANDLE in = input_holding(kGrid);
  const HANDLE out = output_file(L"standard-output-rows.txt");
  const HANDLE err = output_file(L"standard-output-err.txt");
  EXPECT_EQ(run(L"standard-output-rows.txt", in, out, err), 0u);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  using rtsup::test::str;
  using rtsup::operator""_cp866;
  // The header's line end is owed when the rows begin; the close pays it.
  const std::string screen = str(u8"ввести xn,xk,hx"_cp866) + "\r\n" +
                             str(u8"ввести yn,yk,hy"_cp866) + "\r\n" + "x   y   u";
  EXPECT_EQ(contents(L"standard-output-rows.txt"), screen + kRows + "\r\n");
  EXPECT_EQ(contents(L"standard-output-err.txt"), "");
  DeleteFileW(L"standard-output-rows.txt");
  DeleteFileW(L"standard-output-err.txt");
}

}  // namespace
