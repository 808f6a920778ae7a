// Parsing of the unit 1 file of tabfun1 and the grid of its points.
#include "rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tabplot {

namespace {

// Splits the bytes into records, turns each into a Row and then spreads the rows over a dense
// table indexed by sorted x and y. NaN is the one mark for a missing u all the way through, while
// a row without a usable x or y is dropped during parsing, so make_grid can sort and search
// coordinates without meeting a NaN.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kFieldsPerRow = 3;
// A walk stopped early leaves part of one column empty; far more empty
// points than that means the rows are scattered, not a grid.
constexpr std::size_t kGridSlack = 4;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// 1#INF, 1#IND or 1#NAN, optionally signed, then any number of dots.
bool is_special_text(std::string_view t) {
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  if (t.size() < 5 || t.substr(0, 2) != "1#") return false;
  const std::string_view kind = t.substr(2, 3);
  if (kind != "INF" && kind != "IND" && kind != "NAN") return false;
  // The five characters before the dots are already checked, so "1#INF" passes with no dots at
  // all.
  return std::all_of(t.begin() + 5, t.end(), [](char c) { return c == '.'; });
}

}  // namespace

// Writes `value` only when it returns Field::number; parse_rows relies on this to keep the NaN it
// put there.
Field read_field(std::string_view text, double& value) {
  if (text.empty()) return Field::invalid;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == '*'; })) return Field::gap;
  if (is_special_text(text)) return Field::gap;
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  // A well-formed number that a double cannot hold, such as 1e999, is a gap and not an error.
  if (ec == std::errc::result_out_of_range) return Field::gap;
  // The whole field must be used up: "1.5abc" stops at the a and is invalid.
  if (ec != std::errc{} || ptr != end) return Field::invalid;
  // from_chars also accepts the words inf and nan.
  if (!std::isfinite(v)) return Field::gap;
  value = v;
  return Field::number;
}

ParseResult parse_rows(std::string_view bytes) {
  ParseResult r;
  std::size_t line = 0;
  while (!bytes.empty()) {
    ++line;
    const std::size_t lf = bytes.find('\n');
    std::string_view record = bytes.substr(0, lf);
    // The last record may lack its LF; everything left is then taken.
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);

    std::string_view fields[kFieldsPerRow];
    std::size_t count = 0;
    bool too_many = false;
    std::size_t i = 0;
    while (i < record.size()) {
      while (i < record.size() && is_blank(record[i])) ++i;
      if (i == record.size()) break;
      const std::size_t start = i;
      while (i < record.size() && !is_blank(record[i])) ++i;
      // A fourth field stops the scan with count still 3, so too_many is what tells "1 2 3 4" from
      // a good row.
      if (count == kFieldsPerRow) {
        too_many = true;
        break;
      }
      fields[count++] = record.substr(start, i - start);
    }
    if (count == 0) continue;  // a blank record
    if (count != kFieldsPerRow || too_many) {
      r.error_line = line;
      r.error = "not a row of three fields x, y and u";
      return r;
    }
    Row row{kGap, kGap, kGap};
    double* places[kFieldsPerRow] = {&row.x, &row.y, &row.u};
    bool placed = true;
    for (std::size_t f = 0; f < kFieldsPerRow; ++f) {
      const Field kind = read_field(fields[f], *places[f]);
      if (kind == Field::invalid) {
        r.error_line = line;
        r.error = "field " + std::to_string(f + 1) +
                  " is not a real value: " + std::string(fields[f].substr(0, 20));
        return r;
      }
      // Only x and y decide whether a row has a place; a gap in u leaves the row in, with u as
      // NaN.
      if (kind == Field::gap && f < 2) placed = false;
    }
    if (placed) {
      r.rows.push_back(row);
    } else {
      ++r.placeless;
    }
  }
  return r;
}

Grid make_grid(const std::vector<Row>& rows) {
  Grid g;
  for (const Row& r : rows) {
    g.xs.push_back(r.x);
    g.ys.push_back(r.y);
  }
  for (std::vector<double>* axis : {&g.xs, &g.ys}) {
    std::sort(axis->begin(), axis->end());
    axis->erase(std::unique(axis->begin(), axis->end()), axis->end());
  }
  // A hundred rows with all x and y distinct would need 10000 points, over the limit of 4 * (100 +
  // 100) = 800, and are refused before the table is allocated. A full 10 by 10 grid needs 100
  // against 440.
  if (g.xs.size() * g.ys.size() > kGridSlack * (rows.size() + g.ys.size())) {
    g.scattered = true;
    return g;
  }
  g.u.assign(g.xs.size() * g.ys.size(), kGap);
  // Kept apart from u, because a row may give a point whose u is NaN, and a second row there is
  // still a duplicate.
  std::vector<bool> given(g.u.size(), false);
  for (const Row& r : rows) {
    // Finds the exact value, since every coordinate was put on its axis above.
    const auto ix =
        static_cast<std::size_t>(std::lower_bound(g.xs.begin(), g.xs.end(), r.x) - g.xs.begin());
    const auto iy =
        static_cast<std::size_t>(std::lower_bound(g.ys.begin(), g.ys.end(), r.y) - g.ys.begin());
    // With four y values, ix = 2 and iy = 1 give index 9.
    const std::size_t k = ix * g.ys.size() + iy;
    if (given[k]) ++g.duplicates;
    given[k] = true;
    g.u[k] = r.u;
  }
  // Counted from the finished table, so a number replaced by a later gap does not count.
  g.numeric = static_cast<std::size_t>(
      std::count_if(g.u.begin(), g.u.end(), [](double v) { return !std::isnan(v); }));
  return g;
}

}  // namespace tabplot
