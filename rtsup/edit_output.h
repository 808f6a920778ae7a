// Format-driven output: the items of a statement written into the value
// fields of a constant edit list, walked only as far as each item needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decimal.h"
#include "rtsup/edit_list.h"
#include "units.h"

namespace rtsup::detail {

// The layout of a real field's text, decided before any byte is written, so
// that a text too wide for its field costs no digit work beyond rounding.
struct RealFieldText {
  DecimalForm form;     // rounded; digits beyond those held are written as 0
  Special special;      // none, or the special text fills the field
  bool negative;        // a "-" is written
  bool leading_zero;    // the "0" before the point of a value that rounds to 0 with d = 0
  int integer_digits;   // digits before the point (I), at least 0
  int point_zeros;      // zeros right after the point (-I when I is negative)
  int fraction_digits;  // digits of the form after those zeros (N)
  std::size_t length;   // the text's length; a special text is always exactly the width
};

// The text of `v` in a real field of width `w` with `d` decimals.
RealFieldText lay_out_real_field(float v, int w, int d);

// The whole field of `w` columns for `v`, right-justified or asterisks; `out`
// holds `w` bytes. For tests and tools; the statement writes straight into
// the record instead.
void format_real_field(float v, int w, int d, char* out);
void format_integer_field(std::int32_t v, int w, char* out);

// The state of one format-driven output statement.
struct EditOutput {
  struct OpenGroup {
    std::size_t first;  // the position just after the group begin
    int left;           // repetitions still to run, this one included
  };

  const EditList* list;
  std::size_t position;  // the next item to take
  std::size_t depth;     // groups open
  OpenGroup groups[kMaxGroupDepth];
  std::size_t pending_blanks;  // written only in front of the next bytes

  void begin(const EditList& l);
  void real(Connection& c, float v);
  void integer(Connection& c, std::int32_t v);
  void end(Connection& c);

 private:
  // Takes items up to the next value field and moves past it. An item that
  // meets the list end of a list without value fields raises `mismatch`.
  const EditItem& next_field(Connection& c, IoError mismatch);
  // Takes items up to the next value field or the list end, writing nothing of them.
  void finish(Connection& c);
  // One non-field item; false at a value field or the list end, not taken.
  bool take(Connection& c, const EditItem& it);
};

}  // namespace rtsup::detail
