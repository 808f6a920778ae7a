// tabplot's pictures looked at: each cell's colour read back from the PNG,
// the cells without a number in their grey and named in a key, the scale
// chosen from the data and named on the bar, labels clear of the edges, the
// SVG rendered by a real browser against the PNG and at a zoom of 400 %, and
// the README's picture against its own command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture_support.h"
#include "process_harness.h"

namespace rtsup::test {
namespace {

const std::string kTabfun1 = TABFUN1;
const std::string kTabplot = TABPLOT;
const std::string kSourceDir = SOURCE_DIR;
constexpr std::uint32_t kWidth = 800;  // tabplot's picture size
constexpr std::uint32_t kHeight = 600;
// The background and the grey are compared exactly, while palette colours are allowed a small
// distance. A change of either colour in tabplot must be repeated here.
constexpr std::uint32_t kBackground = 0xFFFFFF;
constexpr std::uint32_t kNotANumber = 0xA0A0A0;

// Two statements, the second of which may return from the test, so it belongs on a line of its own
// at the top of a test body and not under an if without braces. The drawing needs gnuplot, the
// reading back of pixels needs zlib.
#define SKIP_WITHOUT_PIXELS()             \
  SKIP_WITHOUT("gnuplot", "gnuplot-nox"); \
  if (!can_decode_png()) GTEST_SKIP() << "zlib not found (Debian package zlib1g-dev): no pixels"

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return bool(f);
}

// A hand-made table: u[ix][iy] as text, empty for a cell no row gives.
struct Table {
  // The outer index is x and the inner one y, and rows() writes all y of one x before the next x.
  // The coordinates are the indices themselves, so cell [2][1] lies at x = 2, y = 1.
  std::vector<std::vector<std::string>> u;
  std::string rows() const {
    std::string s;
    for (std::size_t ix = 0; ix < u.size(); ++ix) {
      for (std::size_t iy = 0; iy < u[ix].size(); ++iy) {
        // An empty text writes no row at all, which leaves a hole in the grid. That differs from a
        // row whose u is no number, and the two are drawn differently.
        if (u[ix][iy].empty()) continue;
        char line[128];
        // The widths add up to 58 bytes with the line end, the same length as a tabfun1 row. u is
        // passed as text so that 1#INF and asterisks reach the file unchanged.
        std::snprintf(line, sizeof line, " %15.6f   %15.6f    %15s   \r\n", double(ix), double(iy),
                      u[ix][iy].c_str());
        s += line;
      }
    }
    return s;
  }
};

// 6 by 4 cells, u = 4 x + y; one 1#INF, one of asterisks, one missing.
Table small_table() {
  Table t;
  t.u.assign(6, std::vector<std::string>(4));
  for (std::size_t ix = 0; ix < 6; ++ix)
    for (std::size_t iy = 0; iy < 4; ++iy) t.u[ix][iy] = std::to_string(4 * ix + iy) + ".000000";
  // The three cells replaced here would have held 9, 19 and 23. With 23 gone, the largest number
  // left is u[5][2] = 22, which the colour check divides by; moving the missing cell would change
  // that number too.
  t.u[2][1] = "1#INF........";
  t.u[4][3] = "***************";
  t.u[5][3] = "";
  return t;
}

// Runs tabplot with the output name as last argument. On failure it gives nothing and puts the
// reason in error, so callers test the result first and print error when it is empty.
std::optional<Image> draw(const std::string& dir, const std::vector<std::string>& args,
                          const std::string& out, std::string& error) {
  std::vector<std::string> all = args;
  all.push_back(out);
  const RunResult r = run_piped(kTabplot, all, "", dir);
  if (r.status != 0) {
    error = "tabplot: " + r.err;
    return std::nullopt;
  }
  // An SVG has no pixels to decode, so an empty image stands for success. Callers may test it for
  // truth but must read the SVG file itself for its content.
  if (out.size() > 4 && out.substr(out.size() - 4) == ".svg") return Image{};
  const auto file = read_file(dir + "/" + out);
  if (!file) {
    error = "no picture";
    return std::nullopt;
  }
  return decode_png(*file, error);
}

TEST(TabplotPicture, CellsHaveTheirColoursNaNItsGreyMissingTheBackground) {
  SKIP_WITHOUT_PIXELS();
  TempDir dir;
  const Table t = small_table();
  ASSERT_TRUE(write_file(dir.file("rows.txt"), t.rows()));
  std::string error;
  const auto png = draw(dir.path, {"rows.txt"}, "u.png", error);
  ASSERT_TRUE(png) << error;
  ASSERT_EQ(png->width, kWidth);
  const auto frame = find_frame(*png);
  ASSERT_TRUE(frame);
  // The numbers run from 0 to 22 (23 is missing): a linear scale.
  for (std::size_t ix = 0; ix < 6; ++ix) {
    for (std::size_t iy = 0; iy < 4; ++iy) {
      SCOPED_TRACE(testing::Message() << "cell " << ix << ", " << iy);
      // The frame is found in the picture and not assumed, so the test does not depend on
      // gnuplot's margins. x_of and y_of turn a cell's index and the number of cells on that axis
      // into a pixel of that cell.
      const std::uint32_t c = png->at(frame->x_of(ix, 6), frame->y_of(iy, 4));
      const std::string& u = t.u[ix][iy];
      if (u.empty()) {
        EXPECT_EQ(c, kBackground) << "no row: nothing drawn";
      } else if (u[0] == '1' && u[1] == '#') {
        EXPECT_EQ(c, kNotANumber);
      } else if (u[0] == '*') {
        EXPECT_EQ(c, kNotANumber);
      } else {
        // On a linear scale from 0 to 22 a value's place in the palette is u / 22: cell [2][3]
        // holds 11 and must have the colour at 0.5. The distance of 3 leaves room for rounding in
        // the palette.
        EXPECT_LE(colour_distance(c, palette_colour(std::stod(u) / 22)), 3) << std::hex << c;
      }
    }
  }
  // No value has the grey: it lies far from every colour of the palette.
  for (int i = 0; i <= 1000; ++i)
    EXPECT_GE(colour_distance(palette_colour(i / 1000.0), kNotANumber), 40);
  // The key's sample, above the frame, in the same grey.
  auto greys_above = [](const Image& p, const Frame& f) {
    // Counts exact grey from the top of the picture down to the frame, over the full width, which
    // is where the key stands. A sample of 10 by 10 pixels would give 100, and the check below
    // asks for more.
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(f.top); ++y)
      for (std::uint32_t x = 0; x < p.width; ++x) n += p.at(x, y) == kNotANumber;
    return n;
  };
  EXPECT_GT(greys_above(*png, *frame), 100u);
  ASSERT_TRUE(draw(dir.path, {"rows.txt"}, "u.svg", error)) << error;
  const std::vector<std::string> texts = svg_texts(*read_file(dir.file("u.svg")));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "not a number"), 1);

  // Without such cells, no key and no grey.
  Table full = small_table();
  // All three special cells get a number, so the table has neither a hole nor a cell that is no
  // number, and nothing is left that would call for a key.
  full.u[2][1] = full.u[4][3] = full.u[5][3] = "1.000000";
  ASSERT_TRUE(write_file(dir.file("full.txt"), full.rows()));
  const auto plain = draw(dir.path, {"full.txt"}, "full.png", error);
  ASSERT_TRUE(plain) << error;
  const auto plain_frame = find_frame(*plain);
  ASSERT_TRUE(plain_frame);
  EXPECT_LT(greys_above(*plain, *plain_frame), 10u) << "at most a text's edge";
  // Starts and ends one pixel inside the frame, which keeps the frame's own lines out, and looks
  // at every pixel rather than one per cell. ASSERT stops at the first grey one instead of
  // reporting thousands.
  for (auto y = static_cast<std::uint32_t>(plain_frame->top) + 1;
       y < static_cast<std::uint32_t>(plain_frame->bottom); ++y)
    for (auto x = static_cast<std::uint32_t>(plain_frame->left) + 1;
         x < static_cast<std::uint32_t>(plain_frame->right); ++x)
      ASSERT_NE(plain->at(x, y), kNotANumber);
  ASSERT_TRUE(draw(dir.path, {"full.txt"}, "full.svg", error)) << error;
  const std::vector<std::string> plain_texts = svg_texts(*read_file(dir.file("full.svg")));
  EXPECT_EQ(std::count(plain_texts.begin(), plain_texts.end(), "not a number"), 0);
}

