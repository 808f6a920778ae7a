// Edit lists: constant data that places texts, blank columns, record ends and
// value fields, with repeated groups. A list is checked when it is compiled,
// so a list that does not balance or has no list end does not build.
#pragma once

#include "rtsup/requirements.h"
#ifdef RTSUP_BUILD_SUPPORTED

#include <cstddef>
#include <cstdint>

#include "rtsup/cp866.h"

namespace rtsup {

enum class EditKind : std::uint8_t {
  text,           // the bytes of `text`
  skip,           // `count` columns to the right
  record_end,     // ends the current record
  group_begin,    // the items up to the matching group end, `count` times in all
  group_end,      // closes the innermost open group
  real_field,     // a real item in `width` columns with `decimals` digits after the point
  integer_field,  // an integer item in `width` columns
  list_end,       // the end of the list
};

struct EditItem {
  EditKind kind;
  std::uint16_t count;     // skip columns or group repetitions
  std::uint16_t width;     // field width
  std::uint16_t decimals;  // digits after the point of a real field
  Text bytes;              // text items only
};

// The builders of a list's items, in a namespace of their own so that their
// short names meet no name of a program's: a list reads as it is written
// after `using namespace rtsup::edit;` in the scope that defines it.
namespace edit {

constexpr EditItem text(Text t) {
  return {EditKind::text, 0, 0, 0, t};
}
constexpr EditItem skip(std::uint16_t n) {
  return {EditKind::skip, n, 0, 0, {}};
}
constexpr EditItem record_end() {
  return {EditKind::record_end, 0, 0, 0, {}};
}
constexpr EditItem group(std::uint16_t n) {
  return {EditKind::group_begin, n, 0, 0, {}};
}
constexpr EditItem group_end() {
  return {EditKind::group_end, 0, 0, 0, {}};
}
constexpr EditItem real_field(std::uint16_t w, std::uint16_t d) {
  return {EditKind::real_field, 0, w, d, {}};
}
constexpr EditItem integer_field(std::uint16_t w) {
  return {EditKind::integer_field, 0, w, 0, {}};
}
constexpr EditItem list_end() {
  return {EditKind::list_end, 0, 0, 0, {}};
}

}  // namespace edit

// Groups may nest this deep; the interpreter's group stack has this many entries.
inline constexpr std::size_t kMaxGroupDepth = 16;

struct EditList {
  const EditItem* items;
  std::size_t count;
  std::size_t reversion;  // where the walk resumes after the list end
  bool has_value_field;
};

namespace edit_list_detail {
// Non-constexpr: reaching one of these while a list is compiled stops the build
// with the function's name as the message.
void groups_do_not_balance();
void groups_nest_too_deep();
void count_or_width_below_one();
void text_item_is_empty();
void list_end_missing_or_not_last();
}  // namespace edit_list_detail

// Checks a list and finds its reversion point: the first item of the last
// group that begins at the outermost level, or the first item when it has no
// group.
template <std::size_t N>
consteval EditList make_edit_list(const EditItem (&items)[N]) {
  namespace d = edit_list_detail;
  std::size_t depth = 0, reversion = 0;
  bool value_field = false;
  for (std::size_t i = 0; i < N; ++i) {
    const EditItem& it = items[i];
    if ((it.kind == EditKind::list_end) != (i + 1 == N)) d::list_end_missing_or_not_last();
    switch (it.kind) {
      case EditKind::text:
        if (it.bytes.length == 0) d::text_item_is_empty();
        break;
      case EditKind::skip:
        if (it.count < 1) d::count_or_width_below_one();
        break;
      case EditKind::group_begin:
        if (it.count < 1) d::count_or_width_below_one();
        if (depth == 0) reversion = i;
        if (++depth > kMaxGroupDepth) d::groups_nest_too_deep();
        break;
      case EditKind::group_end:
        if (depth == 0) d::groups_do_not_balance();
        --depth;
        break;
      case EditKind::real_field:
      case EditKind::integer_field:
        if (it.width < 1) d::count_or_width_below_one();
        value_field = true;
        break;
      case EditKind::record_end:
      case EditKind::list_end:
        break;
    }
  }
  if (depth != 0) d::groups_do_not_balance();
  return EditList{items, N, reversion, value_field};
}

}  // namespace rtsup

#endif  // RTSUP_BUILD_SUPPORTED
