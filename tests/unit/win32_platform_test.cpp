// The Win32 family's calls against the real system (under wine in CI): the
// descriptors, the sharing that refuses a second writer, names beyond
// MAX_PATH, code page 866 names and values, pipes without a position, the
// traps with the x87's words, and the command line split again.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform_calls.h"
#include "rtsup/config.h"

namespace rtsup::detail {
namespace {

// A folder of its own for each test, removed with what it holds.
class Win32Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // GetTempPathW ends the path with a backslash, so the folder's name is joined to it directly.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // wine numbers its processes afresh when its server starts again: a
    // name already taken is passed over.
    for (int i = 0;; ++i) {
      // Whatever makes CreateDirectoryW fail moves on to the next number, so the bound ends the
      // search when no folder can be made at all.
      ASSERT_LT(i, 1000);
      folder_ = std::wstring(temp) + L"numcon-win32-test-" +
                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
      if (CreateDirectoryW(folder_.c_str(), nullptr)) break;
    }
    // Kept before the change, so that TearDown can step out again: Windows does not remove a
    // folder that is a process's current one.
    GetCurrentDirectoryW(MAX_PATH, before_);
    SetCurrentDirectoryW(folder_.c_str());
  }
  void TearDown() override {
    // A test may leave files open, or stop early at a failed ASSERT. An open file could not be
    // deleted below, so the descriptors go first; the result for a number that is not open is
    // ignored.
    for (int fd = kStderr + 1; fd < 64; ++fd) os::close(fd);
    SetCurrentDirectoryW(before_);
    // The prefix lifts the MAX_PATH limit, without which the tree of NamesBeyondMaxPath could not
    // be walked or deleted.
    remove_tree(L"\\\\?\\" + folder_);
  }
  // Works depth first, because RemoveDirectoryW takes only an empty folder. Failures are ignored:
  // what cannot be deleted stays behind.
  static void remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // Following these two would recurse into the same folder or climb to its parent. The
        // continue still reaches FindNextFileW in the loop's condition.
        if (name == L"." || name == L"..") continue;
        const std::wstring full = path + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          remove_tree(full);
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(h, &found));
      // The search keeps the folder open, so it ends before the folder is removed.
      FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
  }
  std::wstring folder_;
  wchar_t before_[MAX_PATH];
};