TEST(TabplotPicture, OneColumnOrOneRowIsDrawnAsCellsToo) {
  SKIP_WITHOUT_PIXELS();
  TempDir dir;
  // An image needs two values on each axis: a single column or row is
  // handed over twice, and must still show each cell, a cell without a
  // number as such, not as a value.
  Table column;
  // One x with three y, then three x with one y. In both, the middle cell has no number and the
  // outer ones hold the smallest and the largest value, so the outer cells must show the two ends
  // of the palette.
  column.u = {{"1.000000", "1#INF........", "4.000000"}};
  Table row;
  row.u = {{"1.000000"}, {"***"}, {"4.000000"}};
  struct Case {
    Table table;
    std::size_t nx, ny;
  };
  for (const Case& c : {Case{column, 1, 3}, Case{row, 3, 1}}) {
    SCOPED_TRACE(c.nx);
    ASSERT_TRUE(write_file(dir.file("rows.txt"), c.table.rows()));
    std::string error;
    const auto png = draw(dir.path, {"rows.txt"}, "u.png", error);
    ASSERT_TRUE(png) << error;
    const auto frame = find_frame(*png);
    ASSERT_TRUE(frame);
    auto at = [&](std::size_t k) {
      // k runs along the axis that has three cells, while the other axis has just cell 0. The same
      // three checks thus serve the column and the row.
      return png->at(frame->x_of(c.nx == 1 ? 0 : k, c.nx), frame->y_of(c.ny == 1 ? 0 : k, c.ny));
    };
    EXPECT_LE(colour_distance(at(0), palette_colour(0)), 3);
    EXPECT_EQ(at(1), kNotANumber);
    EXPECT_LE(colour_distance(at(2), palette_colour(1)), 3);
  }
}

