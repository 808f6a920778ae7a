// tabfun1: tabulates u(x, y) on a grid, rows to unit 1.
//   x + y <= 7:  u = exp(-y) + x
//   x + y < 11:  u = x sin(x)^5
//   otherwise:   u = exp(x) + cos(x)
#include "rtsup/rtsup.h"

using namespace rtsup;

// Walks a grid of x and y, y innermost, and writes one row per point to unit 1, with prompts and
// header on the console. main hands program and kAbout to run_program. The variables have static
// storage and are floats; arithmetic is done on ext values, and store brings each result back.
static float xn, xk, hx, yn, yk, hy, x, y, u;
static float x_before, y_before;

static int program() {
  write_begin(console);
  write_text(u8"ввести xn,xk,hx"_cp866);
  write_end();
  read_begin(console);
  read_real(xn);
  read_real(xk);
  read_real(hx);
  read_end();
  write_begin(console);
  write_text(u8"ввести yn,yk,hy"_cp866);
  write_end();
  read_begin(console);
  read_real(yn);
  read_real(yk);
  read_real(hy);
  read_end();
  write_begin(console);
  write_text(u8"x   y   u"_cp866);
  write_end();

  x = xn;
  do {
    y = yn;
    do {
      // The branches are tried in order, so the second sees only sums above 7 and below 11: x=3,
      // y=4 takes the first, x=5, y=6 the third.
      const extended s = ext(x) + ext(y);  // compared before any rounding
      if (s <= 7.0L) {
        u = store(exp(-ext(y)) + ext(x));
      } else if (s < 11.0L) {
        u = store(ext(x) * pow(sin(ext(x)), 5.0L));
      } else {
        const extended c = cos(ext(x));  // cos x is taken before exp x
        u = store(exp(ext(x)) + c);
      }
      write_begin(1);
      write_real(x);
      write_text(u8"   "_cp866);
      write_real(y);
      write_text(u8"    "_cp866);
      write_real(u);
      write_text(u8"   "_cp866);
      write_end();
      y_before = y;
      // The limit has a thousandth of a step to spare, because rounding builds up in y. From 0 to
      // 1 by 0.1, ten float additions reach about 1.0000001, and the row for 1 is still written.
      y = store(ext(y) + ext(hy));
    } while (ext(y) <= ext(yk) + ext(hy) / 1000.0L &&
             walk_advances(y_before, y, yk, {"hy", "y", "yk"}));
    x_before = x;
    // The test follows the row, so a start beyond the end still gives one x.
    x = store(ext(x) + ext(hx));
  } while (ext(x) <= ext(xk) + ext(hx) / 1000.0L &&
           walk_advances(x_before, x, xk, {"hx", "x", "xk"}));
  return 0;
}

static constexpr ProgramAbout kAbout{
    .name = "tabfun1",
    .package = NUMCON_PACKAGE,
    .version = NUMCON_VERSION,
    .description =
        "Tabulates u(x,y) on a grid: asks for the start, end and step of x (xn,xk,hx),\n"
        "then of y (yn,yk,hy), and writes one row x, y, u per grid point to unit 1:\n"
        "the file FILE, or the file named at the prompt when there is no FILE. The\n"
        "prompts and the column header go to standard output.\n",
    .file_names = 1};

int main(int argc, char** argv) {
  return run_program(argc, argv, program, kAbout);
}
