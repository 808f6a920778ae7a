// The rows of a tabfun1 unit 1 file: x, y and u in the free-form real layout,
// one record per grid point, y varying fastest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tabplot {

// One grid point; u is NaN where the file has no number for it (asterisks,
// 1#INF, 1#IND, 1#NAN), so the point is drawn as a gap, never as a value.
struct Row {
  double x;
  double y;
  double u;
};

enum class Field { number, gap, invalid };

// Reads one field of the free-form real layout: a decimal number such as
// 1.000000 or -1.234568E+03, a special text (1#INF followed by dots, 1#IND,
// 1#NAN, with or without a minus sign), or a run of asterisks.
Field read_field(std::string_view text, double& value);

struct ParseResult {
  std::vector<Row> rows;
  std::size_t placeless = 0;   // rows whose x or y is not a number: left out
  std::size_t error_line = 0;  // the first line that is not a row, 0 when none
  std::string error;           // what is wrong with it
};

// Reads the whole file's bytes: records end in CR LF or LF, blank records are
// skipped, and every other record holds exactly three fields.
ParseResult parse_rows(std::string_view bytes);

// The rows laid on the full grid of their distinct x and y values, both
// ascending; a point that no row gives (a walk stopped early) is a gap.
struct Grid {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> u;       // u[ix * ys.size() + iy]
  std::size_t duplicates = 0;  // rows that gave a point again: the last wins
  std::size_t numeric = 0;     // points with a number
  bool scattered = false;      // far more grid points than rows: not a grid
};

Grid make_grid(const std::vector<Row>& rows);

}  // namespace tabplot