TEST(TabplotPicture, TheScaleFollowsTheDataAndTheBarSaysWhich) {
  SKIP_WITHOUT("gnuplot", "gnuplot-nox");
  struct Case {
    std::string grid;  // tabfun1's input
    std::vector<std::string> options;
    std::string title;  // the bar's, or its start
    std::string label;  // one of the bar's labels, when given
    const char* why;
  };
  // In the first three cases the data alone decide. e^11 is about 6e4 and e^20 about 5e8, which is
  // wide enough for a log scale; values of both signs over many decades get the symmetric one. The
  // fifth shows that --scale log is accepted for data with negative values too, as long as some
  // lie above 0.
  const Case kCases[] = {
      {"0 2 0.1\n0 2 0.1\n", {}, "u (linear scale)", "", "e^-y + x: 0.13 to 3"},
      {"11 20 0.5\n0 1 0.5\n", {}, "u (log scale)", "1e+06", "e^x + cos x: four decades"},
      {"0 80 0.8\n0 10 0.1\n",
       {},
       "u (symmetric log scale, linear within \xc2\xb1",
       "1e+30",
       "x sin^5 x of both signs, then e^x to 5e34"},
      {"11 20 0.5\n0 1 0.5\n", {"--scale", "linear"}, "u (linear scale)", "", "--scale"},
      {"0 80 0.8\n0 10 0.1\n", {"--scale", "log"}, "u (log scale)", "", "--scale log"},
      {"0 2 0.1\n0 2 0.1\n", {"--range", "0:10"}, "u (linear scale)", "10", "--range"},
      {"0 2 0.1\n0 2 0.1\n", {"--range", "-5:"}, "u (linear scale)", "-5", "--range LO:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const RunResult table = run_piped(kTabfun1, {"rows.txt"}, c.grid, dir.path);
    ASSERT_EQ(table.status, 0) << table.err;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"rows.txt", "u.svg"});
    const RunResult r = run_piped(kTabplot, args, "", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> texts = svg_texts(*read_file(dir.file("u.svg")));
    // The title is compared by its start because that of the symmetric scale goes on with a number
    // taken from the data. Exactly one text may match, so a title drawn twice fails as well.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.rfind(c.title, 0) == 0; }),
              1)
        << c.title;
    // For the two ranges the label lies outside the data, which run from 0.13 to 3: 10 and -5 can
    // stand on the bar only if the given limit was used.
    if (!c.label.empty()) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), c.label), texts.end()) << c.label;
    }
  }
}

