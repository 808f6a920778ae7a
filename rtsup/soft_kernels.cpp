// Binary128 kernels of the elementary functions for the software extended
// type: every extended value is exact in binary128, so each kernel converts
// its arguments exactly, calls the host's binary128 function (long double
// where it is binary128, the compiler's quad library elsewhere) and rounds
// the result once to 64 bits.
#include "soft_kernels.h"

#include <bit>
#include <cfloat>

#if LDBL_MANT_DIG == 113
#include <cmath>
#else
#include <quadmath.h>
#endif

namespace rtsup::detail::soft_kernels {
namespace {

#if LDBL_MANT_DIG == 113
using Quad = long double;
Quad q_exp(Quad x) {
  return expl(x);
}
Quad q_sin(Quad x) {
  return sinl(x);
}
Quad q_cos(Quad x) {
  return cosl(x);
}
Quad q_tan(Quad x) {
  return tanl(x);
}
Quad q_log10(Quad x) {
  return log10l(x);
}
Quad q_pow(Quad b, Quad e) {
  return powl(b, e);
}
Quad q_remquo(Quad x, Quad y, int* n) {
  return remquol(x, y, n);
}
Quad q_fmod(Quad x, Quad y) {
  return fmodl(x, y);
}
#else
using Quad = __float128;
Quad q_exp(Quad x) {
  return expq(x);
}
Quad q_sin(Quad x) {
  return sinq(x);
}
Quad q_cos(Quad x) {
  return cosq(x);
}
Quad q_tan(Quad x) {
  return tanq(x);
}
Quad q_log10(Quad x) {
  return log10q(x);
}
Quad q_pow(Quad b, Quad e) {
  return powq(b, e);
}
Quad q_remquo(Quad x, Quad y, int* n) {
  return remquoq(x, y, n);
}
Quad q_fmod(Quad x, Quad y) {
  return fmodq(x, y);
}
#endif
static_assert(sizeof(Quad) == sizeof(u128));

Quad quad(SoftExtended x) {
  return std::bit_cast<Quad>(soft_to_binary128(x));
}
SoftExtended rounded(Quad q) {
  return soft_from_binary128(std::bit_cast<u128>(q));
}

}  // namespace

SoftExtended exp(SoftExtended x) {
  return rounded(q_exp(quad(x)));
}
SoftExtended sin(SoftExtended x) {
  return rounded(q_sin(quad(x)));
}
SoftExtended cos(SoftExtended x) {
  return rounded(q_cos(quad(x)));
}
SoftExtended tan(SoftExtended x) {
  return rounded(q_tan(quad(x)));
}
SoftExtended log10(SoftExtended x) {
  return rounded(q_log10(quad(x)));
}
SoftExtended pow(SoftExtended base, SoftExtended exponent) {
  return rounded(q_pow(quad(base), quad(exponent)));
}
SoftExtended remquo(SoftExtended x, SoftExtended y, int* quotient) {
  return rounded(q_remquo(quad(x), quad(y), quotient));
}
SoftExtended fmod(SoftExtended x, SoftExtended y) {
  return rounded(q_fmod(quad(x), quad(y)));
}

}  // namespace rtsup::detail::soft_kernels
