// The exact values of the elementary functions, for the accuracy tests and
// the sweep: MPFR at 256 bits, the trigonometric functions by their rule
// (the argument reduced to the nearest multiple of pi held to 64 bits,
// exactly). A test and tool dependency only; the programs never link it.
#pragma once

#include <mpfr.h>

#include <cstdint>

#include "extended_ops.h"

namespace rtsup::test {

enum class Function { exp, sin, cos, tan, log10, pow };

const char* name_of(Function f);

// The distance of `got` from the exact value of f at x (and, for pow, with
// the exponent e), in units of the last place of the exact value in the
// extended format (the unit of the smallest denormal below the normal
// range). Exact zeros are 0 apart from a zero and infinitely from anything
// else.
double units_apart(Function f, kernels::Bits x, kernels::Bits got, kernels::Bits e = {});

// The same against an exact value given (at least 128 bits).
double units_apart(const mpfr_t exact, kernels::Bits got);

// The precision of the references: every exact sum and product they need
// fits (n pi64/2 for n below 2^31 has 95 bits, x - n pi64/2 for x below
// 2^31 at most 64), and the values are far closer than a unit's 2^-60.
inline constexpr mpfr_prec_t kReferencePrecision = 128;

}  // namespace rtsup::test
