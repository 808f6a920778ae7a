// Free-form output: the records that statements make, seen in a disk file
// where every record keeps its leading blank and ends with CR LF.
#include "free_output.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "fake_platform.h"
#include "rtsup/rtsup.h"

namespace rtsup::detail {
namespace {

using test::FakePlatform;

using Item = std::variant<std::string, float, std::int32_t>;
using Records = std::vector<std::string>;

// Writes the items between one write_begin and one write_end, so they share records and column
// state. The item's type picks the write call. The tests call it from inside fp.run.
void statement(Unit u, const std::vector<Item>& items) {
  write_begin(u);
  for (const Item& item : items) {
    if (const auto* t = std::get_if<std::string>(&item)) {
      // Passes a pointer and a length into the item's own string, which the caller's vector keeps
      // alive past write_end.
      write_text(Text{t->data(), t->size()});
    } else if (const auto* r = std::get_if<float>(&item)) {
      write_real(*r);
    } else {
      // With string and float ruled out above, only the integer alternative is left, so std::get
      // cannot throw here.
      write_integer(std::get<std::int32_t>(item));
    }
  }
  write_end();
}

// Runs one statement on unit 1 and cuts its file into records.
Records file_records(const std::vector<Item>& items) {
  // A new platform for each call, so no file contents carry over from one case to the next. The
  // one argument names unit 1's file.
  FakePlatform fp;
  fp.arguments = {"out.txt"};
  EXPECT_EQ(fp.run([&] { statement(Unit(1), items); }), 0);
  const std::string& data = fp.files["out.txt"].data;
  Records rs;
  std::size_t at = 0;
  // Stepping over each CR LF makes `at` equal the size after the last record, so a complete file
  // yields no extra empty record, while a blank record still shows as " ".
  while (at < data.size()) {
    const std::size_t end = data.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every record ends with CR LF";
    // EXPECT_NE only records the failure and goes on. Without the break, npos + 2 would wrap round
    // to 1 and the loop would cut the same data again.
    if (end == std::string::npos) break;
    rs.push_back(data.substr(at, end - at));
    at = end + 2;
  }
  return rs;
}

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}
// The fill letter shows where a split falls: 79 a's followed by 21 b's must part exactly between
// the letters.
std::string bytes(std::size_t n, char c = 't') {
  return std::string(n, c);
}

// One statement and the records it must make. The literal's type selects the call under test: 1
// becomes an integer item and 1.0f a real one.
struct RecordCase {
  std::vector<Item> items;
  Records expected;
  const char* why;
};

// Takes a pointer range so that tables of different lengths share one loop. The trace names the
// case that failed.
void check(const RecordCase* begin, const RecordCase* end) {
  for (const RecordCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->why);
    EXPECT_EQ(file_records(c->items), c->expected);
  }
}

// A record holds 80 bytes with its leading blank, and text that fills it closes it at once. "abc"
// and 76 more bytes make 1 + 3 + 76 = 80, so the statement end has a new record to close, which
// holds just the blank.
TEST(FreeOutput, TextRecords) {
  const std::string t70 = bytes(70), t79 = bytes(79), t100 = bytes(79, 'a') + bytes(21, 'b');
  const RecordCase cases[] = {
      {{std::string("x   y   u")}, {" x   y   u"}, "a blank, then the text: 10 bytes"},
      {{}, {" "}, "no items: the leading blank alone"},
      {{std::string()}, {" "}, "an empty text item"},
      {{std::string("ab"), std::string("cd")}, {" abcd"}, "text items are never separated"},
      {{bytes(78)}, {" " + bytes(78)}, "78 columns: still one record"},
      {{t79}, {" " + t79, " "}, "79 columns end the record; the statement end adds a blank one"},
      {{std::string("abc"), bytes(76)},
       {" abc" + bytes(76), " "},
       "a later text reaching column 79 ends the record too"},
      {{t79, std::string("z")}, {" " + t79, " z"}, "the next text starts a record with a blank"},
      {{t100}, {" " + bytes(79, 'a'), " " + bytes(21, 'b')}, "100 bytes split 80 + 22"},
      {{std::string("abc"), bytes(100, 'q')},
       {" abc" + bytes(76, 'q'), " " + bytes(24, 'q')},
       "a split at the column the earlier text left"},
      {{bytes(200, 'w')},
       {" " + bytes(79, 'w'), " " + bytes(79, 'w'), " " + bytes(42, 'w')},
       "split twice"},
  };
  check(std::begin(cases), std::end(cases));
}