TEST(TabplotPicture, LabelsAreClearOfTheEdgesAndTheBarsTitleIsThere) {
  SKIP_WITHOUT_PIXELS();
  TempDir dir;
  struct Case {
    std::vector<std::string> u;
    const char* why;
  };
  const Case kCases[] = {
      {{"-1.234568E+34", "-9.876543E+33", "8.765432E+33", "-1.111111E+34"}, "long linear labels"},
      {{"1.000000E-30", "1.000000E+30", "3.000000E-12", "5.000000E+05"}, "decades of a log scale"},
      {{"-1.000000E-30", "1.000000E+30", "0.000000E+00", "-5.000000E+05"}, "symmetric log"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Table t;
    // Four values as 2 by 2 cells, the first two at x = 0 and the other two at x = 1. The size of
    // the numbers matters here, since it makes the labels long.
    t.u = {{c.u[0], c.u[1]}, {c.u[2], c.u[3]}};
    ASSERT_TRUE(write_file(dir.file("rows.txt"), t.rows()));
    std::string error;
    const auto png = draw(dir.path, {"rows.txt"}, "u.png", error);
    ASSERT_TRUE(png) << error;
    ASSERT_TRUE(draw(dir.path, {"rows.txt"}, "u.svg", error)) << error;
    std::vector<Image> pictures = {*png};
    // The browser is optional in this test: without it the PNG is still checked, with it the
    // rendered SVG must pass the same checks.
    if (on_path("chromium")) {
      ASSERT_EQ(
          render_in_chromium(dir.file("u.svg"), dir.file("svg.png"), kWidth, kHeight, 1, dir.path),
          "");
      const auto rendered = decode_png(*read_file(dir.file("svg.png")), error);
      ASSERT_TRUE(rendered) << error;
      pictures.push_back(*rendered);
    }
    for (const Image& p : pictures) {
      const auto frame = find_frame(p);
      ASSERT_TRUE(frame);
      // Without a bar of some width the search to its right would start at the wrong place, so
      // this is settled before any text is looked for.
      ASSERT_GT(frame->bar_right, frame->bar_left);
      // Nothing within 3 pixels of the right edge.
      for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = p.width - 3; x < p.width; ++x) ASSERT_EQ(p.at(x, y), kBackground);
      // Right of the bar: its labels, then the title, dark text both.
      std::vector<int> dark(p.width, 0);
      for (auto y = static_cast<std::uint32_t>(frame->top);
           y < static_cast<std::uint32_t>(frame->bottom); ++y)
        for (auto x = static_cast<std::uint32_t>(frame->bar_right) + 2; x < p.width; ++x)
          dark[x] += colour_distance(p.at(x, y), 0) < 100;
      // Counts the places where a dark column follows one without dark pixels, that is, where a
      // piece of text begins. A title run into the labels would leave fewer gaps. The loop begins
      // one column after the first one counted, so dark[x - 1] is a column that was examined.
      int runs = 0;
      for (std::size_t x = static_cast<std::size_t>(frame->bar_right) + 3; x < p.width; ++x)
        runs += dark[x] && !dark[x - 1];
      EXPECT_GE(runs, 2) << "the labels and the title apart";
    }
  }
}

