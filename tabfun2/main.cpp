// tabfun2: tabulates u(x, y) on a grid, rows on the console.
//   x / y < 1:  u = 3 - exp(5x) + 2x
//   otherwise:  u = max(tan(log10(x y) e^3), 1)
#include "rtsup/rtsup.h"

using namespace rtsup;

// Reads two ranges from the console, then walks y inside x and writes each row back to the
// console. The branch is chosen from the ratio x / y, and within the second case from the tangent
// itself. All state is in static floats, a among them, which must be set before the loops begin.
static float xn, xk, hx, yn, yk, hy, x, y, u, a;
static float x_before, y_before;

static int program() {
  write_begin(console);
  write_text(u8"Ввести xn,xk,hx"_cp866);
  write_end();
  read_begin(console);
  read_real(xn);
  read_real(xk);
  read_real(hx);
  read_end();
  write_begin(console);
  write_text(u8"Ввести yn,yk,hy"_cp866);
  write_end();
  read_begin(console);
  read_real(yn);
  read_real(yk);
  read_real(hy);
  read_end();
  write_begin(console);
  write_text(u8"x    y     u"_cp866);
  write_end();

  x = xn;
  // e^3 does not depend on the grid, so it is computed once; the float value, not the extended
  // one, enters each tangent.
  a = store(exp(3.0L));
  do {
    y = yn;
    do {
      if (ext(x) / ext(y) < 1.0L) {
        // x=0, y=1 comes here with ratio 0 and gives 3 - 1 + 0 = 2.
        u = store((3.0L - exp(ext(x) * 5.0L)) + ext(x) * 2.0L);
      } else if (tan(log10(ext(x) * ext(y)) * ext(a)) > 1.0L) {
        u = store(tan(log10(ext(x) * ext(y)) * ext(a)));
      } else {
        // The floor of 1: x=1, y=1 has ratio 1, log10(1) is 0 and so is its tangent, which is not
        // above 1.
        u = store(1.0L);
      }
      write_begin(console);
      write_real(x);
      write_text(u8"   "_cp866);
      write_real(y);
      write_text(u8"   "_cp866);
      write_real(u);
      write_end();
      // The old value is kept so that walk_advances gets y from before and after the step; it is
      // asked only while y is within the limit.
      y_before = y;
      y = store(ext(y) + ext(hy));
    } while (ext(y) <= ext(yk) + ext(hy) / 1000.0L &&
             walk_advances(y_before, y, yk, {"hy", "y", "yk"}));
    x_before = x;
    x = store(ext(x) + ext(hx));
  } while (ext(x) <= ext(xk) + ext(hx) / 1000.0L &&
           walk_advances(x_before, x, xk, {"hx", "x", "xk"}));
  return 0;
}

static constexpr ProgramAbout kAbout{
    .name = "tabfun2",
    .package = NUMCON_PACKAGE,
    .version = NUMCON_VERSION,
    .description =
        "Tabulates u(x,y) on a grid: asks for the start, end and step of x (xn,xk,hx),\n"
        "then of y (yn,yk,hy), and writes one row x, y, u per grid point to standard\n"
        "output, after the prompts and the column header. It takes no file name and\n"
        "writes no file.\n",
    .file_names = 0};

int main(int argc, char** argv) {
  return run_program(argc, argv, program, kAbout);
}