// A number must leave at least one of the 80 columns free. After 67 bytes of text 68 are used and
// 68 + 11 = 79 fits; after 68 bytes the sum is 80 and the number moves on. A seventh integer would
// need 72 + 12 = 84, and its separator moves with it.
TEST(FreeOutput, IntegerRecords) {
  const std::string f1 = blanks(10) + "1";
  const RecordCase cases[] = {
      {{1}, {" " + f1}, "right-justified in 11 columns"},
      {{0, -5, 2147483647, std::numeric_limits<std::int32_t>::min()},
       {" " + blanks(10) + "0" + blanks(10) + "-5" + blanks(2) + "2147483647" + " -2147483648"},
       "zero, a minus, no plus; the most negative fills the field"},
      {{1, 2, 3, 4, 5, 6},
       {" " + f1 + blanks(11) + "2" + blanks(11) + "3" + blanks(11) + "4" + blanks(11) + "5" +
        blanks(11) + "6"},
       "six fit: 11 + 5 x 12 = 71 columns"},
      {{1, 2, 3, 4, 5, 6, 7},
       {" " + f1 + blanks(11) + "2" + blanks(11) + "3" + blanks(11) + "4" + blanks(11) + "5" +
            blanks(11) + "6",
        blanks(11) + "7"},
       "the seventh starts a record with its separator blank and no leading one"},
      {{1, std::string("ab"), 2},
       {" " + f1 + "ab" + blanks(10) + "2"},
       "after a text item no separator blank"},
      {{std::string("ab"), 1, 2},
       {" ab" + blanks(10) + "1" + blanks(11) + "2"},
       "a separator only between numeric items"},
      {{bytes(67), 1}, {" " + bytes(67) + f1}, "11 columns fit in the 12 left"},
      {{bytes(68), 1}, {" " + bytes(68), f1}, "11 columns do not fit in 11"},
  };
  check(std::begin(cases), std::end(cases));
}

// The field of a real item: the text right-justified in 15 columns.
std::string field(const std::string& text) {
  // The text may have at most 15 characters. A longer one would wrap the unsigned subtraction to a
  // huge count, and building the string would throw.
  return blanks(15 - text.size()) + text;
}

// The integers' limit holds with 15 columns, or 16 with a separator. Four reals use 1 + 15 + 3 x
// 16 = 64 bytes, and a fifth would reach exactly 80, so it starts a new record.
TEST(FreeOutput, RealRecords) {
  const std::string one = field("1.000000"), two = field("2.000000");
  const RecordCase cases[] = {
      {{1.0f, std::string("   "), 2.0f, std::string("    "), 3.5f, std::string("   ")},
       {" " + one + "   " + two + "    " + field("3.500000") + "   "},
       "the tabfun1 row: 56 bytes, no separator after a text item"},
      {{1.0f, 2.0f}, {" " + one + " " + two}, "two reals: 32 bytes"},
      {{1.0f, 2.0f, 3.0f, 4.0f, 5.0f},
       {" " + one + " " + two + " " + field("3.000000") + " " + field("4.000000"),
        " " + field("5.000000")},
       "five reals: 64 + 16, the fifth keeps its separator blank"},
      {{bytes(70), 2.5f},
       {" " + bytes(70), field("2.500000")},
       "70-byte text, then a real alone in its 15 columns"},
      {{bytes(63), 1.0f}, {" " + bytes(63) + one}, "15 columns fit in the 16 left"},
      {{bytes(64), 1.0f}, {" " + bytes(64), one}, "15 columns do not fit in 15"},
      {{bytes(79), 1.0f}, {" " + bytes(79), " " + one}, "after a split the record's own blank"},
      {{1.0f, 2.0f, 3.0f, 4.0f, std::string("x"), 5.0f},
       {" " + one + " " + two + " " + field("3.000000") + " " + field("4.000000") + "x",
        field("5.000000")},
       "text resets the separator: 15 columns after the text do not fit in 15"},
  };
  check(std::begin(cases), std::end(cases));
}

// A value and its text without padding; the test adds the padding and the record's leading blank.
struct FieldCase {
  float value;
  const char* text;
  const char* why;
};

