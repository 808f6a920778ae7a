// tabplot's reading of unit 1 files, its grid and its gnuplot script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "rows.h"
#include "script.h"

namespace tabplot {
namespace {

// Each text must come back as one of three kinds: a number, a gap (a special text the layout uses
// where it has no value to show), or invalid. The near misses matter most: 1#INX begins like a
// special text and 1#INF.x ends unlike one, and both must be invalid, not gaps.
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
      {"1#INF........", Field::gap, 0, "infinity as the layout writes it"},
      {"-1#INF........", Field::gap, 0, "negative infinity"},
      {"1#IND", Field::gap, 0, "indefinite without dots"},
      {"-1#NAN........", Field::gap, 0, "a NaN"},
      {"***************", Field::gap, 0, "a field of asterisks"},
      {"*", Field::gap, 0, "one asterisk"},
      {"1#INX", Field::invalid, 0, "not a special text"},
      {"1#INF.x", Field::invalid, 0, "something after the dots"},
      {"1.0.0", Field::invalid, 0, "two points"},
      {"1.0x", Field::invalid, 0, "a character left over"},
      {"x", Field::invalid, 0, "not a number"},
      {"0x10", Field::invalid, 0, "hexadecimal is not the layout"},
      {"1e999", Field::gap, 0, "beyond double: no value to draw"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // No case expects -7, so a read that reports a number without writing v fails the comparison
    // below.
    double v = -7;
    EXPECT_EQ(read_field(c.text, v), c.kind);
    // The value is checked for numbers only; the 0 in the gap and invalid cases just fills the
    // column.
    if (c.kind == Field::number) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
}

// A row as tabfun1 writes it: a blank, three 15-column fields, CR LF.
std::string row(const char* x, const char* y, const char* u) {
  // Pads on the left to 15 columns. A text may have at most 15 characters, as the row of asterisks
  // has: for a longer one the unsigned 15 - size would wrap to a huge count.
  auto field = [](const std::string& t) { return std::string(15 - t.size(), ' ') + t; };
  // The record is 1 + 15 + 3 + 15 + 4 + 15 + 3 = 56 columns before CR LF.
  return " " + field(x) + "   " + field(y) + "    " + field(u) + "   \r\n";
}

TEST(ParseRows, RowsGapsAndRecordEnds) {
  // Five records, four rows: the blank one leaves no row behind, and the last shows that fields
  // are found by the blanks between them, not by column.
  const std::string file = row("0.000000E+00", "0.000000E+00", "1.000000") +
                           row("0.000000E+00", "1.000000", "1#INF........") +
                           "\r\n" +  // a blank record is skipped
                           row("1.000000", "0.000000E+00", "***************") +
                           " 1.000000 1.000000 2.5\n";  // LF alone, other spacing
  const ParseResult r = parse_rows(file);
  // An error_line of 0 means that no record was bad, since lines count from 1. The ASSERTs stop
  // the test here, before rows that may not exist are indexed.
  ASSERT_EQ(r.error_line, 0u) << r.error;
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(r.rows[0].u, 1.0);
  EXPECT_TRUE(std::isnan(r.rows[1].u)) << "INF is a gap";
  EXPECT_TRUE(std::isnan(r.rows[2].u)) << "asterisks are a gap";
  EXPECT_EQ(r.rows[3].x, 1.0);
  EXPECT_EQ(r.rows[3].u, 2.5);
  // A gap in u does not make a row placeless; only x and y give it its place.
  EXPECT_EQ(r.placeless, 0u);
}

TEST(ParseRows, RowsWithoutAPlaceAreCountedNotDrawn) {
  const ParseResult r = parse_rows(row("1#INF........", "0.000000E+00", "1.000000") +
                                   row("1.000000", "1.000000", "1.000000"));
  ASSERT_EQ(r.error_line, 0u);
  EXPECT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.placeless, 1u);
}

TEST(ParseRows, TheFirstBadRecordIsNamedByItsLine) {
  struct Case {
    std::string file;
    std::size_t line;
    const char* why;
  };
  const Case kCases[] = {
      {row("1.000000", "1.000000", "1.000000") + " 1.0 2.0\r\n", 2, "two fields"},
      {" 1 2 3 4\r\n", 1, "four fields"},
      {row("1.000000", "1.000000", "1.000000") + "\r\n" + " 1 2 x\r\n", 3,
       "a field that is no value"},
      {"\x82\xa2\xa5\xe1\xe2\xa8 xn,xk,hx\r\n", 1, "console text, not rows"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const ParseResult r = parse_rows(c.file);
    EXPECT_EQ(r.error_line, c.line);
    EXPECT_FALSE(r.error.empty());
  }
}

TEST(MakeGrid, FullGridWithGapsWhereNoRowGivesAPoint) {
  const double nan = std::nan("");
  // x = 0 has y = 0, 1, 2; x = 1 stopped after y = 0 (a walk that ended early).
  const std::vector<Row> rows = {{0, 0, 1}, {0, 1, 2}, {0, 2, nan}, {1, 0, 4}};
  // The grid is every x paired with every y, stored with y running fastest: the value for xs[i],
  // ys[j] is u[i * ys.size() + j]. So x = 1, y = 0 is u[1 * 3 + 0] = u[3].
  const Grid g = make_grid(rows);
  EXPECT_EQ(g.xs, (std::vector<double>{0, 1}));
  EXPECT_EQ(g.ys, (std::vector<double>{0, 1, 2}));
  ASSERT_EQ(g.u.size(), 6u);
  EXPECT_EQ(g.u[0], 1);
  EXPECT_EQ(g.u[1], 2);
  EXPECT_TRUE(std::isnan(g.u[2])) << "a gap from the file stays a gap";
  EXPECT_EQ(g.u[3], 4);
  EXPECT_TRUE(std::isnan(g.u[4])) << "a point no row gives is a gap, not 0";
  EXPECT_TRUE(std::isnan(g.u[5]));
  // Counts the cells that hold a number (1, 2 and 4), so neither kind of gap is in it.
  EXPECT_EQ(g.numeric, 3u);
  EXPECT_EQ(g.duplicates, 0u);
  EXPECT_FALSE(g.scattered);
}

TEST(MakeGrid, RepeatedPointsAndScatteredRows) {
  // Texts of seven digits can name one point twice (1.677722E+07 for two
  // values of y): the later row is drawn.
  const Grid g = make_grid({{0, 5, 1}, {0, 5, 2}});
  ASSERT_EQ(g.u.size(), 1u);
  EXPECT_EQ(g.u[0], 2);
  EXPECT_EQ(g.duplicates, 1u);

  std::vector<Row> scattered;
  // One hundred distinct x and one hundred distinct y span 10,000 cells, of which these rows fill
  // 100. Such a grid would be nearly all gaps, which is what the flag reports.
  for (int i = 0; i < 100; ++i) scattered.push_back({double(i), double(i), 1});
  EXPECT_TRUE(make_grid(scattered).scattered);
}

TEST(GnuplotString, NoTextCanLeaveTheQuotes) {
  struct Case {
    std::string text;
    std::string literal;
    const char* why;
  };
  // Every byte that is not part of valid UTF-8 becomes its own question mark, so an overlong form
  // gives two and a surrogate three. The last literal writes one of them with a backslash because
  // two question marks before a quote form a trigraph.
  const Case kCases[] = {
      {"plain", "'plain'", "as it is"},
      {"it's", "'it''s'", "a quote is doubled"},
      {"a'\nset output '/etc/x", "'a''?set output ''/etc/x'", "a line end cannot start a command"},
      {"back\\slash \"dq\" $v @x", "'back\\slash \"dq\" $v @x'", "nothing else is special"},
      {"\x1b[31m\x7f", "'?[31m?'", "control characters"},
      {"\xd0\xb2\xd0\xb2", "'\xd0\xb2\xd0\xb2'", "UTF-8 stays"},
      {"\x82\xa2 \xc0\xaf \xed\xa0\x80 \xe2\x82", "'?? ?? ??? ?\?'", "bytes that are not UTF-8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(gnuplot_string(c.text), c.literal);
  }
}

// Every line must end in LF, because the next one starts just after the LF that was found. The LF
// itself is left out, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t lf = s.find('\n', start);
    out.push_back(s.substr(start, lf - start));
    start = lf + 1;
  }
  return out;
}

// The doubles after the plot command, read back from their bytes.
std::vector<double> data_of(const std::string& script, const std::string& plot_line) {
  // The LF is part of the search, so a plot line with anything after the expected text is not
  // taken for a match.
  const std::size_t at = script.find(plot_line + "\n");
  EXPECT_NE(at, std::string::npos) << script;
  // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
  // the missing line needs its own exit.
  if (at == std::string::npos) return {};
  // The data runs to the end of the script, so stray bytes after the last double show up in the
  // size checks.
  const std::string bytes = script.substr(at + plot_line.size() + 1);
  EXPECT_EQ(bytes.size() % sizeof(double), 0u);
  std::vector<double> v(bytes.size() / sizeof(double));
  // Copied rather than cast, since the bytes in the string need not be aligned for a double.
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
  return v;
}

TEST(PlotScript, CommandsThenTheImageDataXFastestWithGapsAsNaN) {
  const double nan = std::nan("");
  // In the grid y runs fastest, giving u = 1, NaN, 3, 4. The image data must turn that round to x
  // fastest: 1, 3, NaN, 4.
  const Grid g = make_grid({{0, 0, 1}, {0, 0.5, nan}, {1, 0, 3}, {1, 0.5, 4}});
  PlotOptions o;
  o.format = Format::svg;
  o.title = "rows'\nsystem 'rm x'";
  const std::string script = plot_script(g, o);
  const std::string plot =
      "plot '-' binary array=(2,2) format='%float64' dx=1 dy=0.5 origin=(0,0) with image";
  const std::string commands = script.substr(0, script.find(plot));
  // The ranges reach half a cell past the outer points, so border cells are drawn whole: x from 0
  // - 0.5 to 1 + 0.5, y from 0 - 0.25 to 0.5 + 0.25. The colour range spans the numbers 1 to 4 and
  // passes over the gap.
  const std::vector<std::string> expected = {
      "set encoding utf8",
      "set terminal svg size 800,600 noenhanced",
      "set title 'rows''?system ''rm x'''",
      "set xlabel 'x'",
      "set ylabel 'y'",
      "set cblabel 'u'",
      "set tics out",
      "set key off",
      "set xrange [-0.5:1.5]",
      "set yrange [-0.25:0.75]",
      "set cbrange [1:4]",
  };
  EXPECT_EQ(lines_of(commands), expected);
  const std::vector<double> data = data_of(script, plot);
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 3);
  EXPECT_TRUE(std::isnan(data[2])) << "the gap stays a gap";
  EXPECT_EQ(data[3], 4);
}

