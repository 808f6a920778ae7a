// Start-up and termination: exit routines, NO87, the program arguments, and
// a failure raised while the exit routines run.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "fake_platform.h"
#include "process.h"
#include "rtsup/rtsup.h"
#include "termination.h"
#include "usage.h"

namespace rtsup::detail {
namespace {

using test::Call;
using test::FakePlatform;

std::string ran;
template <char C>
void mark() {
  ran += C;
}

TEST(ExitRoutines, RunLastRegisteredFirst) {
  FakePlatform fp;
  ran.clear();
  const int status = fp.run([] {
    ASSERT_TRUE(add_exit_routine(mark<'a'>));
    ASSERT_TRUE(add_exit_routine(mark<'b'>));
    ASSERT_TRUE(add_exit_routine(mark<'c'>));
    write_begin(console);
    write_end();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ran, "cba");
  // The unit layer's closing was registered at start-up, so it ran last:
  // the owed line end of the blank record follows.
  EXPECT_EQ(fp.output(1), "\r\n");
}

TEST(ExitRoutines, TheThirtyThirdFails) {
  FakePlatform fp;
  ran.clear();
  static std::vector<bool> accepted;
  accepted.clear();
  fp.run([] {
    // Start-up registered one routine already.
    for (std::size_t i = 1; i <= kExitRoutines; ++i)
      accepted.push_back(add_exit_routine(mark<'x'>));
  });
  ASSERT_EQ(accepted.size(), kExitRoutines);
  for (std::size_t i = 0; i + 1 < kExitRoutines; ++i) EXPECT_TRUE(accepted[i]) << i;
  EXPECT_FALSE(accepted.back()) << "the 33rd registration";
  EXPECT_EQ(ran, std::string(kExitRoutines - 1, 'x')) << "a refused routine never runs";
}

struct No87Case {
  const char* value;  // nullptr: not in the environment
  const char* stdout_bytes;
  const char* why;
};

TEST(No87, ValueAnnouncedBeforeAnyOutput) {
  const No87Case cases[] = {
      {"emulated", "emulated\r\nfirst\r\n", "the value then CR LF, first on standard output"},
      {"   two words ", "two words \r\nfirst\r\n", "leading blanks skipped, trailing kept"},
      {"    ", "first\r\n", "blanks only: nothing"},
      {"", "first\r\n", "empty: nothing"},
      {nullptr, "first\r\n", "absent: nothing"},
  };
  for (const No87Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    if (c.value) fp.environment["NO87"] = c.value;
    const int status = fp.run([] {
      write_begin(console);
      write_text(Text{"first", 5});
      write_end();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fp.output(1), c.stdout_bytes);
    EXPECT_EQ(process.no87, c.value != nullptr);
  }
}

TEST(ProgramArguments, FollowTheProgramName) {
  FakePlatform fp;
  fp.arguments = {"one", "two words"};
  static int count;
  static std::string second;
  fp.run([] {
    count = process.argument_count;
    second = process.arguments[1];
  });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(second, "two words");
}

// A faked run ends by unwinding to FakePlatform::run, so the test's frames on
// the way are left through their destructors, wherever in the layer the end
// comes from: its termination, a diagnostic, or the SIGFPE handler.
TEST(FakeRun, EndsThroughTheDestructorsOfTheTestsFrames) {
  struct Case {
    std::vector<test::Fault> faults;
    void (*end)();
    int status;
    const char* why;
  };
  static volatile float big = 3.0e38f;
  const Case cases[] = {
      {{}, [] { terminate(3); }, 3, "the layer's termination"},
      {{{Call::write, 1, -EIO}},
       [] {
         write_begin(console);
         write_text(Text{"a", 1});
         write_end();
       },
       1,
       "a write failure reported from the unit layer"},
      {{}, [] { big = store(ext(big) * 2); }, 132, "an overflow trapped while storing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    struct Guard {
      int& count;
      ~Guard() { ++count; }
    };
    int destroyed = 0;
    bool returned = false;
    FakePlatform fp;
    fp.faults = c.faults;
    EXPECT_EQ(fp.run([&] {
      const Guard guard{destroyed};
      const std::string heap(100, 'h');  // a leak detector sees a skipped destructor
      c.end();
      returned = true;
    }),
              c.status);
    EXPECT_FALSE(returned);
    EXPECT_EQ(destroyed, 1);
  }
}

void unit1_record() {
  write_begin(Unit(1));
  write_text(Text{"row", 3});
  write_end();
}
void console_record() {
  write_begin(console);
  write_text(Text{"a", 1});
  write_end();
}

constexpr char kCloseFull[] =
    "\r\nrun-time error F6422: CLOSE(out.txt)\r\n- no space left on device\r\n";

TEST(FailureWhileClosing, ReportedOnceAndTheRunEnds) {
  FakePlatform fp;
  fp.arguments = {"out.txt"};
  // Write calls: the console record, then unit 1's buffer at close.
  fp.faults = {{Call::write, 2, -ENOSPC}};
  const int status = fp.run([] {
    console_record();
    unit1_record();
  });
  EXPECT_EQ(status, 1) << "a normal end takes the failure's status";
  EXPECT_EQ(fp.output(2), kCloseFull);
  EXPECT_EQ(fp.output(1), "a\r\n") << "the console's owed line end is still written";
  EXPECT_EQ(fp.files["out.txt"].data, " row\r\n") << "the failed write is tried once more";
  EXPECT_EQ(fp.counts[Call::write], 5)
      << "console, failed file write, diagnostic, the file write again, CR LF";
}

TEST(FailureWhileClosing, TheFirstFailuresStatusIsKept) {
  FakePlatform fp;
  fp.arguments = {"out.txt"};
  fp.faults = {{Call::write, 3, -ENOSPC}};  // 1: console record, 2: the M6104 diagnostic
  const int status = fp.run([] {
    console_record();
    unit1_record();
    report_fp_exception(FpKind::overflow);
  });
  EXPECT_EQ(status, 132);
  EXPECT_EQ(fp.output(2),
            std::string("\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n") +
                kCloseFull);
  EXPECT_EQ(fp.output(1), "a\r\n");
}

TEST(FailureWhileClosing, ConsoleLineEndFailing) {
  FakePlatform fp;
  fp.faults = {{Call::write, 2, -EACCES}};  // the owed CR LF at close
  const int status = fp.run(console_record);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fp.output(2),
            "\r\nrun-time error F6421: CLOSE(CON)\r\n- write refused: access denied\r\n");
  EXPECT_EQ(fp.output(1), "a");
}

// A standard descriptor the program starts without gets the null device
// before anything is opened, so that no unit's file takes its number.
TEST(StandardDescriptors, AClosedOneGetsTheNullDevice) {
  for (int closed : {kStdin, kStdout, kStderr}) {
    SCOPED_TRACE(closed);
    FakePlatform fp;
    fp.fds[closed].open = false;
    fp.files[kNullDevice];
    fp.arguments = {"out.txt"};
    const int status = fp.run([] {
      write_begin(Unit(1));
      write_text(Text{"r", 1});
      write_end();
      report_io_error(IoError::end_of_file, IoContext{Operation::read, "CON", 3});
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(fp.fds[closed].path, kNullDevice);
    EXPECT_EQ(fp.files["out.txt"].data, " r\r\n") << "the diagnostic is not in the file";
    EXPECT_EQ(fp.counts[Call::open], 3) << "the null device, then unit 1's open and create";
  }
}

TEST(StandardDescriptors, WithoutTheNullDeviceTheRunEndsAtOnce) {
  FakePlatform fp;
  fp.fds[kStderr].open = false;
  static bool main_ran;
  main_ran = false;
  EXPECT_EQ(fp.run([] { main_ran = true; }), 255);
  EXPECT_FALSE(main_ran);
  EXPECT_EQ(fp.output(kStdout), "");
}

TEST(UsageText, FitsItsRoomWhateverTheDescription) {
  const std::string long_description(2 * kUsageMax, 'd');
  char out[kUsageMax];
  const std::size_t n =
      format_usage(out, ProgramAbout{"p", nullptr, "1", long_description.c_str(), 1});
  EXPECT_EQ(n, kUsageMax - 1);
  EXPECT_EQ(std::string(out, 28), "Usage: p [OPTION]... [FILE]\n");
}

}  // namespace
}  // namespace rtsup::detail