// A table of `nx` by `ny` cells whose neighbours differ strongly.
Table checked_table(int nx, int ny) {
  Table t;
  // Neighbours in x differ by 9 or more and neighbours in y by 3 or 6, so an image shifted or
  // smoothed by one cell shows wrong colours. The last part adds 1 after every 50 columns: cell
  // 149, 2 holds 10 + 6 + 2 = 18, the largest value.
  t.u.assign(static_cast<std::size_t>(nx), std::vector<std::string>(static_cast<std::size_t>(ny)));
  for (int ix = 0; ix < nx; ++ix)
    for (int iy = 0; iy < ny; ++iy)
      t.u[static_cast<std::size_t>(ix)][static_cast<std::size_t>(iy)] =
          std::to_string((ix % 2) * 10 + (iy % 3) * 3 + ix / 50) + ".000000";
  return t;
}

TEST(TabplotPicture, TheSvgInABrowserShowsThePngsColoursAndStaysSharpAtFourTimes) {
  SKIP_WITHOUT_PIXELS();
  SKIP_WITHOUT("chromium", "chromium");
  struct Case {
    Table table;
    // A step of 7 shares no factor with the table's periods of 2 in x and 3 in y, so the samples
    // meet each combination of the pattern. They come to 22 by 18, 396 of the 18000 cells.
    std::size_t nx, ny, every;  // cells, and every how many to look at
    bool embedded;              // one image in the SVG rather than shapes
    const char* why;
  };
  const Case kCases[] = {
      {small_table(), 6, 4, 1, false, "cells as shapes, with one not a number and one missing"},
      {checked_table(150, 120), 150, 120, 7, true, "18000 cells: one image, drawn pixelated"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("rows.txt"), c.table.rows()));
    std::string error;
    const auto png = draw(dir.path, {"rows.txt"}, "u.png", error);
    ASSERT_TRUE(png) << error;
    ASSERT_TRUE(draw(dir.path, {"rows.txt"}, "u.svg", error)) << error;
    const std::string svg = *read_file(dir.file("u.svg"));
    // Holds in both directions: the small table must not be embedded as an image, and the large
    // one must be. For the latter the pixelated style matters, since a browser may otherwise
    // smooth an image it enlarges.
    EXPECT_EQ(svg.find("<image ") != std::string::npos, c.embedded);
    if (c.embedded) {
      EXPECT_NE(svg.find("image-rendering:pixelated"), std::string::npos);
    }

    const auto png_frame = find_frame(*png);
    ASSERT_TRUE(png_frame);
    for (int scale : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "zoom " << scale * 100 << " %");
      const std::string shot = dir.file("shot" + std::to_string(scale) + ".png");
      ASSERT_EQ(render_in_chromium(dir.file("u.svg"), shot, kWidth, kHeight, scale, dir.path), "");
      const auto seen = decode_png(*read_file(shot), error);
      ASSERT_TRUE(seen) << error;
      ASSERT_EQ(seen->width, kWidth * static_cast<std::uint32_t>(scale));
      const auto frame = find_frame(*seen);
      ASSERT_TRUE(frame);
      // The browser's picture is scale times as large, so the PNG's edges are multiplied before
      // the comparison, and the tolerance of 2 pixels grows with them to 8 at zoom 4.
      EXPECT_NEAR(frame->left, png_frame->left * scale, 2 * scale);
      EXPECT_NEAR(frame->bottom, png_frame->bottom * scale, 2 * scale);
      int differing = 0;
      for (std::size_t ix = 0; ix < c.nx; ix += c.every) {
        for (std::size_t iy = 0; iy < c.ny; iy += c.every) {
          // Each picture is read through its own frame, so a small shift between gnuplot's PNG and
          // the browser's rendering does not count as a wrong colour.
          const std::uint32_t want = png->at(png_frame->x_of(ix, c.nx), png_frame->y_of(iy, c.ny));
          const std::uint32_t got = seen->at(frame->x_of(ix, c.nx), frame->y_of(iy, c.ny));
          differing += colour_distance(want, got) > 4;
        }
      }
      EXPECT_EQ(differing, 0) << "cells whose colour differs from the PNG's";
      if (scale == 1) continue;
      // Sharp: along lines across the cells, a colour holds up to the
      // cell's edge, where it changes at once; a blurred picture changes at
      // nearly every pixel.
      std::size_t same = 0, all = 0;
      for (int k = 1; k < 20; ++k) {
        const auto y =
            static_cast<std::uint32_t>(frame->top + (frame->bottom - frame->top) * k / 20);
        for (auto x = static_cast<std::uint32_t>(frame->left) + 3;
             x + 3 < static_cast<std::uint32_t>(frame->right); ++x) {
          same += seen->at(x, y) == seen->at(x - 1, y);
          ++all;
        }
      }
      const double cell_width = double(frame->right - frame->left) / double(c.nx);
      // Allows about 2.5 changes of colour for each cell crossed. With cells 10 pixels wide, at
      // least 75 % of the pixels must equal their left neighbour. The bound follows the cell
      // width, so narrow cells with many real edges are not taken for blur.
      EXPECT_GE(double(same) / double(all), 1 - 2.5 / cell_width) << same << " of " << all;
    }
  }
}

