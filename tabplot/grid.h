// The cells of u over the grid of x and y, filled row by row as the table is
// read: one double a cell, whatever the table's length, so memory follows the
// grid and not the text.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tabplot {

// A cell that no row gives (a walk stopped early, a column cut short) holds
// this NaN, which no reading makes; a cell whose u is not a number (asterisks,
// 1#INF, 1#NAN) holds the ordinary quiet NaN.
inline constexpr std::uint64_t kMissingBits = 0x7FF8'0000'0000'0001;
inline double missing_cell() {
  return std::bit_cast<double>(kMissingBits);
}
inline bool is_missing(double v) {
  return std::bit_cast<std::uint64_t>(v) == kMissingBits;
}

// The values of one coordinate in the order they first appear, and the place
// of each. While they come in increasing order, as tabfun1 writes them, a
// sorted search finds them; a value out of order switches to a hash table.
class Axis {
 public:
  static constexpr std::uint32_t kFull = std::numeric_limits<std::uint32_t>::max();

  // The place of `v`, added when new (`added`); `hint` is where it is likely
  // to be. kFull when the axis can take no more values.
  std::uint32_t place(double v, std::uint32_t hint, bool& added);
  const std::vector<double>& values() const { return values_; }

 private:
  std::vector<double> values_;
  bool increasing_ = true;
  std::unordered_map<double, std::uint32_t> index_;  // once out of order
};

// Binary exponents of the nonzero magnitudes, for the colour scale's choice:
// ilogb of a double lies in [-1074, 1023].
inline constexpr int kMinExponent = -1074;
inline constexpr std::size_t kExponents = 1023 - kMinExponent + 1;

// What the cells hold.
struct Summary {
  std::size_t numbers = 0;                               // cells with a number
  std::size_t not_a_number = 0;                          // cells whose u is not a number
  std::size_t missing = 0;                               // cells no row gives
  std::size_t nonpositive = 0;                           // numbers at or below 0
  double low = std::numeric_limits<double>::infinity();  // smallest number
  double high = -std::numeric_limits<double>::infinity();
  double low_positive = std::numeric_limits<double>::infinity();  // smallest number above 0
  std::array<std::uint64_t, kExponents> exponents{};              // nonzero |u| by ilogb
};

// The grid once the table is read: the axes ascending, the cells where the
// reading put them.
struct Grid {
  std::vector<double> xs, ys;                 // ascending
  std::vector<std::uint32_t> x_from, y_from;  // where xs[i] and ys[j] sit in the cells
  std::vector<std::unique_ptr<double[]>> blocks;
  std::size_t stride = 0;  // cells of one column
  std::size_t columns_per_block = 0;
  std::size_t rows = 0;        // rows read into the grid
  std::size_t duplicates = 0;  // rows that gave a cell again: the last wins
  Summary summary;

  std::size_t nx() const { return xs.size(); }
  std::size_t ny() const { return ys.size(); }
  // The cells of the column of xs[ix], indexed by y_from.
  const double* column(std::size_t ix) const {
    const std::size_t k = x_from[ix];
    return blocks[k / columns_per_block].get() + (k % columns_per_block) * stride;
  }
  double at(std::size_t ix, std::size_t iy) const { return column(ix)[y_from[iy]]; }
};

// Builds the grid from rows in any order in which they fill the grid they
// span as they come: in columns of one x (tabfun1's order), in rows of one y,
// sorted either way. Cells live in blocks of whole columns, so a new column
// never copies the others.
class GridBuilder {
 public:
  // A grid spanning far more cells than rows is not a grid but scattered
  // points (or a walk gone wrong): this many cells a row at most.
  static constexpr std::size_t kSlack = 4;
  static constexpr std::size_t kBlockCells = std::size_t{1} << 17;

  enum class Added { ok, scattered, out_of_memory };
  // `u` is a number or the quiet NaN; x and y are numbers.
  Added add(double x, double y, double u);
  std::size_t nx() const { return xs_.values().size(); }
  std::size_t ny() const { return ys_.values().size(); }
  std::size_t rows() const { return rows_; }
  // Frees the cells, so that a message can still be built after memory ran out.
  void release();
  // The axes sorted and the cells summed up; the builder is left empty.
  Grid finish();

 private:
  bool add_column();
  bool restride(std::size_t stride);
  double* column(std::size_t k) {
    return blocks_[k / columns_per_block_].get() + (k % columns_per_block_) * stride_;
  }

  Axis xs_, ys_;
  std::vector<std::unique_ptr<double[]>> blocks_;
  std::size_t stride_ = 0, columns_per_block_ = 0, columns_ = 0;
  std::size_t rows_ = 0, duplicates_ = 0;
  std::uint32_t last_ix_ = 0, last_iy_ = 0;
  double* current_ = nullptr;  // the cells of column last_ix_
};

}  // namespace tabplot
