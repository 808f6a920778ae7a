// Diagnostics: the bytes of every layout, and the exit status each report ends with.
#include "diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "fake_platform.h"
#include "rtsup/rtsup.h"
#include "units.h"

namespace rtsup::detail {
namespace {

using test::FakePlatform;

// Pins the text of the run-time diagnostics and the way a program ends after one. The format
// functions fill a caller's buffer and return the length, so they are compared directly, without
// running a program. The report functions run inside a FakePlatform, whose returned status and
// captured outputs show how the program ended. Several report tests take their expected text from
// the format functions and so depend on the literal comparisons made before them. Values reach the
// lambdas that are run through static variables, which are set again before each run.
constexpr char kCon[] = "CON";

// The context holds the operation, a pointer to the name and the name's length. Operation::none
// leaves out the whole part after the number, the colon included.
struct IoCase {
  IoError error;
  IoContext context;
  const char* expected;
  const char* why;
};

// The number of an error is its enum value, printed after F with at least four digits. The cast of
// 42, which has no message, shows the fallback: the hyphen line shrinks to a bare CR LF, so the
// text still ends with a line end.
TEST(FormatIoError, EveryContextKind) {
  const IoCase cases[] = {
      {IoError::end_of_file,
       {Operation::read, kCon, 3},
       "\r\nrun-time error F6501: READ(CON)\r\n- end of file\r\n",
       "input statement"},
      {IoError::disk_full,
       {Operation::write, "out.txt", 7},
       "\r\nrun-time error F6422: WRITE(out.txt)\r\n- no space left on device\r\n",
       "output statement on a file"},
      {IoError::file_not_found,
       {Operation::open, "a\\b.dat", 7},
       "\r\nrun-time error F6416: OPEN(a\\b.dat)\r\n- file not found\r\n",
       "connection names the name being connected"},
      {IoError::write_access_denied,
       {Operation::close, "RES", 3},
       "\r\nrun-time error F6421: CLOSE(RES)\r\n- write refused: access denied\r\n",
       "closing"},
      {IoError::out_of_memory,
       {Operation::none, nullptr, 0},
       "\r\nrun-time error F6700\r\n- out of memory\r\n",
       "no statement context"},
      {IoError::write_failed,
       {Operation::write, "CONTINUED", 3},
       "\r\nrun-time error F6423: WRITE(CON)\r\n- write failed\r\n",
       "the name is taken by its length, not up to a terminator"},
      {static_cast<IoError>(42),
       {Operation::write, kCon, 3},
       "\r\nrun-time error F0042: WRITE(CON)\r\n\r\n",
       "an empty message: no hyphen line, four digits with leading zeros"},
  };
  for (const IoCase& c : cases) {
    SCOPED_TRACE(c.why);
    char buf[kDiagnosticMax];
    // The returned length sets the end of the string, so a missing or an extra byte at the end
    // fails the comparison too.
    EXPECT_EQ(std::string(buf, format_io_error(buf, c.error, c.context)), c.expected);
  }
}

// The list is kept by hand: an error added to the enum is tested here only once it is added to the
// array as well.
TEST(FormatIoError, EveryNumberHasAShortMessage) {
  const IoError all[] = {
      IoError::repeat_count_too_large,
      IoError::repeat_count_bad_digit,
      IoError::second_point_before_digit,
      IoError::invalid_real,
      IoError::real_out_of_range,
      IoError::real_item_mismatch,
      IoError::integer_item_mismatch,
      IoError::repeat_count_second_hash,
      IoError::repeat_count_bad_base,
      IoError::unit_number_out_of_range,
      IoError::reopen_failed,
      IoError::input_line_too_long,
      IoError::invalid_file_name,
      IoError::name_already_connected,
      IoError::access_denied,
      IoError::file_exists,
      IoError::file_not_found,
      IoError::too_many_open_files,
      IoError::too_many_units,
      IoError::open_failed,
      IoError::device_not_available,
      IoError::write_access_denied,
      IoError::disk_full,
      IoError::write_failed,
      IoError::read_failed,
      IoError::end_of_file,
      IoError::repeat_count_below_one,
      IoError::second_repeat_count,
      IoError::quoted_value_for_real,
      IoError::out_of_memory,
      IoError::file_name_too_long,
  };
  // The longest name and message together must stay within the buffer.
  const std::string name(kNameMax, 'n');
  // Each message must be present and stay on one line. A line end inside it would split the hyphen
  // line, as format_io_error puts its own CR LF before and after the message.
  for (IoError e : all) {
    SCOPED_TRACE(static_cast<int>(e));
    const std::string m = io_error_message(e);
    EXPECT_FALSE(m.empty());
    EXPECT_EQ(m.find_first_of("\r\n"), std::string::npos) << "the layout supplies the line ends";
    char buf[kDiagnosticMax];
    // With a name of kNameMax characters, every message in turn must leave the whole diagnostic
    // within kDiagnosticMax, the size that callers give their buffers.
    const std::size_t n = format_io_error(buf, e, {Operation::write, name.data(), name.size()});
    EXPECT_LE(n, kDiagnosticMax);
  }
}

// These errors carry no context, so the number alone selects the whole text.
struct FatalCase {
  FatalError error;
  const char* expected;
};

// The R family has neither a colon nor a statement after its number; the message follows on the
// next line.
TEST(FormatFatal, GeneralErrors) {
  const FatalCase cases[] = {
      {FatalError::stack_overflow, "\r\nrun-time error R6000\r\n- stack overflow\r\n"},
      {FatalError::floating_point_not_loaded,
       "\r\nrun-time error R6002\r\n- floating point not loaded\r\n"},
      {FatalError::integer_divide_by_zero, "\r\nrun-time error R6003\r\n- integer divide by 0\r\n"},
      {FatalError::environment_too_large,
       "\r\nrun-time error R6009\r\n- not enough space for environment\r\n"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.error));
    char buf[kDiagnosticMax];
    EXPECT_EQ(std::string(buf, format_fatal(buf, c.error)), c.expected);
  }
}

// The kind is both the value cast to FpKind and the last two digits of the error number.
struct FpCase {
  int kind;
  const char* text;
};

// Kind 9 has no text of its own. Its line still appears and ends with the blank after
// "floating-point error:", unlike an I/O error without a message, which loses its hyphen line.
constexpr FpCase kFpKinds[] = {
    {1, "invalid"},   {2, "denormal"},        {3, "divide by 0"},      {4, "overflow"},
    {5, "underflow"}, {6, "inexact"},         {7, "unemulated"},       {8, "square root"},
    {9, ""},          {10, "stack overflow"}, {11, "stack underflow"}, {12, "explicitly generated"},
};

TEST(FormatFpException, EveryKind) {
  for (const FpCase& c : kFpKinds) {
    SCOPED_TRACE(c.kind);
    // Builds the two digits with a leading zero: kind 3 gives "03" and so M6103, kind 12 gives
    // "12" and so M6112. The final 0 ends the string for the concatenation below.
    char code[3] = {static_cast<char>('0' + c.kind / 10), static_cast<char>('0' + c.kind % 10), 0};
    const std::string expected = std::string("\r\nrun-time error M61") + code +
                                 ": MATH\r\n- floating-point error: " + c.text + "\r\n";
    char buf[kDiagnosticMax];
    EXPECT_EQ(std::string(buf, format_fp_exception(buf, static_cast<FpKind>(c.kind))), expected);
  }
  // One written out in full, so the table above is not the only witness.
  char buf[kDiagnosticMax];
  EXPECT_EQ(std::string(buf, format_fp_exception(buf, FpKind::divide_by_zero)),
            "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by 0\r\n");
}

// The name is printed exactly as given: "** " keeps its blank, which then stands before the colon.
struct MathCase {
  MathError type;
  const char* name;
  const char* expected;
};

// Underflow and partial loss are not in this table because report_math_error returns for them
// without writing anything.
TEST(FormatMathError, ReportedTypes) {
  const MathCase cases[] = {
      {MathError::domain, "log10", "\r\nrun-time error M6201: MATH\r\n- log10: DOMAIN error\r\n"},
      {MathError::singularity, "log10",
       "\r\nrun-time error M6202: MATH\r\n- log10: SING error\r\n"},
      {MathError::overflow, "exp", "\r\nrun-time error M6203: MATH\r\n- exp: OVERFLOW error\r\n"},
      {MathError::total_loss, "sin", "\r\nrun-time error M6205: MATH\r\n- sin: TLOSS error\r\n"},
      {MathError::domain, "** ", "\r\nrun-time error M6201: MATH\r\n- ** : DOMAIN error\r\n"},
  };
  for (const MathCase& c : cases) {
    SCOPED_TRACE(c.expected);
    char buf[kDiagnosticMax];
    EXPECT_EQ(std::string(buf, format_math_error(buf, c.type, c.name)), c.expected);
  }
}

// A console record written before the failure owes a line end; whether the
// exit routines ran shows in that CR LF reaching standard output.
void console_line() {
  // The three calls make up one write statement and belong in this order: begin selects the unit,
  // the item follows, end completes the record. The text's length is passed explicitly, so 4 must
  // match "done".
  write_begin(console);
  write_text(Text{"done", 4});
  write_end();
}

// This diagnostic has no error number. The three names go in as step, coordinate and end, and the
// text uses them in that order.
TEST(FormatWalkStop, NamesTheStepTheCoordinateAndTheEnd) {
  char buf[kDiagnosticMax];
  EXPECT_EQ(
      std::string(buf, format_walk_stop(buf, "hy", "y", "yk")),
      "\r\nrun-time error: grid walk cannot end\r\n- step hy does not advance y toward yk\r\n");
  // Names longer than kWalkNameMax are cut, so the diagnostic always fits.
  const std::string long_name(100, 'n');
  // The parentheses matter: with braces the string would be built from a list of characters
  // instead of a count. The test also needs kWalkNameMax to be below 100, or nothing would be cut.
  const std::string cut(kWalkNameMax, 'n');
  EXPECT_EQ(std::string(buf, format_walk_stop(buf, long_name.c_str(), long_name.c_str(),
                                              long_name.c_str())),
            "\r\nrun-time error: grid walk cannot end\r\n- step " + cut + " does not advance " +
                cut + " toward " + cut + "\r\n");
}

// The guard after a passed bottom test: a coordinate that grew goes on; one
// that did not ends its walk when it stands at or beyond its end, and stops
// the program otherwise.
TEST(WalkGuard, GoesOnEndsOrStops) {
  // The three outcomes map to walk_advances returning true, returning false, and not returning at
  // all.
  enum Outcome { goes_on, ends, stops };
  // Growth is judged on the coordinate before and after the step, not on the step itself. This is
  // what catches a step lost in rounding: near 1e8 neighbouring singles are 8 apart, so adding 1
  // leaves the value unchanged.
  struct Case {
    float before, after, end;
    Outcome outcome;
    const char* why;
  };
  // The end matters only when the coordinate did not grow. From 1 to 2 goes on even with the end
  // at 1, while standing still at 1 ends the walk for an end of 1 and stops the program for an end
  // of 2.
  const Case cases[] = {
      {1.0f, 2.0f, 5.0f, goes_on, "a step forward"},
      {1.0f, 2.0f, 1.0f, goes_on, "a step forward past the end (the bound's tolerance)"},
      {1.0f, 1.0f, 1.0f, ends, "a zero step at the end: its single point is done"},
      {1e8f, 1e8f, 1e8f, ends, "a step lost in rounding at the end"},
      {2.0f, 2.0f, 1.0f, ends, "standing beyond the end"},
      {1.0f, 1.0f, 2.0f, stops, "a zero step below the end"},
      {1e8f, 1e8f, 2e8f, stops, "a step lost in rounding below the end"},
      {0.0f, -1.0f, 1.0f, stops, "a negative step below the end"},
      {-0.0f, 0.0f, 1.0f, stops, "minus zero to zero is no move"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    // A lambda without captures cannot use ordinary locals but can name static ones. A static
    // initialiser would run only for the first case, so both variables are assigned separately in
    // each pass.
    static Case now;
    static bool result;
    now = c;
    result = false;
    const int status = fp.run([] {
      // The names are in the order step, coordinate, end, and appear in the message only if the
      // walk stops.
      result = walk_advances(now.before, now.after, now.end, {"hx", "x", "xk"});
    });
    // When the walk stops, the call does not return, so result says nothing and only the status
    // and the message are checked.
    if (c.outcome == stops) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(fp.output(2),
                "\r\nrun-time error: grid walk cannot end\r\n"
                "- step hx does not advance x toward xk\r\n");
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(result, c.outcome == goes_on);
      EXPECT_EQ(fp.output(2), "");
    }
  }
}

// Standard output ends with CR LF although the program wrote only "done": the owed line end was
// paid on the way out, so this report ends through the exit routines.
TEST(ReportIoError, StatusOneWithExitRoutines) {
  FakePlatform fp;
  const int status = fp.run([] {
    console_line();
    report_io_error(IoError::end_of_file, IoContext{Operation::read, "CON", 3});
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fp.output(2), "\r\nrun-time error F6501: READ(CON)\r\n- end of file\r\n");
  EXPECT_EQ(fp.output(1), "done\r\n");
}

// The status tells the kinds apart: divide by zero, kind 3, ends with 131, and kind 12 with 140.
// The exit routines run for every kind.
TEST(ReportFpException, StatusIs128PlusKind) {
  for (const FpCase& c : kFpKinds) {
    SCOPED_TRACE(c.kind);
    FakePlatform fp;
    static int kind;
    kind = c.kind;
    const int status = fp.run([] {
      console_line();
      report_fp_exception(static_cast<FpKind>(kind));
    });
    EXPECT_EQ(status, 128 + c.kind);
    char buf[kDiagnosticMax];
    EXPECT_EQ(fp.output(2),
              std::string(buf, format_fp_exception(buf, static_cast<FpKind>(c.kind))));
    EXPECT_EQ(fp.output(1), "done\r\n") << "exit routines ran";
  }
}

// Unlike the floating-point exceptions, all reported types share status 1, so only the text on
// standard error tells them apart.
TEST(ReportMathError, ReportedTypesEndWithStatusOne) {
  const MathError reported[] = {MathError::domain, MathError::singularity, MathError::overflow,
                                MathError::total_loss};
  for (MathError t : reported) {
    SCOPED_TRACE(static_cast<int>(t));
    FakePlatform fp;
    static MathError type;
    type = t;
    const int status = fp.run([] {
      console_line();
      report_math_error(type, "exp");
    });
    EXPECT_EQ(status, 1);
    char buf[kDiagnosticMax];
    EXPECT_EQ(fp.output(2), std::string(buf, format_math_error(buf, t, "exp")));
    EXPECT_EQ(fp.output(1), "done\r\n");
  }
}

// For these two types the caller carries on after the call: nothing is written and the program
// ends normally with status 0.
TEST(ReportMathError, UnderflowAndPartialLossReturn) {
  const MathError silent[] = {MathError::underflow, MathError::partial_loss};
  for (MathError t : silent) {
    SCOPED_TRACE(static_cast<int>(t));
    FakePlatform fp;
    static MathError type;
    static bool returned;
    type = t;
    // The static keeps its value between passes. Without this reset, the true left by underflow
    // would hide a partial loss that did not return.
    returned = false;
    const int status = fp.run([] {
      report_math_error(type, "exp");
      returned = true;
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fp.output(2), "");
  }
}

// exit_routines tells whether the line end owed by console_line is still written before the
// program ends.
struct FatalRunCase {
  FatalError error;
  bool exit_routines;
};

// Of the four errors, only the integer division by zero ends through the exit routines. The other
// three end at once, but with the same status, 255.
TEST(ReportFatal, Status255AndWhichTermination) {
  const FatalRunCase cases[] = {
      {FatalError::integer_divide_by_zero, true},
      {FatalError::stack_overflow, false},
      {FatalError::floating_point_not_loaded, false},
      {FatalError::environment_too_large, false},
  };
  for (const FatalRunCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.error));
    FakePlatform fp;
    static FatalError error;
    error = c.error;
    const int status = fp.run([] {
      console_line();
      report_fatal(error);
    });
    EXPECT_EQ(status, 255);
    char buf[kDiagnosticMax];
    EXPECT_EQ(fp.output(2), std::string(buf, format_fatal(buf, c.error)));
    // "done" without its CR LF is the sign that the exit routines were skipped: the text had
    // already gone out, but the owed line end never followed.
    EXPECT_EQ(fp.output(1), c.exit_routines ? "done\r\n" : "done");
  }
}

TEST(ReportIoError, UnwritableStandardErrorKeepsTheStatus) {
  FakePlatform fp;
  // The first write of the run fails with EBADF. The program writes nothing before its diagnostic,
  // so this is the write to standard error. The failure must not replace status 1 with another.
  fp.faults = {{test::Call::write, 1, -EBADF}};
  const int status = fp.run([] { report_io_error(IoError::read_failed, IoContext{}); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fp.output(2), "");
}

// A diagnostic leaves nothing typed on a terminal for the shell: the reads
// the terminal still holds are dropped. Through a pipe nothing is dropped, and
// a normal end leaves typed-ahead lines alone.
TEST(Diagnostics, DropTheTerminalsUnreadInput) {
  // The lambdas below capture nothing, so each converts to the plain function pointer end.
  struct Case {
    void (*end)();
    const char* why;
  };
  const Case ends[] = {
      {[] { report_io_error(IoError::input_line_too_long, IoContext{}); }, "F family"},
      {[] { report_fp_exception(FpKind::divide_by_zero); }, "M61 family"},
      {[] { report_math_error(MathError::domain, "exp"); }, "M620 family"},
      {[] { report_fatal(FatalError::integer_divide_by_zero); }, "R6003"},
      {[] { report_fatal(FatalError::stack_overflow); }, "R6000, without the exit routines"},
      {[] { report_internal_error("write_real"); }, "out of order"},
  };
  for (const Case& c : ends) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(c.why) + (terminal ? " on a terminal" : " from a pipe"));
      FakePlatform fp(terminal, terminal);
      // Two lines wait on standard input and none of the endings reads them, so whatever happens
      // to them is the work of the diagnostic.
      fp.fds[0].reads = {"1 2 3\n", "echo typed ahead\n"};
      EXPECT_NE(fp.run(c.end), 0);
      // The count must be exactly 1 on a terminal, so input is dropped once even where the exit
      // routines run as well.
      EXPECT_EQ(fp.fds[0].discards, terminal ? 1 : 0);
    }
  }
  // The counterpart: on the same kind of terminal, a program that ends with status 0 must leave
  // the waiting line for whoever reads next.
  FakePlatform normal(true, true);
  normal.fds[0].reads = {"echo typed ahead\n"};
  EXPECT_EQ(normal.run([] { console_line(); }), 0);
  EXPECT_EQ(normal.fds[0].discards, 0);
}

}  // namespace
}  // namespace rtsup::detail
