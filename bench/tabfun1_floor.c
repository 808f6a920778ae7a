/* The floor of tabfun1's whole job: the same grid walk in x87 long double
 * arithmetic, with the C library's functions called bare, and the same number
 * of bytes written to the file in the same 1024-byte blocks, each row a fixed
 * text with no formatting. What tabfun1 spends beyond this is its own:
 * formatting, function frames and record handling.
 *   tabfun1_floor FILE < grid   (the grid as tabfun1 reads it: xn xk hx yn yk hy)
 */
#define _POSIX_C_SOURCE 200809L /* ISO C otherwise: no yn() beside the grid's yn */
#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 1024, kRowBytes = 58 };

/* The programs' x87 control word: extended precision, round to nearest,
 * invalid operation, division by zero and overflow unmasked. */
static const uint16_t kControlWord = 0x1332;

static float xn, xk, hx, yn, yk, hy, x, y, u;
static float checksum;

static char block[kBlock];
static size_t fill;
static int fd;

static int write_block(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = write(fd, p, n);
    if (r < 0) return -1;
    p += r;
    n -= (size_t)r;
  }
  return 0;
}

/* A row's bytes into the block, whole blocks to the file. */
static int put_row(const char* row) {
  size_t n = kRowBytes;
  while (n > 0) {
    size_t k = kBlock - fill;
    if (k > n) k = n;
    memcpy(block + fill, row, k);
    fill += k;
    row += k;
    n -= k;
    if (fill == kBlock) {
      if (write_block(block, kBlock) != 0) return -1;
      fill = 0;
    }
  }
  return 0;
}

/* Free-form input converts to double first, then to single. */
static int read_three(float* a, float* b, float* c) {
  double da, db, dc;
  if (scanf("%lf%*[ ,]%lf%*[ ,]%lf", &da, &db, &dc) != 3) return -1;
  *a = (float)da;
  *b = (float)db;
  *c = (float)dc;
  return 0;
}

int main(int argc, char** argv) {
  /* A blank, three fields of 15 columns between blanks, CR LF. */
  static const char row[] =
      " "
      "       1.000000"
      "   "
      "       2.000000"
      "    "
      "       3.500000"
      "   "
      "\r\n";
  _Static_assert(sizeof row == kRowBytes + 1, "a row of tabfun1 is 58 bytes");
  if (argc != 2 || read_three(&xn, &xk, &hx) != 0 || read_three(&yn, &yk, &hy) != 0) {
    fprintf(stderr, "usage: tabfun1_floor FILE < grid\n");
    return 2;
  }
  fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(kControlWord));

  x = xn;
  do {
    y = yn;
    do {
      const long double s = (long double)x + (long double)y;
      if (s <= 7.0L) {
        u = (float)(expl(-(long double)y) + (long double)x);
      } else if (s < 11.0L) {
        u = (float)((long double)x * powl(sinl((long double)x), 5.0L));
      } else {
        const long double c = cosl((long double)x);
        u = (float)(expl((long double)x) + c);
      }
      /* Keeps every value alive without formatting it. */
      checksum = (float)((long double)checksum + (long double)u * 1.0e-30L);
      if (put_row(row) != 0) {
        perror(argv[1]);
        return 1;
      }
      y = (float)((long double)y + (long double)hy);
    } while ((long double)y <= (long double)yk + (long double)hy / 1000.0L);
    x = (float)((long double)x + (long double)hx);
  } while ((long double)x <= (long double)xk + (long double)hx / 1000.0L);

  if (write_block(block, fill) != 0 || close(fd) != 0) {
    perror(argv[1]);
    return 1;
  }
  printf("%.9g\n", (double)checksum);
  return 0;
}
