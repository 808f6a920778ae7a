// The 15-column field of a free-form real item, laid out from the seven
// digits of the decimal conversion.
#pragma once

#include <cstddef>

namespace rtsup::detail {

// The field's columns, and the bytes it is written as: the columns, then one
// blank.
inline constexpr int kRealItemColumns = 15;
inline constexpr int kRealItemStore = 16;

// The text of a real item, right-justified in its 15 columns with blanks in
// front, written as kRealItemStore bytes. Fixed form with six decimals for
// 1 <= |v| < 10^7, exponent form otherwise, the special texts followed by
// periods. Returns the text's length.
//   1.0      -> "       1.000000 "
//   -0.25    -> "  -2.500000E-01 "
//   infinity -> "  1#INF........ "
std::size_t format_real_item(float v, char* out);

}  // namespace rtsup::detail