TEST(TabplotPicture, TheReadmesPictureIsTheOneItsCommandMakes) {
  SKIP_WITHOUT_PIXELS();
  if (runs_emulated()) GTEST_SKIP() << "the README's command runs the programs by name";
  std::ifstream readme(kSourceDir + "/README.md");
  std::string line, command;
  bool in_section = false, linked = false;
  while (std::getline(readme, line)) {
    // Each second-level heading switches the section on or off, so a tabplot command elsewhere in
    // the README is not picked up. Renaming this heading there has to be followed here.
    if (line.rfind("## ", 0) == 0) in_section = line == "## A picture of the table";
    if (in_section && command.empty() && line.rfind("    ", 0) == 0 &&
        line.find("tabplot ") != std::string::npos)
      command = line.substr(4);
    if (in_section && line.find("](docs/tabplot-example.png)") != std::string::npos) linked = true;
  }
  ASSERT_FALSE(command.empty()) << "no command in the README's picture section";
  ASSERT_TRUE(linked) << "the section shows docs/tabplot-example.png";
  // The output name is taken to be the last word of the command, so the README's example must end
  // with it.
  const std::size_t out_at = command.rfind(' ');
  const std::string out = command.substr(out_at + 1);
  TempDir dir;
  auto folder = [](const std::string& p) { return p.substr(0, p.rfind('/')); };
  // Runs in an empty folder with both programs' folders first on PATH, so the command works as a
  // reader would type it and has to create its own table.
  const RunResult r =
      run_piped("/bin/sh", {"-c", command}, "", dir.path,
                {{"PATH", folder(kTabfun1) + ":" + folder(kTabplot) + ":/usr/bin:/bin"}});
  ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
  std::string error;
  const auto made = decode_png(*read_file(dir.file(out)), error);
  ASSERT_TRUE(made) << error;
  const auto shown = decode_png(*read_file(kSourceDir + "/docs/tabplot-example.png"), error);
  ASSERT_TRUE(shown) << error;
  ASSERT_EQ(made->width, shown->width);
  ASSERT_EQ(made->height, shown->height);
  const auto a = find_frame(*made), b = find_frame(*shown);
  ASSERT_TRUE(a && b);
  // Equal frames come first: with other margins, the samples below would compare different places
  // of the two pictures.
  EXPECT_EQ(a->left, b->left);
  EXPECT_EQ(a->bottom, b->bottom);
  std::set<std::uint32_t> colours;
  int differing = 0;
  // Takes 80 by 20 points spread over the frame, 1600 in all. The distance of 6 tolerates slight
  // differences in drawing but not another function, range or palette.
  for (std::size_t ix = 0; ix < 80; ++ix) {
    for (std::size_t iy = 0; iy < 20; ++iy) {
      const std::uint32_t c = made->at(a->x_of(ix, 80), a->y_of(iy, 20));
      differing += colour_distance(c, shown->at(b->x_of(ix, 80), b->y_of(iy, 20))) > 6;
      colours.insert(c);
    }
  }
  EXPECT_EQ(differing, 0) << "the README shows another picture than its command makes";
  // The structure of u shows: many colours, not one dark field.
  EXPECT_GT(colours.size(), 40u);
}

}  // namespace
}  // namespace rtsup::test
