// Constant data that is checked when it is compiled: edit lists and code page
// 866 texts. Compiled as it is, this file holds data that keeps every rule at
// its limit, and it must compile. Compiled with one of the macros below, it
// adds one item that breaks one rule, and the compiler must refuse it with
// that rule's message.
#include <cstddef>

#include "rtsup/cp866.h"
#include "rtsup/edit_list.h"

namespace compile_checks {

using namespace rtsup;
using namespace rtsup::edit;

// A list of `Depth` nested groups around one field.
template <std::size_t Depth>
struct Nested {
  EditItem items[2 * Depth + 2];
};

template <std::size_t Depth>
constexpr Nested<Depth> nested() {
  Nested<Depth> n{};
  for (std::size_t i = 0; i < Depth; ++i) {
    n.items[i] = group(1);
    n.items[Depth + 1 + i] = group_end();
  }
  n.items[Depth] = integer_field(1);
  n.items[2 * Depth + 1] = list_end();
  return n;
}

// Every kind of item, each count and width at its least, a one-byte text.
constexpr EditItem kLeastItems[] = {text({"a", 1}),   skip(1),     group(1),     real_field(1, 0),
                                    integer_field(1), group_end(), record_end(), list_end()};
constexpr EditList kLeast = make_edit_list(kLeastItems);
static_assert(kLeast.count == 8 && kLeast.reversion == 2 && kLeast.has_value_field);

// Groups as deep as they may nest.
constexpr Nested<kMaxGroupDepth> kDeepest = nested<kMaxGroupDepth>();
constexpr EditList kDeepestList = make_edit_list(kDeepest.items);
static_assert(kDeepestList.reversion == 0);

// A list end alone.
constexpr EditItem kEmptyItems[] = {list_end()};
constexpr EditList kEmpty = make_edit_list(kEmptyItems);
static_assert(kEmpty.count == 1 && !kEmpty.has_value_field);

// The first and last letters of each range of the code page.
constexpr Text kLetters = u8"АПРЯапряЁё"_cp866;
static_assert(kLetters.length == 10);

// The broken cases, one rule each.
#define BAD_LIST(...)                             \
  constexpr EditItem kBadItems[] = {__VA_ARGS__}; \
  constexpr EditList kBad = make_edit_list(kBadItems)

#if defined(GROUP_END_WITHOUT_GROUP)
BAD_LIST(skip(1), group_end(), group(2), integer_field(2), list_end());  // an end before its group
#elif defined(GROUP_LEFT_OPEN)
BAD_LIST(group(2), group(2), integer_field(2), group_end(), list_end());
#elif defined(GROUPS_TOO_DEEP)
constexpr Nested<kMaxGroupDepth + 1> kTooDeep = nested<kMaxGroupDepth + 1>();
constexpr EditList kTooDeepList = make_edit_list(kTooDeep.items);
#elif defined(SKIP_OF_NONE)
BAD_LIST(skip(0), integer_field(2), list_end());
#elif defined(GROUP_OF_NONE)
BAD_LIST(group(0), integer_field(2), group_end(), list_end());
#elif defined(REAL_FIELD_OF_NO_WIDTH)
BAD_LIST(skip(1), real_field(0, 0), list_end());
#elif defined(INTEGER_FIELD_OF_NO_WIDTH)
BAD_LIST(skip(1), integer_field(0), list_end());
#elif defined(EMPTY_TEXT)
BAD_LIST(text({"", 0}), integer_field(2), list_end());
#elif defined(LIST_END_MISSING)
BAD_LIST(skip(1), integer_field(2), record_end());
#elif defined(LIST_END_NOT_LAST)
BAD_LIST(skip(1), list_end(), integer_field(2), list_end());  // two list ends
#elif defined(CHARACTER_NOT_IN_CODE_PAGE)
constexpr Text kBadText = u8"x ≤ 1"_cp866;
#endif

}  // namespace compile_checks