// Reads from the current position until a call gives 0 or a negative error; an error therefore
// shows only as missing text.
std::string read_all(int fd) {
  std::string all;
  char buf[256];
  long n;
  while ((n = os::read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
  return all;
}

TEST_F(Win32Files, OpenModesAndTheirErrors) {
  const int fd = os::open("f.txt", OpenMode::create_exclusive);
  ASSERT_GT(fd, kStderr) << "an open never takes a standard descriptor that is there";
  EXPECT_EQ(os::write(fd, "abc", 3), 3);
  // The file is also still open through fd, yet the answer must be that the name exists, not that
  // access is denied.
  EXPECT_EQ(os::open("f.txt", OpenMode::create_exclusive), -EEXIST);
  EXPECT_EQ(os::open("missing.txt", OpenMode::existing), -ENOENT);
  EXPECT_EQ(os::open("nowhere/f.txt", OpenMode::existing), -ENOENT) << "a missing folder";
  EXPECT_EQ(os::open("nowhere/f.txt", OpenMode::create_exclusive), -ENOENT);
  ASSERT_TRUE(CreateDirectoryW(L"sub", nullptr));
  EXPECT_EQ(os::open("sub", OpenMode::existing), -EACCES) << "a folder";
  EXPECT_EQ(os::close(fd), 0);
  EXPECT_EQ(os::close(fd), -EBADF) << "closed once";
  // Nothing else was opened since the close, so the same number must come back. TearDown closes
  // this one.
  EXPECT_EQ(os::open("f.txt", OpenMode::existing), fd) << "the lowest free descriptor again";
}

// Windows checks sharing for each open handle, not for each process, so one process can play both
// writers and the reader.
TEST_F(Win32Files, ASecondWriterIsRefusedAReaderIsNot) {
  const int writer = os::open("w.txt", OpenMode::create_exclusive);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(os::open("w.txt", OpenMode::existing), -EACCES) << "another writer";
  EXPECT_EQ(os::open("w.txt", OpenMode::write_only), -EACCES);
  const int reader = os::open("w.txt", OpenMode::read_only);
  EXPECT_GE(reader, 0) << "a reader may look at it";
  EXPECT_EQ(os::write(reader, "x", 1), -EBADF) << "opened for reading only";
  os::close(reader);
  os::close(writer);
  EXPECT_GE(os::open("w.txt", OpenMode::existing), 0) << "free again once closed";
}

TEST_F(Win32Files, NamesBeyondMaxPath) {
  // Five folders of 200 characters: more than 1000 bytes, four times MAX_PATH.
  std::string path = ".";
  // The same place spelled twice: path is relative with forward slashes, for os::open; wide is
  // absolute and prefixed, for the direct Win32 calls.
  std::wstring wide = L"\\\\?\\" + folder_;
  for (int i = 0; i < 5; ++i) {
    path += "/" + std::string(200, static_cast<char>('a' + i));
    wide += L"\\" + std::wstring(200, static_cast<wchar_t>(L'a' + i));
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)) << i;
  }
  path += "/rows.txt";
  // One byte for the dot, five times 201 for the folders and 9 for the file name: 1015.
  ASSERT_GT(path.size(), 1000u);
  const int fd = os::open(path.c_str(), OpenMode::create_exclusive);
  ASSERT_GE(fd, 0) << "error " << -fd;
  // The line end must come back as the same two bytes, so neither direction may translate it.
  EXPECT_EQ(os::write(fd, "rows\r\n", 6), 6);
  EXPECT_EQ(os::seek(fd, 0, Seek::set), 0);
  EXPECT_EQ(read_all(fd), "rows\r\n");
  // Looks the file up by the other spelling, which shows that the long relative name was not cut
  // or led elsewhere.
  EXPECT_NE(GetFileAttributesW((wide + L"\\rows.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32Files, ATypedNameIsCodePage866) {
  // "Отчёт.txt" as code page 866 bytes.
  const int fd = os::open("\x8E\xE2\xE7\xF1\xE2.txt", OpenMode::create_exclusive);
  ASSERT_GE(fd, 0);
  os::close(fd);
  // Byte by byte: 0x8E is U+041E, 0xE2 is U+0442 both times, 0xE7 is U+0447 and 0xF1 is U+0451.
  EXPECT_NE(GetFileAttributesW(L"\u041E\u0442\u0447\u0451\u0442.txt"), INVALID_FILE_ATTRIBUTES);
  // What a character outside code page 866 becomes: never another file's name.
  EXPECT_EQ(os::open("r?sum?.txt", OpenMode::create_exclusive), -EINVAL);
}

TEST_F(Win32Files, TruncateKeepsThePosition) {
  const int fd = os::open("t.txt", OpenMode::create_exclusive);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(os::write(fd, "0123456789", 10), 10);
  EXPECT_EQ(os::truncate(fd, 4), 0);
  EXPECT_EQ(os::seek(fd, 0, Seek::current), 10) << "where the writes left it";
  EXPECT_EQ(os::seek(fd, 0, Seek::end), 4);
  // The seek to the end left the position at 4, and 4 - 8 is -4.
  EXPECT_EQ(os::seek(fd, -8, Seek::current), -EINVAL) << "before the start";
}

TEST_F(Win32Files, ThePipesAndDevicesHaveNoPosition) {
  // A client can connect as soon as the pipe exists, so the test needs no ConnectNamedPipe and no
  // second thread. Only one instance is allowed: the name queries must leave it free for the open
  // that follows them.
  const HANDLE server = CreateNamedPipeW(L"\\\\.\\pipe\\numcon-win32-test", PIPE_ACCESS_INBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::query_fifo("\\\\.\\pipe\\numcon-win32-test"), 1);
  EXPECT_EQ(os::query_fifo("//./PIPE/numcon-win32-test"), 1) << "either slash, any case";
  EXPECT_EQ(os::query_fifo("pipe.txt"), 0);
  const int fd = os::open("\\\\.\\pipe\\numcon-win32-test", OpenMode::write_only);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(os::seek(fd, 0, Seek::current), -ESPIPE);
  EXPECT_EQ(os::truncate(fd, 0), -EINVAL);
  EXPECT_EQ(os::query_device(fd), 0) << "no console";
  // Two bytes fit in the pipe's buffer, so the write returns though nobody reads.
  EXPECT_EQ(os::write(fd, "ab", 2), 2);
  os::close(fd);
  CloseHandle(server);

  const int nul = os::open(kNullDevice, OpenMode::existing);
  ASSERT_GE(nul, 0);
  EXPECT_EQ(os::write(nul, "gone", 4), 4);
  EXPECT_EQ(os::read(nul, nullptr, 0), 0);
  EXPECT_EQ(os::query_device(nul), 0) << "a device, but no console";
  EXPECT_EQ(os::discard_input(nul), 0);
  EXPECT_EQ(os::query_device(63), -EBADF);
  EXPECT_EQ(os::check_open(63), -EBADF);
}

TEST_F(Win32Files, WhatADescriptorReaches) {
  const int a = os::open("a.txt", OpenMode::create_exclusive);
  const int b = os::open("b.txt", OpenMode::create_exclusive);
  // For reading only, since a second open for writing would be refused while a is held.
  const int a_again = os::open("a.txt", OpenMode::read_only);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(a_again, 0);
  FileIdentity ia{}, ib{}, ia2{};
  ASSERT_EQ(os::identify(a, ia), 0);
  ASSERT_EQ(os::identify(b, ib), 0);
  ASSERT_EQ(os::identify(a_again, ia2), 0);
  EXPECT_EQ(ia.type, FileType::regular);
  // Device and file are compared together, because a file's number tells it apart only within its
  // own volume.
  EXPECT_TRUE(ia.device == ia2.device && ia.file == ia2.file) << "one file, two opens";
  EXPECT_FALSE(ia.device == ib.device && ia.file == ib.file) << "two files";
  EXPECT_EQ(os::lock_file(a), 0) << "its sharing mode is the lock";
  EXPECT_EQ(os::identify(63, ia), -EBADF);
}

TEST_F(Win32Files, APipeThatStopsWaitingRefusesWhatItHasNoRoomFor) {
  const HANDLE server = CreateNamedPipeW(L"\\\\.\\pipe\\numcon-win32-nowait", PIPE_ACCESS_INBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1024, 1024, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const int fd = os::open("\\\\.\\pipe\\numcon-win32-nowait", OpenMode::write_only);
  ASSERT_GE(fd, 0);
  FileIdentity id{};
  ASSERT_EQ(os::identify(fd, id), 0);
  EXPECT_EQ(id.type, FileType::fifo);
  EXPECT_EQ(os::stop_waiting(fd), 0);
  // Nobody reads: the pipe fills, and then a write takes nothing rather
  // than wait.
  const std::string block(1024, 'r');
  long r = 0;
  // Any positive count goes on, even a part of a block. The bound keeps a pipe that never fills
  // from hanging the test, and r then fails the check below.
  for (int i = 0; i < 1000 && (r = os::write(fd, block.data(), block.size())) > 0; ++i) {
  }
  EXPECT_EQ(r, -EAGAIN);
  EXPECT_EQ(os::wait_until_ready(fd, Readiness::writable), 0) << "a pause, then the call again";
  os::close(fd);
  CloseHandle(server);
}

TEST(Win32Process, EnvironmentValuesInCodePage866) {
  // This changes the process's own environment, not the copy that the C run-time library's getenv
  // reads, so os::getenv must look at the former, and afresh at each call.
  SetEnvironmentVariableW(L"NUMCON_TEST_VALUE", L"\u041F\u0440\u0438 x");  // "При x"
  const char* v = os::getenv("NUMCON_TEST_VALUE");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "\x8F\xE0\xA8 x");
  SetEnvironmentVariableW(L"NUMCON_TEST_VALUE", L"caf\u00e9");
  EXPECT_STREQ(os::getenv("NUMCON_TEST_VALUE"), "caf?") << "no look-alike";
  SetEnvironmentVariableW(L"NUMCON_TEST_VALUE", L"");
  // GetEnvironmentVariableW returns 0 for an empty value and for a missing one alike; callers of
  // os::getenv must still see the two apart.
  ASSERT_NE(os::getenv("NUMCON_TEST_VALUE"), nullptr) << "set, and empty";
  EXPECT_STREQ(os::getenv("NUMCON_TEST_VALUE"), "");
  // A null value deletes the variable.
  SetEnvironmentVariableW(L"NUMCON_TEST_VALUE", nullptr);
  EXPECT_EQ(os::getenv("NUMCON_TEST_VALUE"), nullptr);
}

TEST(Win32Process, TheCommandLineSplitAgain) {
  // This test's own command line is plain ASCII: the split agrees with the
  // C run-time library's.
  int argc = 0;
  char** argv = nullptr;
  os::program_arguments(argc, argv);
  // An ASSERT, since the loop below indexes both arrays by this count.
  ASSERT_EQ(argc, __argc);
  for (int i = 0; i < argc; ++i) EXPECT_STREQ(argv[i], __argv[i]) << i;
  EXPECT_EQ(argv[argc], nullptr);
}

// The traps, with a handler that leaves by an exception as the in-memory
// platform's exit does.
struct Trapped {
  ArithmeticTrap trap;
};
// The handler must not return to the faulting instruction; the exception carries a copy of the
// trap out to the test's catch.
[[noreturn]] void throw_trap(const ArithmeticTrap& trap) {
  throw Trapped{trap};
}

__attribute__((noinline)) int divide(int a, int b) {
  return a / b;
}
// The volatile pointer hides the callee and its constant arguments from the compiler, which could
// otherwise fold or drop a division by zero.
int (*volatile integer_division)(int, int) = divide;

TEST(Win32Traps, AnIntegerDivisionByZero) {
  os::catch_traps(throw_trap);
  try {
    integer_division(1, 0);
    FAIL() << "no trap";
  } catch (const Trapped& t) {
    EXPECT_TRUE(t.trap.integer_division);
  }
}

#if !RTSUP_SOFT_EXTENDED
__attribute__((noinline)) long double x87_divide(long double a, long double b) {
  long double r = a / b;
  // The x87 reports an unmasked exception only at the next waiting x87 instruction. This one makes
  // the trap come here, inside the caller's try.
  asm volatile("fwait");
  return r;
}
long double (*volatile x87_division)(long double, long double) = x87_divide;

TEST(Win32Traps, AnX87DivisionByZeroWithItsWords) {
  os::catch_traps(throw_trap);
  std::uint16_t saved, word = 0x1332;  // the programs' word: zero divide unmasked
  // The control word outlives the test, so the one in force is kept and loaded back at the end.
  asm volatile("fnstcw %0" : "=m"(saved));
  asm volatile("fldcw %0" : : "m"(word));
  try {
    x87_division(1.0L, 0.0L);
    FAIL() << "no trap";
  } catch (const Trapped& t) {
    EXPECT_FALSE(t.trap.integer_division);
    ASSERT_TRUE(t.trap.has_x87_words);
    // 0x1332 & 0x3F is 0x32, binary 110010: the clear bits 0, 2 and 3 leave invalid operation,
    // zero divide and overflow unmasked.
    EXPECT_EQ(t.trap.control_word & 0x3F, 0x32) << "the exception masks of the word in force";
    EXPECT_TRUE(t.trap.status_word & 0x0004) << "the zero-divide flag";
  }
  // The flags are cleared first: fldcw is itself a waiting instruction, and a zero-divide flag
  // still pending under the unmasked word would trap again there.
  asm volatile("fnclex");
  asm volatile("fldcw %0" : : "m"(saved));
}
#endif

}  // namespace
}  // namespace rtsup::detail
