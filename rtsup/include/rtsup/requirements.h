// What the support layer's headers need of the compiler. Every public header
// includes this one first and compiles its body only under
// RTSUP_BUILD_SUPPORTED, so a build that falls short stops at one error here
// that says why, not at whatever construct of a later header it meets first.
//
// The floating-point options are refused because each changes the results the
// layer guarantees, silently: the programs' bytes depend on every extended
// operation rounding once, as written, with NaN, infinity and -0 as they are.
// Each option is recognised by the macro the compiler predefines for it
// (GCC sets one for each; clang 14 sets them for -ffast-math and
// -ffinite-math-only only, so there -fno-signed-zeros and -freciprocal-math
// cannot be seen here).
#pragma once

#if __cplusplus < 202002L
#error "rtsup needs C++20: build with -std=c++20 or later (its headers use char8_t and consteval)"
#elif defined(__FAST_MATH__)
#error \
    "rtsup refuses -ffast-math and -Ofast: they reorder extended expressions and assume no NaN or infinity, so results change and overflow goes unreported"
#elif defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error \
    "rtsup refuses -ffinite-math-only: assuming no NaN or infinity removes the checks that report overflow and invalid operations"
#elif defined(__NO_SIGNED_ZEROS__) || defined(__ASSOCIATIVE_MATH__)
#error \
    "rtsup refuses -fno-signed-zeros and -fassociative-math: dropping the sign of a zero and regrouping sums change results"
#elif defined(__RECIPROCAL_MATH__)
#error "rtsup refuses -freciprocal-math: x*(1/y) for x/y rounds twice and changes results"
#else
#define RTSUP_BUILD_SUPPORTED 1
#endif
