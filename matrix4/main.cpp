// matrix4: reads a 4x4 matrix, echoes it, reports its smallest positive
// element with its row and column and a product over row 2, and writes the
// matrix again to unit 1.
#include "edit_lists.h"
#include "rtsup/rtsup.h"

using namespace rtsup;

static float X[4][4];  // X(I,J) is X[J-1][I-1]: stored column by column
static int I, J;
static float XMIN, P;
static int IMIN, JMIN;

static float& x(int i, int j) {
  return X[j - 1][i - 1];
}

static int program() {
  constexpr float k4_2 = 4.2f;  // stored as the single nearest 4.2
  // The search starts at 1410065408, which is 10^10 reduced modulo 2^32: the
  // intended 1.E10 after a pass through a 32-bit integer. The program has
  // always started from this value, so an element above it is never taken.
  XMIN = 1410065408.0f;
  P = 1.0f;
  write_begin(console);
  write_text(u8"Ввести массив X(4,4)"_cp866);
  write_end();
  read_begin(console);
  for (I = 1; I <= 4; ++I)
    for (J = 1; J <= 4; ++J) read_real(x(I, J));
  read_end();

  edit_write_begin(console, matrix4::kEcho);
  for (I = 1; I <= 4; ++I)
    for (J = 1; J <= 4; ++J) edit_write_real(x(I, J));
  edit_write_end();

  for (I = 1; I <= 4; ++I) {
    for (J = 1; J <= 4; ++J) {
      // Less or equal: among equal smallest values the last one scanned wins.
      if (ext(x(I, J)) <= ext(XMIN) && ext(x(I, J)) > 0.0L) {
        XMIN = x(I, J);
        IMIN = I;
        JMIN = J;
      }
      if (I == 2 && ext(x(I, J)) != 0.0L) P = store((1.0L / ext(x(I, J)) + ext(k4_2)) * ext(P));
    }
  }

  edit_write_begin(console, matrix4::kMinimum);
  edit_write_real(XMIN);
  edit_write_integer(IMIN);
  edit_write_integer(JMIN);
  edit_write_end();
  edit_write_begin(console, matrix4::kProduct);
  edit_write_real(P);
  edit_write_end();

  edit_write_begin(1, matrix4::kFinal);
  for (I = 1; I <= 4; ++I)
    for (J = 1; J <= 4; ++J) edit_write_real(x(I, J));
  edit_write_end();
  return 0;
}

static constexpr ProgramAbout kAbout{
    .name = "matrix4",
    .package = NUMCON_PACKAGE,
    .version = NUMCON_VERSION,
    .description =
        "Asks for a 4x4 matrix X row by row, shows it on standard output with its\n"
        "smallest positive element, that element's row and column and a product over\n"
        "row 2, and writes the matrix again to unit 1: the file FILE, or the file\n"
        "named at the prompt when there is no FILE.\n",
    .file_names = 1};

int main(int argc, char** argv) {
  return run_program(argc, argv, program, kAbout);
}
