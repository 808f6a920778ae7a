// The grid walk of tabfun1 with the same input, arithmetic and stores, but no
// row output: the baseline that the whole program is measured against.
#include "rtsup/rtsup.h"

using namespace rtsup;

static float xn, xk, hx, yn, yk, hy, x, y, u;
static float checksum;
static std::int32_t rows;

static int program() {
  read_begin(console);
  read_real(xn);
  read_real(xk);
  read_real(hx);
  read_end();
  read_begin(console);
  read_real(yn);
  read_real(yk);
  read_real(hy);
  read_end();
  x = xn;
  do {
    y = yn;
    do {
      const extended s = ext(x) + ext(y);
      if (s <= 7.0L) {
        u = store(exp(-ext(y)) + ext(x));
      } else if (s < 11.0L) {
        u = store(ext(x) * pow(sin(ext(x)), 5.0L));
      } else {
        const extended c = cos(ext(x));
        u = store(exp(ext(x)) + c);
      }
      // Keeps every value alive without formatting it.
      checksum = store(ext(checksum) + ext(u) * 1.0e-30L);
      ++rows;
      y = store(ext(y) + ext(hy));
    } while (ext(y) <= ext(yk) + ext(hy) / 1000.0L);
    x = store(ext(x) + ext(hx));
  } while (ext(x) <= ext(xk) + ext(hx) / 1000.0L);
  write_begin(console);
  write_integer(rows);
  write_real(checksum);
  write_end();
  return 0;
}

static constexpr ProgramAbout kAbout{
    .name = "tabfun1_walk",
    .package = NUMCON_PACKAGE,
    .version = NUMCON_VERSION,
    .description =
        "The grid walk of tabfun1 without its rows: reads xn,xk,hx and yn,yk,hy and\n"
        "writes the number of grid points and a checksum of u on the screen.\n",
    .file_names = 0};

int main(int argc, char** argv) {
  return run_program(argc, argv, program, kAbout);
}
