// The edit-list interpreter over lists built from the input, and statements
// of real and integer items, matching their fields or not.
//
// Input layout:
//   byte 0  bits 0-1  unit: 0 the console on a pipe, 1 the console on a
//                     terminal, 2 unit 1 as a disk file, 3 unit 1 named NUL
//           bits 2-3  value fields: 0 or 3 both kinds, 1 real only, 2 integer only
//           bits 4-5  items: 0 or 3 either kind at random, 1 real only, 2 integer only
//           bits 6-7  statements over the list, 1 to 4
//   then    the list: per item a kind byte and its parameters, until the
//           list-end kind, the item limit or the input ends (open groups
//           are then closed)
//   then    per statement an item count and the items: a kind byte when
//           kinds are random, and four bytes of value (any bit pattern)
//
// A list is built as make_edit_list would accept it and with its reversion
// point found the same way. Group counts are cut so that one walk of the list
// costs at most kCostBudget columns or items, which keeps a run short.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "edit_output.h"
#include "fake_platform.h"
#include "fuzz_common.h"
#include "rtsup/rtsup.h"

namespace {

using rtsup::EditItem;
using rtsup::EditKind;
using rtsup::kMaxGroupDepth;

constexpr std::size_t kMaxListItems = 96;  // the list end included
constexpr std::size_t kMaxText = 24;
constexpr std::size_t kMaxStatementItems = 64;
constexpr int kMaxStatements = 4;
constexpr std::uint64_t kCostBudget = 4096;
// Widths and skips reach beyond a record's 132 or 1024 bytes; decimals and
// group counts may take any value.
constexpr unsigned kLargeColumns = 2500;

EditItem items[kMaxListItems];
char text_pool[kMaxListItems][kMaxText];
rtsup::EditList list;

struct Item {
  bool real;
  std::uint32_t bits;
};
Item statement_items[kMaxStatements][kMaxStatementItems];
std::size_t statement_counts[kMaxStatements];
int statements;
rtsup::Unit target = rtsup::console;

// Mostly small numbers, now and then one up to `large_max`.
std::uint16_t parameter(rtsup::fuzz::Reader& in, unsigned small_max, unsigned lowest,
                        unsigned large_max) {
  const std::uint8_t b = in.byte();
  if (b >= 0xF0) return static_cast<std::uint16_t>(in.range(lowest, large_max));
  return static_cast<std::uint16_t>(lowest + b % (small_max - lowest + 1));
}

// Builds a valid list; `fields` 1 real only, 2 integer only, else both.
void build_list(rtsup::fuzz::Reader& in, unsigned fields) {
  std::size_t n = 0;
  std::size_t depth = 0;
  std::size_t reversion = 0;
  bool value_field = false;
  std::size_t open_at[kMaxGroupDepth];  // index of each open group begin
  std::uint64_t cost[kMaxGroupDepth + 1] = {};

  // A group end: its count is cut to the budget of one walk.
  auto close_group = [&] {
    const std::uint64_t inner = cost[depth] + 1;
    EditItem& begin = items[open_at[depth - 1]];
    std::uint64_t count = begin.count;
    if (inner * count > kCostBudget) count = kCostBudget / inner > 0 ? kCostBudget / inner : 1;
    begin.count = static_cast<std::uint16_t>(count);
    items[n++] = rtsup::edit::group_end();
    --depth;
    cost[depth] += inner * count;
  };

  // Room is kept for one more item (a group begin with its end), for closing
  // every open group and for the list end.
  while (!in.empty() && n + depth + 3 <= kMaxListItems && cost[0] <= kCostBudget) {
    EditItem it{};
    std::uint64_t c = 1;
    switch (in.byte() % 9) {
      case 0: {
        const std::size_t length = 1 + in.byte() % kMaxText;
        const std::uint8_t* bytes;
        const std::size_t got = in.take(length, bytes);
        if (got == 0) break;
        std::memcpy(text_pool[n], bytes, got);
        it = rtsup::edit::text(rtsup::Text{text_pool[n], got});
        c += got;
        break;
      }
      case 1:
        it = rtsup::edit::skip(parameter(in, 12, 1, kLargeColumns));
        c += it.count;
        break;
      case 2:
        it = rtsup::edit::record_end();
        break;
      case 3:
        if (depth == kMaxGroupDepth) continue;
        if (depth == 0) reversion = n;
        open_at[depth++] = n;
        cost[depth] = 0;
        items[n++] = rtsup::edit::group(parameter(in, 5, 1, 0xFFFF));
        continue;
      case 4:
        if (depth == 0) continue;
        close_group();
        continue;
      case 5:
      case 6: {
        const std::uint16_t w = parameter(in, 30, 1, kLargeColumns);
        const std::uint16_t d = parameter(in, 12, 0, 0xFFFF);
        const bool real = fields == 1 || (fields != 2 && (in.byte() & 1));
        it = real ? rtsup::edit::real_field(w, d) : rtsup::edit::integer_field(w);
        value_field = true;
        c += w;
        break;
      }
      case 7:
        it = rtsup::edit::integer_field(parameter(in, 14, 1, kLargeColumns));
        if (fields == 1) it = rtsup::edit::real_field(it.width, 3);
        value_field = true;
        c += it.width;
        break;
      case 8:
        goto done;
    }
    if (it.kind == EditKind::text && it.bytes.length == 0) continue;
    items[n++] = it;
    cost[depth] += c;
  }
done:
  while (depth > 0) close_group();
  items[n++] = rtsup::edit::list_end();
  list = rtsup::EditList{items, n, reversion, value_field};
}

void body() {
  for (int s = 0; s < statements; ++s) {
    rtsup::edit_write_begin(target, list);
    for (std::size_t i = 0; i < statement_counts[s]; ++i) {
      const Item& item = statement_items[s][i];
      if (item.real) {
        rtsup::edit_write_real(std::bit_cast<float>(item.bits));
      } else {
        rtsup::edit_write_integer(std::bit_cast<std::int32_t>(item.bits));
      }
    }
    rtsup::edit_write_end();
  }
}

// The whole-field formatters fill exactly the width, whatever the value.
void check_field_formatters(const Item& item, const EditItem& field) {
  static char out[kLargeColumns + 1];
  const int w = field.width;
  std::memset(out, 0x7F, sizeof out);
  if (item.real) {
    rtsup::detail::format_real_field(std::bit_cast<float>(item.bits), w, field.decimals, out);
  } else {
    rtsup::detail::format_integer_field(std::bit_cast<std::int32_t>(item.bits), w, out);
  }
  for (int k = 0; k < w; ++k) FUZZ_CHECK(out[k] != 0x7F);
  FUZZ_CHECK(out[w] == 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rtsup::fuzz::Reader in{data, size};
  const unsigned mode = in.byte();
  const unsigned unit_kind = mode & 3u;
  const unsigned item_kinds = (mode >> 4) & 3u;
  statements = 1 + static_cast<int>(mode >> 6);
  build_list(in, (mode >> 2) & 3u);
  for (int s = 0; s < statements; ++s) {
    statement_counts[s] = in.byte() % (kMaxStatementItems + 1);
    for (std::size_t i = 0; i < statement_counts[s]; ++i) {
      const bool real = item_kinds == 1 || (item_kinds != 2 && (in.byte() & 1));
      statement_items[s][i] = Item{real, in.u32()};
    }
  }

  rtsup::test::FakePlatform fp(unit_kind == 1, unit_kind == 1);
  target = unit_kind < 2 ? rtsup::console : rtsup::Unit(1);
  if (unit_kind == 2) fp.arguments = {"out.dat"};
  if (unit_kind == 3) {
    fp.arguments = {"NUL"};
    fp.files["/dev/null"];  // the device NUL opens
  }
  const int status = fp.run(body);

  // The first items against the list's fields in order, kinds as they come.
  std::size_t f = 0;
  for (std::size_t i = 0; i < statement_counts[0]; ++i) {
    while (f < list.count && list.items[f].kind != EditKind::real_field &&
           list.items[f].kind != EditKind::integer_field)
      ++f;
    if (f == list.count) break;
    check_field_formatters(statement_items[0][i], list.items[f++]);
  }

  // A mismatched item is the only failure a valid list can meet.
  rtsup::fuzz::check_outcome(status, fp.output(2), {6206, 6207});
  // A failure leaves the record begun so far in the file without its CR LF.
  if (unit_kind == 2 && status == 0)
    FUZZ_CHECK(rtsup::fuzz::ends_in_record_end(fp.files["out.dat"].data));
  return 0;
}
