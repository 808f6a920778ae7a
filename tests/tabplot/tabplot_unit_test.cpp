// tabplot's reading of unit 1 files, its grid, its scales and its gnuplot
// script, over tables of cases.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gnuplot.h"
#include "grid.h"
#include "rows.h"
#include "scale.h"
#include "script.h"
#include "text.h"

namespace tabplot {
namespace {

// Rows with this u stand for points that were computed but gave no number. The grid must keep them
// apart from cells no row reached, which is why checks below pair std::isnan with !is_missing.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// read_field gives its verdict as the returned Field and the value through its second argument. A
// new spelling of a field needs one more row here, with 0 as the value unless the kind is
// Field::number.
TEST(ReadField, EveryFormOfTheFreeFormLayout) {
  struct Case {
    const char* text;
    Field kind;
    double value;
    const char* why;
  };
  const Case kCases[] = {
      {"1.000000", Field::number, 1.0, "fixed form"},
      {"148.696800", Field::number, 148.6968, "fixed form, three digits before the point"},
      {"-9.930538E-01", Field::number, -0.9930538, "exponent form, negative"},
      {"0.000000E+00", Field::number, 0.0, "zero"},
      {"5.540622E+34", Field::number, 5.540622e34, "large"},
      {"1#INF........", Field::not_a_number, 0, "infinity as the layout writes it"},
      {"-1#INF........", Field::not_a_number, 0, "negative infinity"},
      {"1#IND", Field::not_a_number, 0, "indefinite without dots"},
      {"-1#NAN........", Field::not_a_number, 0, "a NaN"},
      {"***************", Field::not_a_number, 0, "a field of asterisks"},
      {"*", Field::not_a_number, 0, "one asterisk"},
      {"1#INX", Field::invalid, 0, "not a special text"},
      {"1#INF.x", Field::invalid, 0, "something after the dots"},
      {"1.0.0", Field::invalid, 0, "two points"},
      {"1.0x", Field::invalid, 0, "a character left over"},
      {"x", Field::invalid, 0, "not a number"},
      {"0x10", Field::invalid, 0, "hexadecimal is not the layout"},
      {"nan", Field::not_a_number, 0, "the C library's NaN, as other tools write it"},
      {"-inf", Field::not_a_number, 0, "and its infinity"},
      {"1e999", Field::not_a_number, 0, "beyond double: no value to draw"},
      {"1e999x", Field::invalid, 0, "beyond double, and more after it"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // No case expects -7, so a read_field that answered Field::number without storing a value
    // would fail the comparison below.
    double v = -7;
    EXPECT_EQ(read_field(c.text, v), c.kind);
    // For the other kinds the value column is only filler, and what v holds afterwards is left
    // open.
    if (c.kind == Field::number) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
}

// is_field_start asks whether more characters could still turn the text into a whole field, not
// whether it is one already. So "5.540622E+" passes, while "1E+3E" fails because nothing added
// after the second E can mend it. This is what tells a record cut short from a wrong one.
TEST(IsFieldStart, WhatARecordCutShortCanEndIn) {
  struct Case {
    const char* text;
    bool start;
  };
  const Case kCases[] = {
      {"-", true},      {"5.540622E", true}, {"5.540622E+", true}, {"5.540622E+3", true},
      {"1#", true},     {"-1#IN", true},     {"1#INF...", true},   {"**", true},
      {".", true},      {"1#X", false},      {"1.0.", false},      {"x", false},
      {"1E+3E", false}, {"\x1b", false},     {"-1#", true},        {"1#NANx", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_field_start(c.text), c.start);
  }
}

// A row as tabfun1 writes it: a blank, three 15-column fields, CR LF.
std::string row(const char* x, const char* y, const char* u) {
  // The text may have at most 15 characters. The subtraction is unsigned, so a longer one would
  // ask for a huge string of blanks. Fifteen asterisks fill the field with no blank before them.
  auto field = [](const std::string& t) { return std::string(15 - t.size(), ' ') + t; };
  // The row comes to 1 + 15 + 3 + 15 + 4 + 15 + 3 + 2 = 58 bytes, the last five being three
  // blanks, CR and LF. Piece sizes and cut positions in the tests below rest on these numbers, so
  // a change of spacing here has to be followed there.
  return " " + field(x) + "   " + field(y) + "    " + field(u) + "   \r\n";
}

// Holds everything a test asks about after the reader and builder of read_table are gone. A line
// number of 0 in torn_line means that no row was cut short.
struct Read {
  bool ok;
  std::size_t error_line, torn_line, placeless;
  std::string error;
  Grid grid;
};

// Reads `file` in pieces of `piece` bytes (0: all at once).
Read read_table(const std::string& file, std::size_t piece = 0) {
  // The reader passes its rows on to this builder, so the builder is declared first and outlives
  // it.
  GridBuilder builder;
  RowReader reader(builder);
  bool ok = true;
  // The step is at least 1 even for an empty file. Such a file never enters the loop and goes
  // straight to finish().
  const std::size_t step = piece == 0 ? std::max<std::size_t>(1, file.size()) : piece;
  // Feeding stops at the first piece the reader refuses, so error() and error_line() still
  // describe that record.
  for (std::size_t at = 0; ok && at < file.size(); at += step)
    ok = reader.feed(file.substr(at, step));
  // The last record may have no line end, and only finish() can tell the reader that nothing more
  // will come. It is skipped after a refusal, since the outcome is settled.
  if (ok) ok = reader.finish();
  // Members of a braced list are evaluated from left to right, after reader.finish() has run
  // above. The grid is built even when reading failed, and then holds what was accepted before the
  // bad record.
  return {ok,
          reader.error_line(),
          reader.torn_line(),
          reader.placeless(),
          reader.error(),
          builder.finish()};
}

TEST(RowReader, RowsGapsAndRecordEndsWhereverTheReadsSplitThem) {
  const std::string file = row("0.000000E+00", "0.000000E+00", "1.000000") +
                           row("0.000000E+00", "1.000000", "1#INF........") +
                           "\r\n" +  // a blank record is skipped
                           row("1.000000", "0.000000E+00", "***************") +
                           " 1.000000\t1.000000 2.5\n";  // LF alone, other spacing
  // One byte at a time puts a split between any two neighbours, CR and LF included. A row has 58
  // bytes, so 57, 58 and 59 make the split drift slowly through the rows or fall on the end of the
  // first one. 0 reads the file whole as the reference.
  for (std::size_t piece : {0u, 1u, 2u, 7u, 57u, 58u, 59u}) {
    SCOPED_TRACE(piece);
    const Read r = read_table(file, piece);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.grid.nx(), 2u);
    ASSERT_EQ(r.grid.ny(), 2u);
    EXPECT_EQ(r.grid.at(0, 0), 1.0);
    // The first index counts x and the second y, so this is the row x = 0, y = 1. Its u was read,
    // and the cell must therefore be NaN without counting as missing.
    EXPECT_TRUE(std::isnan(r.grid.at(0, 1)) && !is_missing(r.grid.at(0, 1))) << "INF is no number";
    EXPECT_TRUE(std::isnan(r.grid.at(1, 0)) && !is_missing(r.grid.at(1, 0)));
    EXPECT_EQ(r.grid.at(1, 1), 2.5);
    EXPECT_EQ(r.grid.summary.numbers, 2u);
    EXPECT_EQ(r.grid.summary.not_a_number, 2u);
    EXPECT_EQ(r.torn_line, 0u);
  }
}

// A row whose x or y is no number has no cell to go to, unlike one whose u is no number, which
// keeps its cell. Here the first row lacks x and the second lacks y, leaving one row in the grid
// and two in placeless, without an error.
TEST(RowReader, RowsWithoutAPlaceAreCountedNotDrawn) {
  const Read r =
      read_table(row("1#INF........", "0.000000E+00", "1.000000") +
                 row("1.000000", "***", "1.000000") + row("1.000000", "1.000000", "2.0"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.grid.rows, 1u);
  EXPECT_EQ(r.placeless, 2u);
}

TEST(RowReader, TheConsolesTextsBeforeTheRowsAreSkipped) {
  // tabfun1 /dev/stdout: the prompts, then the header, which the first row
  // follows on its line, as the console owes its line end; at the end the
  // console's line end. tabfun2's header has a line of its own.
  const std::string prompts =
      "\xa2\xa2\xa5\xe1\xe2\xa8 xn,xk,hx\r\n\xa2\xa2\xa5\xe1\xe2\xa8 yn,yk,hy\r\n";
  const std::string rows =
      row("1.000000", "1.000000", "3.000000") + row("1.000000", "2.000000", "4.0");
  // In the first file the header and the first row share one record, so the reader has to find the
  // three fields at the end of that line rather than drop it whole. A lost first row would show as
  // rows == 1.
  for (const std::string& file :
       {prompts + "x   y   u" + rows + "\r\n", prompts + "x    y     u\r\n" + rows,
        "\xd0\x92\xd0\xb2\xd0\xb5\xd1\x81\xd1\x82\xd0\xb8 xn,xk,hx\r\n" + rows}) {
    SCOPED_TRACE(file);
    // Pieces of five bytes split prompts, header and rows alike, so skipping must not depend on
    // seeing a whole line at once.
    const Read r = read_table(file, 5);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.grid.rows, 2u);
    EXPECT_EQ(r.grid.at(0, 1), 4.0);
  }
  // After the first row they are not a table's.
  const Read late = read_table(rows + prompts);
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.error_line, 3u);
}

TEST(RowReader, TheFirstBadRecordIsNamedByItsLineWithItsBytesEscaped) {
  struct Case {
    std::string file;
    std::size_t line;
    std::string message;
    const char* why;
  };
  const std::string good = row("1.000000", "1.000000", "1.000000");
  std::string kEndlessZeros = "not a row: a line longer than 4096 bytes: ";
  // The excerpt is cut after 24 bytes of input, not after 24 shown characters: each NUL takes four
  // characters here, so 96 are printed before the dots.
  for (int i = 0; i < 24; ++i) kEndlessZeros += "\\x00";
  kEndlessZeros += "...";
  const Case kCases[] = {
      {good + " 1.0 2.0\r\n", 2, "not a row of three fields x, y and u:  1.0 2.0", "two fields"},
      {" 1 2 3 4\r\n", 1, "not a row of three fields x, y and u:  1 2 3 4", "four fields"},
      {good + "\r\n" + " 1 2 x\r\n", 3, "field 3 is not a real value: x",
       "a field that is no value"},
      {" 1 \x1b[2J\x9b"
       "1m 3\n",
       1, "field 2 is not a real value: \\x1b[2J\\x9b1m",
       "terminal controls, 7 and 8 bits, are shown escaped"},
      {" 1 2 \xc2\x9b\xd0\xb2\\\n", 1, "field 3 is not a real value: \\xc2\\x9b\xd0\xb2\\\\",
       "a C1 control in UTF-8 escaped, a letter kept, a backslash doubled"},
      {" 1 2 " + std::string(30, 'z') + "\n", 1,
       "field 3 is not a real value: zzzzzzzzzzzzzzzzzzzzzzzz...", "a long field is cut"},
      {std::string(5000, '\0'), 1, kEndlessZeros, "an endless line (/dev/zero) is refused at once"},
      {" 1 2 3\n x 2 3", 2, "field 1 is not a real value: x", "a bad last line is not torn"},
      {" 1 2 3\n 1 2 3 4", 2, "not a row of three fields", "nor is one with a field too many"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // With pieces of 1000 bytes the line of 5000 zeros passes the limit of 4096 only in the fifth
    // piece, so its length has to be summed over several feeds.
    const Read r = read_table(c.file, 1000);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error_line, c.line);
    // Only the beginning of the message is compared, so a case may give just the part that matters
    // to it, as the last one does.
    EXPECT_EQ(r.error.substr(0, c.message.size()), c.message);
  }
}

TEST(RowReader, ALastRowCutShortIsLeftOutAndNamed) {
  // Every cut of the last row: inside its fields it may read as a number
  // that is not the row's (5.540622E+3), so only a row that ends in its
  // blanks is whole; a cut among the first blanks leaves a row cut short too.
  const std::string first = row("0.000000E+00", "0.000000E+00", "1.000000");
  const std::string last = row("1.000000", "0.000000E+00", "5.540622E+34");
  // The five bytes taken off are the three blanks, CR and LF that row() puts last, which leaves 58
  // - 5 = 53.
  const std::size_t u_end = last.size() - 5;  // after the last digit of u
  // Cuts run from 1 to 57 bytes. The uncut row is not among them.
  for (std::size_t cut = 1; cut < last.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Read r = read_table(first + last.substr(0, cut), 13);
    ASSERT_TRUE(r.ok) << r.error;
    // A cut of 53 keeps each digit of u, but the reader cannot know that no more were to come, so
    // the row is still torn. At 54 the first closing blank is there and the row counts, even
    // without its line end.
    const bool whole = cut > u_end;
    // A torn last row is not an error: the read succeeds, the row is left out and its line, 2, is
    // reported.
    EXPECT_EQ(r.torn_line, whole ? 0u : 2u);
    EXPECT_EQ(r.grid.rows, whole ? 2u : 1u);
    if (whole) {
      EXPECT_EQ(r.grid.at(1, 0), 5.540622e34);
    }
  }
}

TEST(GridBuilder, FullGridWithMissingCellsWhereNoRowGivesOne) {
  GridBuilder b;
  // x = 0 has y = 0, 1, 2; x = 1 stopped after y = 0 (a walk that ended early).
  for (const auto& [x, y, u] :
       std::vector<std::array<double, 3>>{{0, 0, 1}, {0, 1, 2}, {0, 2, kNaN}, {1, 0, 4}})
    ASSERT_EQ(b.add(x, y, u), GridBuilder::Added::ok);
  const Grid g = b.finish();
  EXPECT_EQ(g.xs, (std::vector<double>{0, 1}));
  EXPECT_EQ(g.ys, (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(g.at(0, 0), 1);
  EXPECT_EQ(g.at(0, 1), 2);
  EXPECT_TRUE(std::isnan(g.at(0, 2)) && !is_missing(g.at(0, 2))) << "no number stays no number";
  EXPECT_EQ(g.at(1, 0), 4);
  EXPECT_TRUE(is_missing(g.at(1, 1))) << "a point no row gives is missing, not 0";
  EXPECT_TRUE(is_missing(g.at(1, 2)));
  // The three counts together cover the 2 x 3 grid: 3 numbers, 1 that is no number and 2 missing
  // make 6 cells.
  EXPECT_EQ(g.summary.numbers, 3u);
  EXPECT_EQ(g.summary.not_a_number, 1u);
  EXPECT_EQ(g.summary.missing, 2u);
  EXPECT_EQ(g.duplicates, 0u);
}

TEST(GridBuilder, AnyOrderThatFillsTheGridAsItComes) {
  // The cells of a 4 x 3 grid, u = 10 x + y, in several orders.
  struct Case {
    std::vector<std::array<double, 2>> points;
    const char* why;
  };
  // The orders differ in how the grid must grow: by_x fills one column after another, by_y widens
  // it during its first row, and by_x_down puts each new x and y before those already known.
  std::vector<std::array<double, 2>> by_x, by_y, by_x_down, revisits;
  for (double x : {0, 1, 2, 3})
    for (double y : {0, 1, 2}) by_x.push_back({x, y});
  for (double y : {0, 1, 2})
    for (double x : {0, 1, 2, 3}) by_y.push_back({x, y});
  for (double x : {3, 2, 1, 0})
    for (double y : {2, 1, 0}) by_x_down.push_back({x, y});
  // Starting at x = 1 and y = 1 makes later values land before, between and after the known ones,
  // in both directions.
  for (double x : {1, 3, 0, 2})
    for (double y : {1, 0, 2}) revisits.push_back({x, y});
  const Case kCases[] = {{by_x, "tabfun1's order"},
                         {by_y, "rows of one y"},
                         {by_x_down, "both descending"},
                         {revisits, "columns and rows out of order"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    GridBuilder b;
    // Each cell gets a value of its own, such as 31 for x = 3, y = 1, so cells that were swapped
    // or moved wrongly while the grid grew show up below.
    for (const auto& [x, y] : c.points) ASSERT_EQ(b.add(x, y, 10 * x + y), GridBuilder::Added::ok);
    const Grid g = b.finish();
    // The axes come out ascending whatever the order of arrival, and at() indexes by that sorted
    // order.
    ASSERT_EQ(g.xs, (std::vector<double>{0, 1, 2, 3}));
    ASSERT_EQ(g.ys, (std::vector<double>{0, 1, 2}));
    for (std::size_t ix = 0; ix < 4; ++ix)
      for (std::size_t iy = 0; iy < 3; ++iy)
        EXPECT_EQ(g.at(ix, iy), 10.0 * double(ix) + double(iy));
    EXPECT_EQ(g.summary.missing, 0u);
  }
}

TEST(GridBuilder, ColumnsInTabfun1sOrderTakeExactlyTheirCells) {
  // The floor of memory: one double a cell, the first column's height for
  // every column, whole blocks of columns.
  constexpr std::size_t kX = 700, kY = 1001;
  GridBuilder b;
  for (std::size_t ix = 0; ix < kX; ++ix)
    for (std::size_t iy = 0; iy < kY; ++iy)
      ASSERT_EQ(b.add(0.08 * static_cast<double>(ix), 0.01 * static_cast<double>(iy), 1),
                GridBuilder::Added::ok);
  const Grid g = b.finish();
  // The stride is the number of cells set aside for each column. It must be exactly 1001 here,
  // without spare room, because the first column is complete before the second x appears.
  EXPECT_EQ(g.stride, kY);
  // This counts the cells allocated, used or not. The grid needs 700 x 1001 = 700700, and the
  // surplus may be at most one block's worth.
  const std::size_t cells = g.blocks.size() * g.columns_per_block * g.stride;
  EXPECT_GE(cells, kX * kY);
  EXPECT_LE(cells, kX * kY + GridBuilder::kBlockCells);
}

TEST(GridBuilder, RepeatsScatterAndSignedZeros) {
  {
    // Texts of seven digits can name one point twice (1.677722E+07 for two
    // values of y): the later row is drawn.
    GridBuilder b;
    b.add(0, 5, 1);
    b.add(0, 5, 2);
    b.add(-0.0, 5, 3);  // -0 is the same x
    const Grid g = b.finish();
    ASSERT_EQ(g.nx() * g.ny(), 1u);
    EXPECT_EQ(g.at(0, 0), 3);
    // The first row on a point is no duplicate, so three rows on one point count as 2.
    EXPECT_EQ(g.duplicates, 2u);
  }
  {
    // Points on a diagonal span a grid far larger than they fill: refused
    // while reading, before the cells grow with the square of the rows.
    GridBuilder b;
    GridBuilder::Added added = GridBuilder::Added::ok;
    int i = 0;
    // After n rows the diagonal spans n x n cells but fills only n. The counter also advances
    // after the refused row, so i ends as the number of rows tried, and i < 20 means at most 19
    // rows, or 361 cells, were reached.
    for (; i < 1000 && added == GridBuilder::Added::ok; ++i) added = b.add(i, i, 1);
    EXPECT_EQ(added, GridBuilder::Added::scattered);
    EXPECT_LT(i, 20);
  }
}

// The summary of cells holding `values`.
Summary summary_of(const std::vector<double>& values) {
  GridBuilder b;
  // All values go into one column at x = 0, each with its index as y, so none replaces another and
  // no cell is missing.
  for (std::size_t i = 0; i < values.size(); ++i) b.add(0, static_cast<double>(i), values[i]);
  return b.finish().summary;
}

std::vector<double> spread(double low, double high, int n, bool geometric) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / (n - 1);
    // Both ends are included, so n must be at least 2. The geometric form needs ends of the same
    // sign, neither of them 0: from -1e6 to -1 the ratio is 1e-6, and half way the value is -1e6 x
    // 1e-3 = -1000.
    v.push_back(geometric ? low * std::pow(high / low, t) : low + (high - low) * t);
  }
  return v;
}

TEST(ChooseScale, FromTheDataUnlessTheRequestNamesIt) {
  std::vector<double> readme = spread(-11, 11, 50, false);  // the sign changes of x sin^5 x
  for (double v : spread(20, 5e34, 950, true)) readme.push_back(v);  // and exp x beyond
  std::vector<double> with_zero = spread(1, 1e6, 99, true);
  with_zero.push_back(0);
  struct Case {
    std::vector<double> values;
    ScaleRequest request;
    ScaleKind kind;
    double low, high, width;
    const char* why;
  };
  // A request holds kind, low and high, and whatever is left empty is taken from the data. In the
  // third request case the given ends 0.5 and 1e4 lie more than three decades apart, so the scale
  // turns logarithmic although the data from 1 to 999 alone would be linear. With 7 everywhere the
  // linear band is 7 plus and minus 0.07, and the log range 7 / 10 to 7 x 10.
  const Case kCases[] = {
      {spread(1, 999, 20, false), {}, ScaleKind::linear, 1, 999, 1, "under three decades"},
      {spread(1, 1000, 20, true), {}, ScaleKind::log, 1, 1000, 1, "three decades, all above 0"},
      {spread(-5, 5, 21, false), {}, ScaleKind::linear, -5, 5, 1, "both signs, narrow"},
      {readme, {}, ScaleKind::symlog, -11, 5e34, 1, "both signs over 35 decades"},
      {with_zero, {}, ScaleKind::symlog, 0, 1e6, 1, "a zero among six decades: no log"},
      {spread(-1e6, -1, 50, true), {}, ScaleKind::symlog, -1e6, -1, 1, "all below 0, wide"},
      {spread(1, 1000, 20, true),
       {ScaleKind::linear, {}, {}},
       ScaleKind::linear,
       1,
       1000,
       1,
       "--scale linear"},
      {spread(1, 999, 20, false),
       {{}, 2.0, {}},
       ScaleKind::linear,
       2,
       999,
       1,
       "--range 2: keeps the data's high end"},
      {spread(1, 999, 20, false),
       {{}, 0.5, 1e4},
       ScaleKind::log,
       0.5,
       1e4,
       1,
       "a requested range decides the scale as the data would"},
      {std::vector<double>(9, 7.0),
       {},
       ScaleKind::linear,
       6.93,
       7.07,
       1,
       "one value everywhere: a band around it"},
      {std::vector<double>(9, 7.0),
       {ScaleKind::log, {}, {}},
       ScaleKind::log,
       0.7,
       70,
       1,
       "one value on a log scale: a decade each side"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string error, warning;
    const auto s = choose_scale(summary_of(c.values), c.request, error, warning);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->kind, c.kind);
    // The tolerance is relative, as spread() and the scale both round. Where the expected end is 0
    // it becomes 0, and the end must match exactly.
    EXPECT_NEAR(s->low, c.low, std::fabs(c.low) * 1e-6);
    EXPECT_NEAR(s->high, c.high, std::fabs(c.high) * 1e-6);
    // The width bounds the part around 0 that is drawn linearly, so it matters to the symmetric
    // scale alone.
    if (c.kind == ScaleKind::symlog) {
      EXPECT_EQ(s->width, c.width);
    }
    EXPECT_EQ(warning, "");
  }
}

TEST(ChooseScale, ALogScaleNeedsValuesAboveZero) {
  std::string error, warning;
  const auto clamped =
      choose_scale(summary_of({-1, 0, 1, 10, 1000}), {ScaleKind::log, {}, {}}, error, warning);
  ASSERT_TRUE(clamped) << error;
  // The low end is the smallest value above 0, not the smallest value. The cells -1 and 0 stay in
  // the plot, and position() puts them at the bottom.
  EXPECT_EQ(clamped->low, 1);
  EXPECT_EQ(warning, "2 cells with u at or below 0 are drawn at the bottom of the log scale");
  EXPECT_EQ(clamped->position(-1), 0);

  EXPECT_FALSE(choose_scale(summary_of({-3, -2}), {ScaleKind::log, {}, {}}, error, warning));
  EXPECT_EQ(error, "a log scale needs values of u above 0; the largest is -2");
  // Values at or below 0 in the data only cause a warning, but a requested end of -1 is refused,
  // as no log scale can start there.
  EXPECT_FALSE(choose_scale(summary_of({1, 2}), {ScaleKind::log, -1.0, {}}, error, warning));
  EXPECT_EQ(error, "--range: a log scale needs a range above 0, not from -1");
  // Only the low end is requested. The high end comes from the data and is 2, so the range would
  // run from 5 down to 2.
  EXPECT_FALSE(choose_scale(summary_of({1, 2}), {{}, 5.0, {}}, error, warning));
  EXPECT_EQ(error, "--range: the range 5 to 2 is empty for this table's values");
}

TEST(ColourScale, PositionsOnTheBar) {
  ColourScale linear{ScaleKind::linear, -1e308, 1e308};
  // position() works from offset and span, which are filled by hand here because no choose_scale
  // call makes this scale. They must be set after the kind and the ends, since both come from
  // transformed().
  linear.offset = linear.transformed(linear.low);
  linear.span = linear.transformed(linear.high) - linear.offset;
  // The plain difference of the ends is 2e308, more than a double holds. With an infinite span, 0
  // would land at position 0 instead of half way, so transformed() has to keep the span finite.
  EXPECT_EQ(linear.position(0), 0.5) << "no overflow across the whole range of doubles";
  EXPECT_EQ(linear.position(1e308), 1);

  ColourScale log{ScaleKind::log, 1e-3, 1e5};
  log.offset = log.transformed(log.low);
  log.span = log.transformed(log.high) - log.offset;
  // In decades the scale runs from -3 to 5, and 10 lies at 1, so its position is (1 + 3) / 8 =
  // 0.5.
  EXPECT_NEAR(log.position(10), 0.5, 1e-12);
  EXPECT_EQ(log.position(1e9), 1) << "beyond the range: its end";

  ColourScale sym{ScaleKind::symlog, -1e300, 1e300, 1e-300};
  sym.offset = sym.transformed(sym.low);
  sym.span = sym.transformed(sym.high) - sym.offset;
  EXPECT_EQ(sym.position(0), 0.5);
  EXPECT_NEAR(sym.position(1e-100) - 0.5, 0.5 - sym.position(-1e-100), 1e-12) << "symmetric";
  // From the width 1e-300 up to 1e300 there are 600 decades on the upper half of the bar. The
  // value 1 lies 300 of them up, which gives 0.5 + 0.5 x 300 / 600.
  EXPECT_NEAR(sym.position(1), 0.75, 1e-3) << "every decade alike far from 0";
  // Dividing 1e300 by the width 1e-300 would give 1e600, so the transform cannot form that
  // quotient directly.
  EXPECT_TRUE(std::isfinite(sym.transformed(1e300))) << "u / width beyond doubles";
}

TEST(ColourTics, LabelledValuesAtTheirPlacesApartOnTheBar) {
  struct Case {
    std::vector<double> values;
    std::vector<std::string> labels;  // all of them, bottom to top
    const char* why;
  };
  const Case kCases[] = {
      {{0, 10}, {"0", "2", "4", "6", "8", "10"}, "linear"},
      {{-0.003, 0.002},
       {"-0.003", "-0.002", "-0.001", "0", "0.001", "0.002"},
       "decimals of the step"},
      {{0, 5.4e34},
       {"0", "1e+34", "2e+34", "3e+34", "4e+34", "5e+34"},
       "exponent form, one form for all"},
      {{1, 1e5},
       {"1", "10", "100", "1000", "1e+04", "1e+05"},
       "log: the decades, small ones in full"},
      {{1e-30, 1e30},
       {"1e-30", "1e-20", "1e-10", "1", "1e+10", "1e+20", "1e+30"},
       "log: every tenth decade"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string error, warning;
    const auto s = choose_scale(summary_of(c.values), {}, error, warning);
    ASSERT_TRUE(s) << error;
    // The second argument is the smallest distance between tics as a part of the bar, and it
    // decides the step. From 0 to 10 a step of 1 would be 0.1 apart, too close for 0.12, so the
    // step is 2. Over 60 decades, steps of five would be about 0.083 apart, so tens are used.
    const std::vector<Tic> tics = colour_tics(*s, 0.12);
    std::vector<std::string> labels;
    for (const Tic& t : tics) labels.push_back(t.label);
    EXPECT_EQ(labels, c.labels);
  }
  // The symmetric logarithm: 0, then decades outward, never closer than
  // the gap; the decade next to 0 may have to give way.
  std::string error, warning;
  std::vector<double> values = spread(-11, 11, 50, false);
  for (double v : spread(20, 5e34, 950, true)) values.push_back(v);
  const auto s = choose_scale(summary_of(values), {}, error, warning);
  ASSERT_TRUE(s);
  // The bar covers some 35 decades, so one decade takes less than 0.03 of it, below the gap of
  // 0.04. Tics therefore come at every second decade, starting from 0.
  const std::vector<Tic> tics = colour_tics(*s, 0.04);
  ASSERT_GE(tics.size(), 8u);
  EXPECT_EQ(tics.front().label, "0");
  EXPECT_EQ(tics[1].label, "100");
  EXPECT_EQ(tics[2].label, "1e+04");
  for (std::size_t i = 1; i < tics.size(); ++i) {
    EXPECT_GE(tics[i].position - tics[i - 1].position, 0.04 - 1e-12);
    // The tic after 0 has no ratio to it, so the factor of 100 is checked from the third tic on.
    if (i > 1) {
      EXPECT_DOUBLE_EQ(std::stod(tics[i].label), 100 * std::stod(tics[i - 1].label));
    }
  }
  EXPECT_EQ(scale_title(*s), "u (symmetric log scale, linear within \u00b11)");
}

TEST(AxisTics, NiceValuesAtTheirCells) {
  std::vector<double> values;
  for (int i = 0; i <= 20; ++i) values.push_back(0.5 * i);  // 0 to 10 in halves
  const std::vector<Tic> tics = axis_tics(values, 40, true);
  ASSERT_FALSE(tics.empty());
  for (const Tic& t : tics) {
    const double v = std::stod(t.label);
    // Positions on an axis count cells, not values: with a step of 0.5 the value 10 belongs at
    // cell 20.
    EXPECT_NEAR(t.position, v / 0.5, 1e-9) << t.label;
  }
  EXPECT_EQ(tics.front().label, "0");
  // Uneven values: tics where their values fall between the cells.
  const std::vector<Tic> uneven = axis_tics({1, 2, 4, 8}, 40, true);
  // The values 1, 2, 4 and 8 sit at cells 0 to 3. A tic between two of them is interpolated, so 3,
  // half way from 2 to 4, lies at 1.5, and 6 at 2.5. Which tics are chosen is left open, hence the
  // conditions on the label.
  for (const Tic& t : uneven) {
    if (t.label == "2") {
      EXPECT_DOUBLE_EQ(t.position, 1);
    }
    if (t.label == "3") {
      EXPECT_DOUBLE_EQ(t.position, 1.5);
    }
    if (t.label == "6") {
      EXPECT_DOUBLE_EQ(t.position, 2.5);
    }
  }
  // Long labels side by side: fewer of them.
  std::vector<double> big;
  for (int i = 0; i < 100; ++i) big.push_back(16777216.0 + 2 * i);
  const std::vector<Tic> wide = axis_tics(big, 30, true);
  EXPECT_EQ(wide.front().label.find_first_not_of("0123456789"), std::string::npos)
      << wide.front().label << ": whole numbers in full below a billion";
  // The axis is 30 em long, and each label is charged its own width plus 1.5 em of space. The sum
  // must fit, or neighbouring labels would run into each other.
  EXPECT_LE(double(wide.size()) * (text_em(wide.front().label) + 1.5), 30.0);
  EXPECT_EQ(axis_tics({3.25}, 40, true).front().label, "3.25") << "one value, one tic";
}

TEST(AxisProblem, RangesThatCannotBeDrawnAreNamed) {
  struct Case {
    std::vector<double> values;
    std::string problem;
  };
  // An empty problem means that the axis can be drawn. The numbers in a message are rounded for
  // display, so two different values may read alike, as in "from 1 to 1". The value 1e-320 is
  // subnormal and has few bits left, which is why it prints as 9.999889e-321.
  const Case kCases[] = {
      {{0, 1e-320},
       "the x values lie too close together to draw (2 values from 0 to 9.999889e-321)"},
      {{1, 1 + 1e-15}, "the x values lie too close together to draw (2 values from 1 to 1)"},
      {{-1e308, 1e308}, "the x values span more than numbers reach (from -1e+308 to 1e+308)"},
      {{1e308, 1.7e308}, "the x values span more than numbers reach (from 1e+308 to 1.7e+308)"},
      {{1e308}, ""},
      {{0, 1e-290}, ""},
      {{16777216, 16777226}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(axis_problem(c.values, 'x'), c.problem);
  }
}

TEST(Escaped, WhatATerminalShows) {
  struct Case {
    std::string text, shown;
  };
  // The NUL case gives its length, as the text would otherwise end at the NUL. Bytes that form no
  // valid UTF-8 are escaped one by one, including an encoded surrogate (ed a0 80). Doubling the
  // backslash keeps a literal \x1b in the text distinct from an escaped control byte.
  const Case kCases[] = {
      {"plain text 1.0", "plain text 1.0"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"\r\n\t", "\\x0d\\x0a\\x09"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\xd0\xb2\xe2\x82\xac", "\xd0\xb2\xe2\x82\xac"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},
      {"\x82\xa2 \xed\xa0\x80", "\\x82\\xa2 \\xed\\xa0\\x80"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const Case& c : kCases) EXPECT_EQ(escaped(c.text), c.shown);
}

TEST(GnuplotString, NoTextCanLeaveTheQuotesOrActOnTheScript) {
  struct Case {
    std::string text;
    std::string literal;
    const char* why;
  };
  // An escape is a backslash, a 0 and three octal digits: a single quote, 39, becomes \0047. The
  // fixed width matters when digits follow: in 1e+07 the plus is \0053, and the 07 after it
  // remains text. Control characters and invalid bytes become one question mark per byte, so a
  // two-byte C1 control gives two.
  const Case kCases[] = {
      {"plain 1", "\"plain 1\"", "letters, digits and blanks as they are"},
      {"it's", "\"it\\0047s\"", "a quote"},
      {"''a", "\"\\0047\\0047a\"", "quotes at the start"},
      {"\"`ls`\"", "\"\\0042\\0140ls\\0140\\0042\"", "double quotes and backquotes"},
      {"@m $v \\", "\"\\0100m \\0044v \\0134\"", "macro, variable and escape characters"},
      {"1e+07", "\"1e\\005307\"", "a digit after an escape stays a digit"},
      {"a\nset output", "\"a?set output\"", "a line end cannot start a command"},
      {"\x1b[31m\x7f", "\"?\\013331m?\"", "control characters"},
      {"\xd0\xb2", "\"\\0320\\0262\"", "UTF-8 as its bytes"},
      {"\x82 \xc2\x85", "\"? ??\"", "bytes that are not UTF-8, and C1 controls"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string literal = gnuplot_string(c.text);
    EXPECT_EQ(literal, c.literal);
    // The search starts behind the opening quote. Whatever the input, the rest may hold only
    // letters, digits, blanks, backslashes, question marks and the quote that closes the literal.
    EXPECT_EQ(literal.find_first_not_of(
                  "\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \\?", 1),
              std::string::npos);
  }
}

TEST(ImageStyler, EveryImageTagWhereverTheBytesSplit) {
  // The near misses <im/> and <imagex/> must pass unchanged, since a tag counts only once the
  // blank after its name has come. In <<image the second bracket has to start a new match after
  // the first one fails.
  const std::string svg =
      "<svg><g><image x='1' href='data:,a'/><im/><imagex/><<image y='2'/></svg>";
  const std::string style = "style='image-rendering:pixelated' image-rendering='optimizeSpeed' ";
  const std::string expected = "<svg><g><image " + style +
                               "x='1' href='data:,a'/><im/><imagex/><<image " + style +
                               "y='2'/></svg>";
  for (std::size_t piece = 1; piece <= svg.size(); ++piece) {
    SCOPED_TRACE(piece);
    ImageStyler s;
    std::string out;
    // One styler and one output string serve all pieces: feed() appends, and it must remember a
    // tag begun in an earlier piece.
    for (std::size_t at = 0; at < svg.size(); at += piece)
      s.feed(std::string_view(svg).substr(at, piece), out);
    s.finish(out);
    EXPECT_EQ(out, expected);
  }
}

// The whole script, read in pieces of `piece` bytes.
std::string whole_script(PlotScript& script, std::size_t piece) {
  std::string out;
  std::vector<char> buf(piece);
  // read() may give fewer bytes than asked for, so only n are appended. A result of 0 marks the
  // end.
  for (std::size_t n; (n = script.read(buf.data(), piece)) != 0;) out.append(buf.data(), n);
  return out;
}

// The script's numbers are raw doubles in the machine's own byte order. They are copied because
// bytes inside a string need not be aligned for a double.
std::vector<double> doubles(const std::string& bytes) {
  std::vector<double> v(bytes.size() / sizeof(double));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
  return v;
}

Grid grid_of(const std::vector<std::array<double, 3>>& rows) {
  GridBuilder b;
  for (const auto& [x, y, u] : rows) b.add(x, y, u);
  return b.finish();
}

TEST(PlotScript, CommandsThenTheCellsColumnByColumnThenTheMask) {
  // x = 0, 1; y = 0, 0.5, 1; one cell no number, one missing.
  const Grid g = grid_of({{0, 0, 0}, {0, 0.5, kNaN}, {0, 1, 2}, {1, 0, 4}, {1, 0.5, 1}});
  std::string error, warning;
  const auto scale = choose_scale(g.summary, {}, error, warning);
  ASSERT_TRUE(scale);
  PlotOptions o;
  o.format = Format::svg;
  // The title tries to close its quotes and start a command on a new line. The label expected
  // below shows it as harmless text within one literal.
  o.title = "rows'\nsystem 'rm x'";
  PlotScript whole(g, *scale, o);
  const std::string script = whole_script(whole, 1 << 16);
  // The data are written in doubles of eight bytes, so pieces of 7, 8 and 9 split them before, at
  // and after their ends. A fresh script is needed for each size, as reading uses one up.
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 4096u}) {
    PlotScript again(g, *scale, o);
    EXPECT_EQ(whole_script(again, piece), script) << "in pieces of " << piece;
  }
  const std::string& commands = whole.commands();
  ASSERT_EQ(script.compare(0, commands.size(), commands), 0);
  const std::string endian = std::endian::native == std::endian::little ? "little" : "big";
  // The array is 2 cells in x by 3 in y, and scan=yx makes y run fastest, matching the order of
  // the data. This text must end the commands, because gnuplot takes the binary data for '-'
  // straight from behind the plot line.
  const std::string plot = "plot '-' binary array=(2,3) scan=yx endian=" + endian +
                           " format='%float64' dx=1 dy=1 origin=(0,0) with image pixels notitle, "
                           "'-' binary array=(2,3) scan=yx endian=" +
                           endian +
                           " format='%uchar' dx=1 dy=1 origin=(0,0) with rgbalpha pixels notitle, "
                           "keyentry with boxes fillstyle solid 1.0 border lc rgb \"black\" fc rgb "
                           "\"#a0a0a0\" title \"not a number\"\n";
  ASSERT_GE(commands.size(), plot.size());
  EXPECT_EQ(commands.substr(commands.size() - plot.size()), plot);
  // Cell centres lie at 0, 1, 2 and so on, so the ranges reach half a cell further at each end: 3
  // values of y give -0.5 to 2.5, though y itself runs from 0 to 1. The colour range is 0 to 1
  // since the cells hold positions on the bar, not u.
  for (const char* line :
       {"set terminal svg size 800,600 noenhanced font \"sans-serif,14\"\n",
        "set xrange [-0.5:1.5]\n", "set yrange [-0.5:2.5]\n", "set cbrange [0:1]\n",
        "set label 1 \"rows\\0047?system \\0047rm x\\0047\" at screen 0.5, ",
        "set label 4 \"u \\0050linear scale\\0051\" at screen "}) {
    EXPECT_NE(commands.find(line), std::string::npos) << line << commands;
  }
  const std::string data = script.substr(commands.size());
  // Six doubles take 48 bytes and six mask cells of four bytes take 24, so 72 in all.
  ASSERT_EQ(data.size(), 6 * sizeof(double) + 6 * 4);
  const std::vector<double> cells = doubles(data.substr(0, 6 * sizeof(double)));
  // u from 0 to 4 onto the bar, one column of y after the other.
  EXPECT_EQ(cells[0], 0);
  EXPECT_TRUE(std::isnan(cells[1]));
  EXPECT_EQ(cells[2], 0.5);
  EXPECT_EQ(cells[3], 1);
  // This cell has u = 1 on a scale from 0 to 4, hence 0.25. The cell before it holds 4 and gives
  // 1.
  EXPECT_EQ(cells[4], 0.25);
  EXPECT_TRUE(std::isnan(cells[5])) << "missing: blank";
  const std::string mask = data.substr(6 * sizeof(double));
  // Each mask cell is red, green, blue and opacity. The second cell is opaque grey, the same
  // #a0a0a0 the key shows, and the others are fully transparent so that the image beneath stays
  // visible. The length is given because the text contains NUL bytes.
  EXPECT_EQ(mask.substr(0, 12), std::string("\0\0\0\0\xa0\xa0\xa0\xff\0\0\0\0", 12));
  EXPECT_EQ(mask.substr(12), std::string(12, '\0')) << "a missing cell is not marked";
}

TEST(PlotScript, AnAxisOfOneValueIsGivenTwiceAsWideAsHalves) {
  const Grid g = grid_of({{2, 0, 7}, {2, 1, 8}, {2, 2, 9}});
  std::string error, warning;
  const auto scale = choose_scale(g.summary, {}, error, warning);
  ASSERT_TRUE(scale);
  PlotScript s(g, *scale, PlotOptions{});
  const std::string script = whole_script(s, 100);
  const std::string& commands = s.commands();
  EXPECT_NE(
      commands.find("set terminal pngcairo size 800,600 noenhanced font \"sans-serif,10.5\"\n"),
      std::string::npos);
  EXPECT_NE(commands.find("binary array=(2,3) scan=yx"), std::string::npos);
  // The two halves are 0.5 wide with centres at -0.25 and 0.25, so together they cover -0.5 to
  // 0.5, the place of one ordinary cell.
  EXPECT_NE(commands.find(" dx=0.5 dy=1 origin=(-0.25,0) with image notitle\n"), std::string::npos);
  EXPECT_NE(commands.find("unset key\n"), std::string::npos) << "no key without such cells";
  EXPECT_NE(commands.find("set xtics (\"2\" 0)\n"), std::string::npos);
  // The single column is sent twice, with 7, 8 and 9 at 0, 0.5 and 1. Nothing follows it: without
  // a cell that is no number, no mask is written.
  EXPECT_EQ(doubles(script.substr(commands.size())), (std::vector<double>{0, 0.5, 1, 0, 0.5, 1}));
  EXPECT_FALSE(s.embeds_image());
}

TEST(PlotScript, LargeGridsAreOneImageDrawnPixelated) {
  GridBuilder b;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 100; ++y) b.add(x, y, x + y);
  const Grid g = b.finish();
  std::string error, warning;
  const auto scale = choose_scale(g.summary, {}, error, warning);
  ASSERT_TRUE(scale);
  PlotOptions o;
  o.format = Format::svg;
  PlotScript svg(g, *scale, o);
  // These 20000 cells go into the SVG as one image, while the six cells of the small grid above
  // were drawn with the pixels keyword. embeds_image() depends on the format as well as on the
  // size, as the same grid in PNG shows below.
  EXPECT_TRUE(svg.embeds_image());
  EXPECT_EQ(svg.commands().find(" pixels"), std::string::npos);
  o.format = Format::png;
  PlotScript png(g, *scale, o);
  EXPECT_FALSE(png.embeds_image()) << "PNG images are drawn pixel for pixel already";
}

}  // namespace
}  // namespace tabplot
