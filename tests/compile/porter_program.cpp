// A porter's program, as small as one can be: one header, one statement of
// each kind. It must compile with the build's own flags; built with an older
// language standard or with an option that changes the arithmetic, it must
// stop at the one error that says why.
#include "rtsup/rtsup.h"

namespace {

namespace lists {
using namespace rtsup::edit;
constexpr rtsup::EditItem kRow[] = {skip(2), real_field(8, 3), list_end()};
}  // namespace lists
constexpr rtsup::EditList kRow = rtsup::make_edit_list(lists::kRow);

float x;

int program() {
  using namespace rtsup;
  read_begin(console);
  read_real(x);
  read_end();
  x = store(ext(x) / 3.0L);
  write_begin(console);
  write_text(u8"x/3"_cp866);
  write_real(x);
  write_end();
  edit_write_begin(Unit(1), kRow);
  edit_write_real(x);
  edit_write_end();
  return 0;
}

constexpr rtsup::ProgramAbout kAbout{.name = "porter",
                                     .package = nullptr,
                                     .version = "1.0",
                                     .description = "Reads x and shows x/3.\n",
                                     .file_names = 1};

}  // namespace

int main(int argc, char** argv) {
  return rtsup::run_program(argc, argv, program, kAbout);
}