TEST(PlotScript, OneColumnIsDrawnAsBoxesAndOneValueGetsABand) {
  const double nan = std::nan("");
  // A single x has no neighbour to measure a cell width from, so the y step of 1 is used and the
  // column reaches from 1.5 to 2.5. Both numbers are 7, and an empty colour range is widened by 1
  // each way to [6:8].
  const Grid g = make_grid({{2, 0, 7}, {2, 1, nan}, {2, 2, 7}});
  const std::string s = plot_script(g, PlotOptions{});
  EXPECT_NE(s.find("set terminal pngcairo size 800,600 noenhanced\n"), std::string::npos);
  EXPECT_NE(s.find("set xrange [1.5:2.5]\n"), std::string::npos) << "cells as wide as y's";
  EXPECT_NE(s.find("set cbrange [6:8]\n"), std::string::npos);
  const std::vector<double> data = data_of(
      s,
      "plot '-' binary record=(3) format='%float64%float64%float64' using 1:2:(0.5):(0.5):3 "
      "with boxxyerror fillcolor palette");
  // Three points of three doubles each, in the order x, y, u. Index 4 is thus the y of the second
  // point and index 5 its u, the gap.
  ASSERT_EQ(data.size(), 9u);
  EXPECT_EQ(data[0], 2);
  EXPECT_EQ(data[1], 0);
  EXPECT_EQ(data[2], 7);
  EXPECT_EQ(data[4], 1);
  EXPECT_TRUE(std::isnan(data[5]));
  EXPECT_EQ(data[7], 2);
}

}  // namespace
}  // namespace tabplot
