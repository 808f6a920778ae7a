// The four edit lists of matrix4: the echo of the matrix, the minimum with
// its row and column, the product over row 2, and the final listing.
#pragma once

#include "rtsup/cp866.h"
#include "rtsup/edit_list.h"

namespace matrix4 {

using rtsup::operator""_cp866;

inline constexpr rtsup::Text kEchoTitle = u8"ВВеденый массив X(4,4)"_cp866;
inline constexpr rtsup::Text kMinimumLabel = u8"минимум"_cp866;
inline constexpr rtsup::Text kRowLabel = u8"строка"_cp866;
inline constexpr rtsup::Text kColumnLabel = u8"столбец"_cp866;
inline constexpr rtsup::Text kProductLabel = u8"произведение"_cp866;
inline constexpr rtsup::Text kFinalTitle = u8"Наденный массив X(4,4)"_cp866;

// One byte per character in code page 866, whatever the UTF-8 source takes.
static_assert(kEchoTitle.length == 22);
static_assert(kMinimumLabel.length == 7);
static_assert(kRowLabel.length == 6);
static_assert(kColumnLabel.length == 7);
static_assert(kProductLabel.length == 12);
static_assert(kFinalTitle.length == 22);

namespace lists {
using namespace rtsup;
using namespace rtsup::edit;

// List A: two empty records, the title, then four rows of four fields.
inline constexpr EditItem kEchoItems[] = {
    record_end(), record_end(), skip(12),          text(kEchoTitle), record_end(),
    group(4),                                                    // the rows
    group(4),     skip(2),      real_field(10, 3), group_end(),  // the columns of one row
    record_end(), group_end(),                                   //
    list_end()};

// List B: the minimum, its row and its column, one record each.
inline constexpr EditItem kMinimumItems[] = {
    record_end(),                                                       //
    skip(2),      text(kMinimumLabel), real_field(8, 2), record_end(),  //
    skip(2),      text(kRowLabel),     integer_field(6), record_end(),  //
    skip(2),      text(kColumnLabel),  integer_field(5), record_end(),  //
    skip(2),      list_end()};

// List C: the product.
inline constexpr EditItem kProductItems[] = {skip(2), text(kProductLabel), real_field(10, 5),
                                             list_end()};

// List D: list A under the second title.
inline constexpr EditItem kFinalItems[] = {
    record_end(), record_end(), skip(12),          text(kFinalTitle), record_end(),
    group(4),                                                    // the rows
    group(4),     skip(2),      real_field(10, 3), group_end(),  // the columns of one row
    record_end(), group_end(),                                   //
    list_end()};

}  // namespace lists

inline constexpr rtsup::EditList kEcho = rtsup::make_edit_list(lists::kEchoItems);
inline constexpr rtsup::EditList kMinimum = rtsup::make_edit_list(lists::kMinimumItems);
inline constexpr rtsup::EditList kProduct = rtsup::make_edit_list(lists::kProductItems);
inline constexpr rtsup::EditList kFinal = rtsup::make_edit_list(lists::kFinalItems);

// The reversion points the lists name: the outer group, or the first item.
static_assert(kEcho.reversion == 5 && kFinal.reversion == 5);
static_assert(kMinimum.reversion == 0 && kProduct.reversion == 0);

}  // namespace matrix4
