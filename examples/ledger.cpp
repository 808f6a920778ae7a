// ledger: a year's account. Asks for the opening balance and the twelve
// monthly amounts, writes the balance after each month to unit 1, and shows
// the year's total and the lowest balance with its month on the console.
//
// Every kind of item the layer offers is here: free-form input of reals
// (repeat counts, null values and the slash included), free-form output of
// texts, integers and reals, and edit-list output of texts, blank columns,
// record ends, a repeated group and integer and real fields.
#include "rtsup/rtsup.h"

using namespace rtsup;

namespace {

constexpr std::int32_t kMonths = 12;

// The table: the opening balance, the column heads, then a group that the
// walk comes back to for every month after the first, each time in a record
// of its own.
namespace lists {
using namespace rtsup::edit;
constexpr EditItem kTable[] = {
    text(u8"opening balance"_cp866),
    real_field(10, 2),
    record_end(),
    record_end(),  // an empty record
    text(u8"month    amount   balance"_cp866),
    record_end(),
    group(1),  // a month: its number, amount and balance
    integer_field(5),
    real_field(10, 2),
    real_field(10, 2),
    group_end(),
    list_end(),
};
// The year's end: an empty record, then the closing balance under the
// balance column.
constexpr EditItem kClosing[] = {
    record_end(), text(u8"closing"_cp866), skip(8), real_field(10, 2), list_end(),
};
}  // namespace lists
constexpr EditList kTable = make_edit_list(lists::kTable);
constexpr EditList kClosing = make_edit_list(lists::kClosing);

}  // namespace

static float opening, amount[kMonths], balance, total, lowest;  // zero at the start
static std::int32_t month, lowest_month;

static int program() {
  write_begin(console);
  write_text(u8"opening balance?"_cp866);
  write_end();
  read_begin(console);
  read_real(opening);
  read_end();

  // `3*25.5` is three months of 25.5, `,,` leaves a month at zero, and a
  // slash leaves the months after it at zero.
  write_begin(console);
  write_text(u8"twelve monthly amounts?"_cp866);
  write_end();
  read_begin(console);
  for (month = 1; month <= kMonths; ++month) read_real(amount[month - 1]);
  read_end();

  balance = opening;
  edit_write_begin(1, kTable);
  edit_write_real(opening);
  for (month = 1; month <= kMonths; ++month) {
    balance = store(ext(balance) + ext(amount[month - 1]));
    total = store(ext(total) + ext(amount[month - 1]));
    if (month == 1 || ext(balance) < ext(lowest)) {
      lowest = balance;
      lowest_month = month;
    }
    edit_write_integer(month);
    edit_write_real(amount[month - 1]);
    edit_write_real(balance);
  }
  edit_write_end();
  edit_write_begin(1, kClosing);
  edit_write_real(balance);
  edit_write_end();

  write_begin(console);
  write_text(u8"total"_cp866);
  write_real(total);
  write_text(u8"  lowest"_cp866);
  write_real(lowest);
  write_text(u8"  in month"_cp866);
  write_integer(lowest_month);
  write_end();
  return 0;
}

// What `ledger --help` says of the program; the layer adds the rest.
static constexpr ProgramAbout kAbout{
    .name = "ledger",
    .package = nullptr,
    .version = "1.0",
    .description =
        "A year's account: asks for the opening balance and the twelve monthly amounts,\n"
        "writes the balance after each month to unit 1 (the file FILE, or the file\n"
        "named at the prompt), and shows the year's total and the lowest balance with\n"
        "its month on the console.\n",
    .file_names = 1};

int main(int argc, char** argv) {
  return run_program(argc, argv, program, kAbout);
}
