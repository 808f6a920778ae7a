// Format-driven output: field texts, the walk of edit lists across items,
// reversion, mismatched items, and the records of matrix4's lists.
#include "edit_output.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "edit_lists.h"
#include "expected_bytes.h"
#include "fake_platform.h"
#include "rtsup/rtsup.h"

namespace rtsup {
namespace {

using namespace edit;
using test::FakePlatform;

// One row of the real-number table. The field text is compared whole, leading blanks included, so
// its length must equal the width of the row.
struct RealCase {
  float value;
  // Also sizes the buffer the formatter writes into, so a new row needs a width that matches its
  // expected text.
  int width;
  int decimals;
  const char* field;
  // Goes into the trace, so a failing row names the rule it covers.
  const char* why;
};

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(EditOutput, RealFieldTexts) {
  const RealCase cases[] = {
      {0.5f, 10, 3, "      .500", "below 1: no digit before the point"},
      {0.0f, 10, 3, "      .000", "zero"},
      {-0.0f, 10, 3, "      .000", "negative zero has no sign"},
      {-0.0001f, 10, 3, "      .000", "rounds to zero: the sign goes"},
      {-0.0006f, 10, 3, "     -.001", "rounds up to one unit of the last decimal"},
      {9.9996f, 10, 3, "    10.000", "carry makes a new integer digit"},
      {0.0996f, 10, 3, "      .100", "carry below 1"},
      {123.456789f, 10, 5, " 123.45680", "eighth digit position written as 0"},
      {99.996f, 5, 2, "*****", "rounds to 100.00, one too wide"},
      {-2.0e5f, 10, 3, "**********", "11 characters in 10 columns"},
      {1410065408.0f, 8, 2, "********", "matrix4's initial minimum"},
      {1.0f, 10, 5, "   1.00000", "digits run out: zeros"},
      {731.161499f, 10, 5, " 731.16150", "seven significant digits, then 0"},
      {0.3f, 5, 0, "   0.", "no decimals: the 0 before the point"},
      {0.7f, 5, 0, "   1.", "no decimals, carry"},
      {-0.3f, 5, 0, "   0.", "no decimals, rounds to zero without sign"},
      {-0.03f, 5, 0, "   0.", "below one unit of the first decimal, no decimals"},
      {kInf, 10, 3, "1#INF.....", "special text and periods fill the field"},
      {-kInf, 10, 3, "1#INF.....", "no sign on a special"},
      {kInf, 3, 0, "1#I", "special cut to a width below 5"},
      {kInf, 5, 2, "1#INF", "special exactly 5 wide"},
      {std::bit_cast<float>(0xFFC00000u), 8, 2, "1#IND...", "the indefinite value"},
      {std::bit_cast<float>(0x7FC00000u), 8, 2, "1#NAN...", "a positive quiet not-a-number"},
      {12.5f, 4, 1, "12.5", "text exactly as wide as the field"},
      {12.5f, 3, 1, "***", "one column short"},
      {12.5f, 5, 1, " 12.5", "one column to spare"},
      {-1.5f, 4, 1, "-1.5", "negative, exactly as wide"},
      {-1.5f, 3, 1, "***", "the sign makes it too wide"},
      {-0.5f, 4, 2, "-.50", "negative below 1 fits without a 0"},
      {0.125f, 8, 2, "     .13", "an exact half rounds away from zero"},
      {-0.125f, 8, 2, "    -.13", "an exact negative half rounds away from zero"},
      {2.5f, 5, 0, "   3.", "half away from zero with no decimals"},
      {16777215.0f, 10, 0, " 16777220.", "seven digits, then 0 before the point"},
      {std::bit_cast<float>(0x00000001u), 10, 3, "      .000", "smallest denormal"},
      {std::bit_cast<float>(0x7F7FFFFFu), 10, 3, "**********", "largest single"},
      {0x1.fffffep-1f, 10, 5, "   1.00000", "just below 1 rounds up to 1"},
      {0.0005f, 10, 3, "      .001", "0.0005 is stored a little above the half"},
      {0.00049999f, 10, 3, "      .000", "just below half a unit"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.why);
    // No expected text contains a question mark, so a column the formatter fails to write shows up
    // as a mismatch instead of passing as a blank.
    std::string field(static_cast<std::size_t>(c.width), '?');
    detail::format_real_field(c.value, c.width, c.decimals, field.data());
    EXPECT_EQ(field, c.field);
  }
}

// The integer counterpart of the table above, without a decimals count. The expected text again
// has to be exactly as long as the width.
struct IntegerCase {
  std::int32_t value;
  int width;
  const char* field;
  const char* why;
};

// The sign counts as a column: -999 just fits four, while -10000 needs six and turns a field of
// five into asterisks. INT32_MIN is included because its magnitude, 2147483648, does not fit a
// signed 32-bit integer, so simple negation before conversion would overflow.
TEST(EditOutput, IntegerFieldTexts) {
  const IntegerCase cases[] = {
      {0, 6, "     0", "zero is one digit"},
      {-999, 4, "-999", "sign and digits fill the field"},
      {100000, 5, "*****", "six digits in five columns"},
      {-10000, 5, "*****", "the sign makes it too wide"},
      {99999, 5, "99999", "exactly as wide"},
      {3, 6, "     3", "right-justified"},
      {INT32_MIN, 11, "-2147483648", "the most negative value"},
      {INT32_MAX, 9, "*********", "ten digits in nine columns"},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Prefilled for the same reason as in the real-number test: columns left untouched must not
    // look like blanks.
    std::string field(static_cast<std::size_t>(c.width), '?');
    detail::format_integer_field(c.value, c.width, field.data());
    EXPECT_EQ(field, c.field);
  }
}

// The write calls of a run of console records, each empty or starting with a
// blank: the blank is the carriage control, so every record after the first
// is preceded by the owed CR LF in its write, and the program end pays the
// last one.
std::vector<std::string> console_writes(const std::vector<std::string>& records) {
  std::vector<std::string> writes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Drops the carriage-control blank. An empty record has no such blank, and a record of one
    // character has nothing after it, so both give an empty text.
    const std::string text = records[i].size() > 1 ? records[i].substr(1) : "";
    // The line end belongs to the front of the next record's write. The records "" and " ab"
    // therefore give the writes CR LF with ab, then the final CR LF.
    const std::string write = (i > 0 ? "\r\n" : "") + text;
    // Only the first record can produce an empty text here, since later ones carry at least CR LF.
    // An empty first record is expected to cause no write call.
    if (!write.empty()) writes.push_back(write);
  }
  // With no records there is no owed line end, so the expected list of writes stays empty.
  if (!records.empty()) writes.push_back("\r\n");
  return writes;
}

// A file's bytes for its records: each kept whole and ended with CR LF.
std::string file_bytes(const std::vector<std::string>& records) {
  // Unlike the console, a disk file keeps the leading blank, and an empty record still adds its
  // two bytes.
  std::string all;
  for (const std::string& r : records) all += r + "\r\n";
  return all;
}

constexpr EditItem kStartsWithRecordEndItems[] = {record_end(), skip(1), integer_field(3),
                                                  list_end()};
constexpr EditList kStartsWithRecordEnd = make_edit_list(kStartsWithRecordEndItems);
// The skip of 5 stands after the last value field, so its blanks stay pending and no later text
// brings them out.
constexpr EditItem kTrailingSkipItems[] = {skip(1), integer_field(2), skip(5), list_end()};
constexpr EditList kTrailingSkip = make_edit_list(kTrailingSkipItems);
// Item 7 gives one blank, the two-column field, three blanks and ab, which makes the eight columns
// "  7   ab".
constexpr EditItem kTrailingTextItems[] = {skip(1), integer_field(2), skip(3), text({"ab", 2}),
                                           list_end()};
constexpr EditList kTrailingText = make_edit_list(kTrailingTextItems);
constexpr EditItem kTrailingRecordEndItems[] = {skip(1), integer_field(2), record_end(),
                                                list_end()};
constexpr EditList kTrailingRecordEnd = make_edit_list(kTrailingRecordEndItems);
// One pass of the group is four columns, two skipped and two for the field. The three passes hold
// three items, so the fourth forces a reversion.
constexpr EditItem kStopInGroupItems[] = {skip(1),     group(3),       skip(2),   integer_field(2),
                                          group_end(), text({"E", 1}), list_end()};
constexpr EditList kStopInGroup = make_edit_list(kStopInGroupItems);
// Three levels: 2 x 3 x 2 fields in one record.
constexpr EditItem kNestedItems[] = {skip(1),        group(2),         group(3),    group(2),
                                     text({"x", 1}), integer_field(1), group_end(), skip(1),
                                     group_end(),    text({"|", 1}),   group_end(), list_end()};
// The counts multiply to twelve fields, so the case with twelve items uses the list up exactly
// once. The inner skip follows each pair of fields, and the bar follows three such pairs.
constexpr EditList kNested = make_edit_list(kNestedItems);
// As deep as groups may nest, the innermost taken three times.
constexpr EditItem kDeepestItems[] = {
    group(1),    group(1),    group(1),    group(1),    group(1),       group(1),
    group(1),    group(1),    group(1),    group(1),    group(1),       group(1),
    group(1),    group(1),    group(1),    group(3),    skip(1),        integer_field(1),
    group_end(), group_end(), group_end(), group_end(), group_end(),    group_end(),
    group_end(), group_end(), group_end(), group_end(), group_end(),    group_end(),
    group_end(), group_end(), group_end(), group_end(), text({"!", 1}), list_end()};
constexpr EditList kDeepest = make_edit_list(kDeepestItems);
// The last outer group opens at the very first item, so reversion re-enters sixteen groups and
// each count has to be set up again.
static_assert(kDeepest.reversion == 0);
// Reversion to the last outer group, whose field is an integer field.
constexpr EditItem kRevertToGroupItems[] = {skip(1),          real_field(4, 1), group(2),  skip(1),
                                            integer_field(1), group_end(),      list_end()};
constexpr EditList kRevertToGroup = make_edit_list(kRevertToGroupItems);
// The index counts from 0: the skip is 0, the real field 1 and the group 2. Resuming at 1 would
// send an integer item to the real field.
static_assert(kRevertToGroup.reversion == 2);

// One statement: the list, the items passed to it in order, and the records it should leave in the
// file. The records include the leading blank but not the CR LF.
struct ListCase {
  const char* name;
  const EditList* list;
  std::vector<std::int32_t> items;
  std::vector<std::string> records;
  const char* why;
};

// Integer items into lists, through unit 1 on a disk file, which keeps every
// byte of every record.
TEST(EditOutput, ListWalks) {
  const ListCase cases[] = {
      {"starts with record end",
       &kStartsWithRecordEnd,
       {7},
       {"", "   7"},
       "the first record is empty"},
      {"trailing skip", &kTrailingSkip, {7}, {"  7"}, "a trailing skip writes nothing"},
      {"trailing text",
       &kTrailingText,
       {7},
       {"  7   ab"},
       "a trailing text is written after its pending blanks"},
      {"trailing record end",
       &kTrailingRecordEnd,
       {7},
       {"  7", ""},
       "the statement's own record end adds an empty record"},
      {"stop inside a group",
       &kStopInGroup,
       {1, 2},
       {"    1   2"},
       "the walk at the end stops at the group's field: no skip, no text"},
      {"group used up",
       &kStopInGroup,
       {1, 2, 3},
       {"    1   2   3E"},
       "the walk at the end leaves the group and writes the text"},
      {"reversion in a group list",
       &kStopInGroup,
       {1, 2, 3, 4},
       {"    1   2   3E", "   4"},
       "the list end ends the record; the walk resumes at the group, not the first skip"},
      {"no items", &kStopInGroup, {}, {""}, "the walk stops at the first field: an empty record"},
      {"three levels",
       &kNested,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2},
       {" x1x2 x3x4 x5x6 |x7x8 x9x0 x1x2 |"},
       "groups in groups in groups"},
      {"deepest nesting", &kDeepest, {1, 2, 3}, {" 1 2 3!"}, "sixteen open groups"},
      {"deepest nesting, reversion",
       &kDeepest,
       {1, 2, 3, 4},
       {" 1 2 3!", " 4"},
       "sixteen groups taken again"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.why);
    // A new platform per case keeps the files and status of one case from reaching the next.
    FakePlatform fp;
    // The argument supplies the name under which the output of unit 1 is looked up after the run.
    fp.arguments = {"out.txt"};
    const int status = fp.run([&] {
      edit_write_begin(Unit(1), *c.list);
      for (std::int32_t v : c.items) edit_write_integer(v);
      // The end call carries on from the last field filled, up to the next value field or the list
      // end. Trailing texts and record ends come out here, which is why three items give the E of
      // the group list and two do not.
      edit_write_end();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fp.files["out.txt"].data, file_bytes(c.records));
  }
}

// Items 1 and 2 use up the group's count of two. Items 3 and 4 fill a second record, which shows
// that the count starts afresh on reversion, and item 5 begins a third.
TEST(EditOutput, ReversionToLastOuterGroupTakesItsFullCount) {
  FakePlatform fp;
  fp.arguments = {"out.txt"};
  const int status = fp.run([] {
    edit_write_begin(Unit(1), kRevertToGroup);
    edit_write_real(1.5f);
    for (std::int32_t v : {1, 2, 3, 4, 5}) edit_write_integer(v);
    edit_write_end();
  });
  EXPECT_EQ(status, 0);
  // The real field before the group is not taken again.
  EXPECT_EQ(fp.files["out.txt"].data, file_bytes({"  1.5 1 2", " 3 4", " 5"}));
}

// List A with 20 items: reversion to the outer group after the sixteenth.
TEST(EditOutput, EchoListWithTwentyItems) {
  FakePlatform fp;
  fp.arguments = {"out.txt"};
  const int status = fp.run([] {
    edit_write_begin(Unit(1), matrix4::kEcho);
    // The list takes sixteen values before it reverts, so 17 to 20 show where the walk resumes.
    for (int k = 1; k <= 20; ++k) edit_write_real(static_cast<float>(k));
    edit_write_end();
  });
  EXPECT_EQ(status, 0);
  const std::string title = std::string(12, ' ') + test::str(matrix4::kEchoTitle);
  // The title and the two empty records before it appear once, as they lie ahead of the reversion
  // point. A number takes twelve columns, so a full row is 48.
  EXPECT_EQ(fp.files["out.txt"].data,
            file_bytes({"", "", title, "       1.000       2.000       3.000       4.000",
                        "       5.000       6.000       7.000       8.000",
                        "       9.000      10.000      11.000      12.000",
                        "      13.000      14.000      15.000      16.000", "",
                        "      17.000      18.000      19.000      20.000", ""}));
}

// List B repeats from its first item, record end included.
TEST(EditOutput, MinimumListRevertsToItsFirstItem) {
  FakePlatform fp;
  fp.arguments = {"out.txt"};
  // Two rounds of real, integer, integer. The order must match the fields, because an item of the
  // other kind ends the program.
  const int status = fp.run([] {
    edit_write_begin(Unit(1), matrix4::kMinimum);
    edit_write_real(0.5f);
    edit_write_integer(3);
    edit_write_integer(2);
    edit_write_real(-1.25f);
    edit_write_integer(-10);
    edit_write_integer(100000);
    edit_write_end();
  });
  EXPECT_EQ(status, 0);
  const std::string minimum = "  " + test::str(matrix4::kMinimumLabel);
  const std::string row = "  " + test::str(matrix4::kRowLabel);
  const std::string column = "  " + test::str(matrix4::kColumnLabel);
  // Two empty records separate the rounds: one closes the first round, as the last record closes
  // the second, and the other comes from the record end that opens the list. In the second round
  // 100000 needs six digits and its field has five columns, hence the asterisks.
  EXPECT_EQ(fp.files["out.txt"].data,
            file_bytes({"", minimum + "     .50", row + "     3", column + "    2", "", "",
                        minimum + "   -1.25", row + "   -10", column + "*****", ""}));
}

// One failing statement, with the error number and the error whose message text should be printed.
struct MismatchCase {
  const char* name;
  const EditList* list;
  bool real_item;  // else an integer item
  const char* number;
  detail::IoError error;
};

// The list holds a text and a record end but no value field, so neither kind of item can be
// placed.
constexpr EditItem kNoFieldItems[] = {skip(2), text({"ab", 2}), record_end(), list_end()};
constexpr EditList kNoField = make_edit_list(kNoFieldItems);
// Value fields only before the reversion point: the walk would never find one.
constexpr EditItem kNoFieldAfterReversionItems[] = {skip(1),        integer_field(2), group(2),
                                                    text({"a", 1}), group_end(),      list_end()};
// The integer field takes the first item. Reversion then goes to the group, which holds just a
// text, so the second item must end in an error instead of an endless walk.
constexpr EditList kNoFieldAfterReversion = make_edit_list(kNoFieldAfterReversionItems);

TEST(EditOutput, MismatchedItemsEndTheProgram) {
  using detail::IoError;
  const MismatchCase cases[] = {
      {"real item, no value field", &kNoField, true, "F6206", IoError::real_item_mismatch},
      {"integer item, no value field", &kNoField, false, "F6207", IoError::integer_item_mismatch},
      {"real item, integer field", &kTrailingSkip, true, "F6206", IoError::real_item_mismatch},
      {"integer item, real field", &matrix4::kProduct, false, "F6207",
       IoError::integer_item_mismatch},
      {"no value field after the reversion point", &kNoFieldAfterReversion, false, "F6207",
       IoError::integer_item_mismatch},
  };
  for (const MismatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fp;
    const int status = fp.run([&] {
      edit_write_begin(console, *c.list);
      // The lists with a field take one integer item before the failing one.
      if (c.list == &kNoFieldAfterReversion) edit_write_integer(0);
      // Items are not converted to suit a field: a real item fails on an integer field, and an
      // integer item fails on a real one.
      if (c.real_item) {
        edit_write_real(1.0f);
      } else {
        edit_write_integer(1);
      }
      edit_write_end();
    });
    EXPECT_EQ(status, 1);
    // The whole output of handle 2 is compared, including the CR LF ahead of the message and the
    // statement name WRITE(CON).
    EXPECT_EQ(fp.output(2), std::string("\r\nrun-time error ") + c.number + ": WRITE(CON)\r\n- " +
                                detail::io_error_message(c.error) + "\r\n");
  }
}

TEST(EditOutput, MismatchDropsTheDeviceRecordBegunSoFar) {
  FakePlatform fp;
  const int status = fp.run([] {
    // The skip and the text form "  ab". The console uses up the first blank as carriage control,
    // which leaves the " ab" expected below.
    edit_write_begin(console, kNoField);
    edit_write_real(1.0f);
  });
  EXPECT_EQ(status, 1);
  // "ab" reached the record, which was written at its record end; the next
  // one, empty, is dropped and the owed line end paid at the close.
  EXPECT_EQ(fp.writes(1), (std::vector<std::string>{" ab", "\r\n"}));
}

// matrix4's statements 3 to 5 on the console: every record starts with a
// blank or is empty, so each shows as one line without its first blank.
TEST(EditOutput, MatrixReportsOnTheConsole) {
  FakePlatform fp;
  const int status = fp.run([] {
    // The third row sets off the edge cases. -0.0006 rounds to -.001, and 1.0e6 and -2.0e5 both
    // need eleven characters in ten columns and become asterisks. In the fourth row 9.9996 carries
    // to 10.000 and -0.0001 loses its sign.
    const float x[16] = {1.0f, 2.0f,     3.0f,   4.0f,    1.0f,    1.0f,    1.0f,     1.0f,
                         0.5f, -0.0006f, 1.0e6f, -2.0e5f, 0.0996f, 9.9996f, -0.0001f, 123.456f};
    edit_write_begin(console, matrix4::kEcho);
    for (float v : x) edit_write_real(v);
    edit_write_end();
    // The three statements share one run, so the line end owed by the last record of one is paid
    // by the first write of the next.
    edit_write_begin(console, matrix4::kMinimum);
    edit_write_real(0.5f);
    edit_write_integer(3);
    edit_write_integer(1);
    edit_write_end();
    edit_write_begin(console, matrix4::kProduct);
    edit_write_real(731.161499f);
    edit_write_end();
  });
  EXPECT_EQ(status, 0);
  // The empty record that closes statement 3 and the one that opens statement 4 are separate,
  // which gives two blank lines in a row.
  const std::vector<std::string> records = {
      // statement 3
      "",
      "",
      std::string(12, ' ') + test::str(matrix4::kEchoTitle),
      "       1.000       2.000       3.000       4.000",
      "       1.000       1.000       1.000       1.000",
      "        .500       -.001  **********  **********",
      "        .100      10.000        .000     123.456",
      "",
      // statement 4
      "",
      "  " + test::str(matrix4::kMinimumLabel) + "     .50",
      "  " + test::str(matrix4::kRowLabel) + "     3",
      "  " + test::str(matrix4::kColumnLabel) + "    1",
      "",
      // statement 5
      "  " + test::str(matrix4::kProductLabel) + " 731.16150",
  };
  EXPECT_EQ(fp.writes(1), console_writes(records));
  // The labels above come from matrix4 itself, so a changed label would still match the text
  // comparison. The fixed sizes catch a change of length: 34 is 12 blanks and a title of 22
  // characters.
  EXPECT_EQ(records[2].size(), 34u);
  EXPECT_EQ(records[3].size(), 48u);
  EXPECT_EQ(records[9].size(), 17u);
  EXPECT_EQ(records[10].size(), 14u);
  EXPECT_EQ(records[11].size(), 14u);
  EXPECT_EQ(records[13].size(), 24u);
}

// Statement 6 to a disk file: every record kept whole, 242 bytes in all.
TEST(EditOutput, ListingToAFile) {
  FakePlatform fp;
  fp.arguments = {"matrix.txt"};
  const int status = fp.run([] {
    edit_write_begin(Unit(1), matrix4::kFinal);
    // For k = 0 the product is -0.0, which has to print as .000 without a sign. The last item is
    // -3.750.
    for (int k = 0; k < 16; ++k) edit_write_real(-0.25f * static_cast<float>(k));
    edit_write_end();
  });
  EXPECT_EQ(status, 0);
  const std::string& data = fp.files["matrix.txt"].data;
  // The eight records hold a title line of 34 characters, four rows of 48 and three empty ones,
  // 226 in all. Eight CR LF pairs add 16, which makes 242.
  EXPECT_EQ(data.size(), 242u);
  EXPECT_EQ(data, file_bytes({"", "", std::string(12, ' ') + test::str(matrix4::kFinalTitle),
                              "        .000       -.250       -.500       -.750",
                              "      -1.000      -1.250      -1.500      -1.750",
                              "      -2.000      -2.250      -2.500      -2.750",
                              "      -3.000      -3.250      -3.500      -3.750", ""}));
}

}  // namespace
}  // namespace rtsup