// Magnitudes from 1 up to but not including 10^7 take the fixed form, other finite values the
// exponent form. Both keep seven significant digits, halves rounded away from zero: 16777215 is
// 1.6777215E+07 and gives 1.677722E+07.
TEST(FreeOutput, RealFields) {
  const FieldCase cases[] = {
      {0.0f, "0.000000E+00", "zero: exponent form"},
      {-0.0f, "0.000000E+00", "negative zero: no sign"},
      {1.0f, "1.000000", "fixed form"},
      {-1.0f, "-1.000000", ""},
      {2.5f, "2.500000", ""},
      {0.1f, "1.000000E-01", "below 1: exponent form"},
      {-0.25f, "-2.500000E-01", ""},
      {1.0f / 3.0f, "3.333333E-01", ""},
      {12.3f, "12.300000", "digits beyond the seventh are zeros"},
      {123.456f, "123.456000", ""},
      {20.085537f, "20.085540", "e cubed: rounded to seven digits"},
      {1000000.0f, "1000000.000000", ""},
      {-1000000.0f, "-1000000.000000", "15 characters fill the field"},
      {8388607.5f, "8388608.000000", "rounded half away from zero"},
      {1.0e7f, "1.000000E+07", "10^7: exponent form"},
      {16777215.0f, "1.677722E+07", ""},
      {1.0e-5f, "1.000000E-05", "9.99999975E-6 rounds up"},
      {0.001f, "1.000000E-03", ""},
      {FLT_MAX, "3.402823E+38", "largest single"},
      {0x1p-149f, "1.401298E-45", "smallest denormal"},
      {std::numeric_limits<float>::infinity(), "1#INF........", "infinity"},
      {-std::numeric_limits<float>::infinity(), "1#INF........", "no sign on a special"},
  };
  for (const FieldCase& c : cases) {
    // The expected text is part of the trace because some cases have an empty `why`.
    SCOPED_TRACE(std::string(c.text) + " " + c.why);
    EXPECT_EQ(file_records({c.value}), Records{blanks(1) + field(c.text)});
  }
}

// On the console the first character of each record is carriage control, so
// a real that starts a record after a line break loses its first column.
TEST(FreeOutput, ConsoleDropsTheLeadingCharacter) {
  // Here `writes` lists the separate write calls, not records, so the way the output is cut into
  // calls is checked too.
  struct Case {
    std::vector<Item> items;
    std::vector<std::string> writes;
    const char* why;
  };
  // A line end is held back until the next record or the end of the run. In the second case 71
  // columns are used, so the real starts a record without a blank: the CR LF and the number go out
  // in one write, and the minus sign is the character dropped.
  const Case cases[] = {
      {{std::string("x   y   u")}, {"x   y   u", "\r\n"}, "the leading blank is not shown"},
      {{bytes(70), -1000000.0f},
       {bytes(70), "\r\n1000000.000000", "\r\n"},
       "a 15-character real starting a record gives its minus sign as control"},
      {{bytes(79)}, {bytes(79), "\r\n", "\r\n"}, "the blank record after a full one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    EXPECT_EQ(fp.run([&] { statement(console, c.items); }), 0);
    EXPECT_EQ(fp.writes(1), c.writes);
  }
}

// A numeric item goes into the buffer by fixed-size copies, which touch more
// bytes than the item has: the room check must cover all of them. Here an
// item on unit 1 starts at every offset near the end of its 1024-byte
// buffer, with unit 2's record " B" waiting in the next buffer. A copy past
// unit 1's buffer would reach unit 2's bytes, or, in the sanitizer build,
// where each buffer is an allocation of its own, be reported there.
TEST(FreeOutput, FixedSizeCopiesStayInTheirBuffer) {
  const std::vector<Item> items[] = {{std::int32_t{7}}, {1.0f}, {std::int32_t{7}, 1.0f}};
  // The first 11 blanks are the record's own and ten of padding. In the last entry the 8 blanks
  // are the separator and seven of padding.
  const std::string item_records[] = {blanks(11) + "7", blanks(8) + "1.000000",
                                      blanks(11) + "7" + blanks(8) + "1.000000"};
  for (std::size_t k = 0; k < std::size(items); ++k) {
    // The range brings records up to and across the end of the buffer. With its blank and CR LF
    // the real takes 18 bytes, so it ends exactly at 1024 from 1006 and crosses from 1007 on; the
    // pair takes 30 and crosses from every start.
    for (std::size_t start = 996; start <= 1008; ++start) {
      SCOPED_TRACE(testing::Message() << "item " << k << " at " << start);
      // Fifteen records of 63 bytes and one that brings the buffer to `start`.
      const std::string last = bytes(start - 15 * 63 - 3);
      FakePlatform fp;
      fp.arguments = {"one.txt", "two.txt"};
      // All the statements share one run, so unit 1's buffer is still filled to `start` when the
      // item arrives.
      EXPECT_EQ(fp.run([&] {
        for (int i = 0; i < 15; ++i) statement(Unit(1), {bytes(60)});
        statement(Unit(1), {last});
        // Must come before the item: unit 2's bytes have to be in place for a stray copy to damage
        // them.
        statement(Unit(2), {std::string("B")});
        statement(Unit(1), items[k]);
      }),
                0);
      // Each filler is a blank, 60 bytes and CR LF, 63 in all. The whole file is compared, so
      // bytes lost or repeated where the buffer fills up would show as well.
      std::string one;
      for (int i = 0; i < 15; ++i) one += " " + bytes(60) + "\r\n";
      one += " " + last + "\r\n" + item_records[k] + "\r\n";
      EXPECT_TRUE(fp.files["one.txt"].data == one);
      EXPECT_EQ(fp.files["two.txt"].data, " B\r\n");
    }
  }
}

}  // namespace
}  // namespace rtsup::detail
