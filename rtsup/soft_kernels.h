// The numerical kernels of the elementary functions for the software
// extended type: each takes and gives extended values and raises no flag.
// The rules around them (classes, bounds, errors, the frame) are
// elementary.cpp's, the same for both arithmetics.
#pragma once

#include "rtsup/soft_extended.h"

namespace rtsup::detail::soft_kernels {

// Each result is the function of the exact argument, computed in binary128
// (113 bits) and rounded once to 64 bits, to nearest even. A result beyond
// the extended range is an infinity; below it, a denormal or zero.
SoftExtended exp(SoftExtended x);
SoftExtended sin(SoftExtended x);
SoftExtended cos(SoftExtended x);
SoftExtended tan(SoftExtended x);
SoftExtended log10(SoftExtended x);
SoftExtended pow(SoftExtended base, SoftExtended exponent);

// Exact: x - n y for the integer n nearest x / y (ties to even), with the low
// bits of n and its sign in `quotient`; and x - n y for n truncated.
SoftExtended remquo(SoftExtended x, SoftExtended y, int* quotient);
SoftExtended fmod(SoftExtended x, SoftExtended y);

}  // namespace rtsup::detail::soft_kernels
