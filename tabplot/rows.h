// The rows of a tabfun1 unit 1 file: x, y and u in the free-form real layout,
// one record per grid point, read as a stream into the grid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "grid.h"

namespace tabplot {

enum class Field { number, not_a_number, invalid };

// Reads one field of the free-form real layout: a decimal number such as
// 1.000000 or -1.234568E+03, a special text (1#INF followed by dots, 1#IND,
// 1#NAN, with or without a minus sign), or a run of asterisks. A number
// beyond the range of doubles is not a number either.
Field read_field(std::string_view text, double& value);

// Whether `text` is a field or the start of one: what a record cut short can
// end in.
bool is_field_start(std::string_view text);

// Reads the file's bytes as they come into a grid. Records end in LF or
// CR LF; blank records are skipped; every other record holds exactly three
// fields. Before the first row, the console texts of tabfun1 and tabfun2
// (their two prompts, their column header) are skipped too, so that a unit 1
// sharing the console's stream (tabfun1 /dev/stdout) reads as a table.
class RowReader {
 public:
  // A record is never longer than this; a longer line is not a row, and
  // nothing is kept of it (an endless line such as /dev/zero's is refused
  // at once).
  static constexpr std::size_t kMaxRecord = 4096;

  explicit RowReader(GridBuilder& grid) : grid_(grid) {}

  // The next bytes of the file, split anywhere. False once a record is not
  // a row or the grid cannot take it: error() and error_line() say why.
  bool feed(std::string_view bytes);
  // The end of the file. A last record without its line end that is not a
  // whole row, or ends inside its u, may have been cut short: it is left out
  // and torn_line() names it.
  bool finish();

  const std::string& error() const { return error_; }
  std::size_t error_line() const { return error_line_; }
  std::size_t torn_line() const { return torn_line_; }
  std::size_t placeless() const { return placeless_; }  // rows whose x or y is not a number

 private:
  bool record(std::string_view text, bool ended);
  bool fail(std::string message);

  GridBuilder& grid_;
  std::size_t line_ = 0;
  char held_[kMaxRecord];  // the start of a record whose end has not come yet
  std::size_t held_size_ = 0;
  bool seen_row_ = false;
  std::size_t placeless_ = 0, torn_line_ = 0, error_line_ = 0;
  std::string error_;
};

}  // namespace tabplot
