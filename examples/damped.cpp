// damped: tabulates a damped oscillation u = exp(-t/2) cos(2t) for t from t0
// to t1 in steps of ht. The rows go to unit 1 through an edit list; the count
// of rows and the largest u go to the console.
#include "rtsup/rtsup.h"

using namespace rtsup;

namespace {

// A header record, then one record per row: n in 4 columns, t in 8 with 3
// decimals, u in 10 with 5, each after 2 blanks. The item builders' short
// names are in scope for the lists alone.
namespace lists {
using namespace rtsup::edit;
constexpr EditItem kHeader[] = {
    text(u8"     n       t           u"_cp866),
    list_end(),
};
constexpr EditItem kRow[] = {
    skip(2), integer_field(4), skip(2), real_field(8, 3), skip(2), real_field(10, 5), list_end(),
};
}  // namespace lists
constexpr EditList kHeader = make_edit_list(lists::kHeader);
constexpr EditList kRow = make_edit_list(lists::kRow);

// A step too small to move t would tabulate for ever: stop after this many rows.
constexpr std::int32_t kMaxRows = 1000;

}  // namespace

static float t0, t1, ht, t, u, umax;  // static storage: zero at the start
static std::int32_t n;

static int program() {
  write_begin(console);
  write_text(u8"t0, t1, ht?"_cp866);
  write_end();
  read_begin(console);
  read_real(t0);
  read_real(t1);
  read_real(ht);
  read_end();

  edit_write_begin(1, kHeader);
  edit_write_end();
  t = t0;
  do {
    u = store(exp(-ext(t) / 2.0L) * cos(2.0L * ext(t)));
    n = n + 1;
    edit_write_begin(1, kRow);
    edit_write_integer(n);
    edit_write_real(t);
    edit_write_real(u);
    edit_write_end();
    if (n == 1 || ext(u) > ext(umax)) umax = u;
    t = store(ext(t) + ext(ht));
  } while (ext(t) <= ext(t1) + ext(ht) / 1000.0L && n < kMaxRows);

  write_begin(console);
  write_text(u8"rows"_cp866);
  write_integer(n);
  write_text(u8"  largest u"_cp866);
  write_real(umax);
  write_end();
  return 0;
}

// What `damped --help` says of the program; the layer adds the rest.
static constexpr ProgramAbout kAbout{
    .name = "damped",
    .package = nullptr,
    .version = "1.0",
    .description =
        "Tabulates u = exp(-t/2) cos(2t): asks for t0,t1,ht and writes one row n, t, u\n"
        "per step to unit 1 (the file FILE, or the file named at the prompt), then the\n"
        "count of rows and the largest u on the console.\n",
    .file_names = 1};

int main(int argc, char** argv) {
  return run_program(argc, argv, program, kAbout);
}
