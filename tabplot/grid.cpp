// Filling the grid of cells row by row.
#include "grid.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

namespace tabplot {

// Turns a stream of x, y, u rows into a dense grid and sums it up. For each row, add asks place
// for the positions of x and y, enlarges the cells if needed, and stores u; finish then sorts the
// axes through index lists, moving no cell, and empties the builder. A value's place is its order
// of first appearance, and column k of the cells belongs to the x at place k. place tries the
// hint, then a binary search, and from the first new value out of order a hash table.
std::uint32_t Axis::place(double v, std::uint32_t hint, bool& added) {
  added = false;
  if (hint < values_.size() && values_[hint] == v) return hint;
  if (increasing_) {
    if (values_.empty() || v > values_.back()) {
      if (values_.size() == kFull) return kFull;
      values_.push_back(v);
      added = true;
      return static_cast<std::uint32_t>(values_.size() - 1);
    }
    const auto it = std::lower_bound(values_.begin(), values_.end(), v);
    if (*it == v) return static_cast<std::uint32_t>(it - values_.begin());
    increasing_ = false;
    index_.reserve(values_.size() + 1);
    for (std::size_t i = 0; i < values_.size(); ++i)
      index_.emplace(values_[i], static_cast<std::uint32_t>(i));
  }
  if (values_.size() == kFull) return kFull;
  const auto [it, inserted] = index_.try_emplace(v, static_cast<std::uint32_t>(values_.size()));
  if (inserted) {
    values_.push_back(v);
    added = true;
  }
  return it->second;
}

GridBuilder::Added GridBuilder::add(double x, double y, double u) {
  // -0 and 0 are one coordinate.
  x += 0.0;
  y += 0.0;
  try {
    bool new_x = false, new_y = false;
    const bool same_x = rows_ != 0 && x == xs_.values()[last_ix_];
    const std::uint32_t ix = same_x ? last_ix_ : xs_.place(x, last_ix_ + 1, new_x);
    if (ix == Axis::kFull) return Added::out_of_memory;
    // Down the same column the next y is likely the next of the axis; a new
    // column likely starts again at the first.
    const std::uint32_t iy = ys_.place(y, same_x ? last_iy_ + 1 : 0, new_y);
    if (iy == Axis::kFull) return Added::out_of_memory;
    // Counted wide: on a 32-bit machine the product of the axes may not fit.
    const std::uint64_t spanned = std::uint64_t{nx()} * ny();
    // Both axes already count this row's new values but rows_ does not, hence the + 1. On a
    // diagonal of points the 12th spans 144 cells against 4 * (12 + 12 + 12) = 144 and passes; the
    // 13th spans 169 against 156 and is refused.
    if (spanned > kSlack * (std::uint64_t{rows_} + 1 + nx() + ny())) return Added::scattered;
    // The stride doubles, 1, 2, 4, 8, as a first column lengthens. This must come before
    // add_column, which divides by columns_per_block_, still 0 until the first restride.
    if (iy >= stride_ && !restride(std::max<std::size_t>(iy + 1, 2 * stride_))) {
      return Added::out_of_memory;
    }
    if (new_x && !add_column()) return Added::out_of_memory;
    if (ix != last_ix_ || current_ == nullptr) current_ = column(ix);
    double& cell = current_[iy];
    if (!is_missing(cell)) ++duplicates_;
    cell = u;
    last_ix_ = ix;
    last_iy_ = iy;
    ++rows_;
    return Added::ok;
  } catch (const std::bad_alloc&) {
    return Added::out_of_memory;
  }
}

bool GridBuilder::add_column() {
  // The first column has grown one y at a time: its height is known now,
  // and every later column gets exactly that.
  if (columns_ == 1 && stride_ > ny() && !restride(ny())) return false;
  if (columns_ % columns_per_block_ == 0) {
    const std::size_t cells = columns_per_block_ * stride_;
    auto block = std::make_unique_for_overwrite<double[]>(cells);
    std::fill_n(block.get(), cells, missing_cell());
    blocks_.push_back(std::move(block));
  }
  ++columns_;
  current_ = nullptr;
  return true;
}

bool GridBuilder::restride(std::size_t stride) {
  // A block holds at most kBlockCells cells unless a single column is longer: a stride of 8 puts
  // 16384 columns in each. stride must not be 0.
  const std::size_t per_block = std::max<std::size_t>(1, kBlockCells / stride);
  std::vector<std::unique_ptr<double[]>> blocks((columns_ + per_block - 1) / per_block);
  for (auto& block : blocks) {
    block = std::make_unique_for_overwrite<double[]>(per_block * stride);
    std::fill_n(block.get(), per_block * stride, missing_cell());
  }
  // column(k) still goes by the old stride and block size, so the members change only after the
  // copying. An allocation that throws above leaves the old cells in place.
  for (std::size_t k = 0; k < columns_; ++k) {
    std::copy_n(column(k), std::min(stride_, stride),
                blocks[k / per_block].get() + (k % per_block) * stride);
  }
  blocks_ = std::move(blocks);
  stride_ = stride;
  columns_per_block_ = per_block;
  current_ = nullptr;
  return true;
}

void GridBuilder::release() {
  // The axes and rows_ stay, so nx(), ny() and rows() still answer afterwards.
  blocks_.clear();
  blocks_.shrink_to_fit();
  columns_ = 0;
  current_ = nullptr;
}

namespace {

// The order that sorts `values`: order[i] is where the i-th smallest sits.
std::vector<std::uint32_t> sorting_order(const std::vector<double>& values) {
  // For values {2, 0, 1} the order is {1, 2, 0}.
  std::vector<std::uint32_t> order(values.size());
  std::iota(order.begin(), order.end(), 0u);
  if (!std::is_sorted(values.begin(), values.end())) {
    std::sort(order.begin(), order.end(),
              [&values](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });
  }
  return order;
}

}  // namespace

Grid GridBuilder::finish() {
  Grid g;
  g.x_from = sorting_order(xs_.values());
  g.y_from = sorting_order(ys_.values());
  for (std::uint32_t k : g.x_from) g.xs.push_back(xs_.values()[k]);
  for (std::uint32_t k : g.y_from) g.ys.push_back(ys_.values()[k]);

  Summary& s = g.summary;
  for (std::size_t k = 0; k < columns_; ++k) {
    const double* cells = column(k);
    for (std::size_t iy = 0; iy < ny(); ++iy) {
      const double v = cells[iy];
      // Tested before isnan, because the missing mark is itself a NaN.
      if (is_missing(v)) {
        ++s.missing;
      } else if (std::isnan(v)) {
        ++s.not_a_number;
      } else {
        ++s.numbers;
        s.low = std::min(s.low, v);
        s.high = std::max(s.high, v);
        if (v <= 0) {
          ++s.nonpositive;
        } else {
          s.low_positive = std::min(s.low_positive, v);
        }
        // An exponent of 0, as for u = 1, lands at index 1074; zero has no exponent to count.
        if (v != 0) ++s.exponents[static_cast<std::size_t>(std::ilogb(v) - kMinExponent)];
      }
    }
  }
  g.blocks = std::move(blocks_);
  g.stride = stride_;
  g.columns_per_block = columns_per_block_;
  g.rows = rows_;
  g.duplicates = duplicates_;
  *this = GridBuilder();
  return g;
}

}  // namespace tabplot
