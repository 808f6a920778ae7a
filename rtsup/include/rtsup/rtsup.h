// The statement interface of the run-time support layer: what a program sees.
//
// A program is one main routine that talks to the layer only through input and
// output statements (begin, one call per item, end) and the extended
// arithmetic below. No call returns an error: every failure writes a
// diagnostic to standard error and ends the process with a fixed status.
#pragma once

#include "rtsup/requirements.h"
#ifdef RTSUP_BUILD_SUPPORTED

#include <cfloat>
#include <cstdint>

#include "rtsup/config.h"
#include "rtsup/cp866.h"
#include "rtsup/edit_list.h"
#if RTSUP_SOFT_EXTENDED
#include "rtsup/soft_extended.h"
#else
static_assert(LDBL_MANT_DIG == 64, "the hardware arithmetic needs the x87's 80-bit long double");
#endif

namespace rtsup {

// A unit designator: the console unit `*`, or a unit number. A number stands
// for its unit as it is, so a statement on unit 1 reads write_begin(1), and
// the layer adds no generic name such as `unit` to the program's own.
struct Unit {
  constexpr Unit(std::int32_t unit_number) : number(unit_number), is_console(false) {}
  std::int32_t number;
  bool is_console;
  static constexpr Unit console_unit() {
    Unit u(0);
    u.is_console = true;
    return u;
  }
};
inline constexpr Unit console = Unit::console_unit();

// What a program says of itself in its usage text and version line; the
// layer adds what the programs share.
struct ProgramAbout {
  const char* name;
  const char* package;  // what the program is part of, for the version line; nullptr for none
  const char* version;
  // What the program asks for, what it takes on the command line and where
  // its output goes: lines, each ending in "\n".
  const char* description;
  // How many file names the command line may give: the files of the units
  // the program connects, in the order of their first use.
  int file_names;
};

// Program entry. The options come first, in the conventions of GNU
// programs: -h or --help writes the usage text, -V or --version the version
// line, to standard output, and the program ends with status 0; "--" ends
// the options; any other argument that begins with '-' (but "-" alone), and
// a file name more than `about.file_names`, is a message on standard error
// and status 2. Either way nothing else is touched. Otherwise: start-up with
// the file names, the main routine, then termination with its result.
int run_program(int argc, char** argv, int (*main_routine)(), const ProgramAbout& about);

// Free-form output: items laid out by their type alone.
void write_begin(Unit u);
void write_text(Text t);
void write_real(float v);
void write_integer(std::int32_t v);
void write_end();

// Free-form input into single-precision variables.
void read_begin(Unit u);
void read_real(float& v);
void read_end();

// Format-driven output through a constant edit list.
void edit_write_begin(Unit u, const EditList& list);
void edit_write_real(float v);
void edit_write_integer(std::int32_t v);
void edit_write_end();

// Arithmetic. Every intermediate value of the programs is extended; a value
// becomes single precision only when stored, through `store`. The x87's own
// long double, or the same format in software (bit for bit, stops included);
// literals such as 7.0L and the operators mean the same with either.
#if RTSUP_SOFT_EXTENDED
using extended = SoftExtended;
#else
using extended = long double;
#endif

// Widens a stored single exactly, to start an extended expression.
constexpr extended ext(float v) {
#if RTSUP_SOFT_EXTENDED
  return SoftExtended::from_float(v);
#else
  return static_cast<extended>(v);
#endif
}

// Rounds to single precision, to nearest with ties to even. A magnitude beyond
// the single range ends the program with the overflow diagnostic before
// `store` returns, so no later statement sees a stale value.
float store(extended v);

// Elementary functions, extended in and out, with their domain and range
// errors reported under the names exp, sin, cos, tan, log10 and "** ".
extended exp(extended x);
extended sin(extended x);
extended cos(extended x);
extended tan(extended x);
extended log10(extended x);
extended pow(extended base, extended exponent);

// What a grid walk's guard calls the walk's step, its coordinate and the
// coordinate's end in its diagnostic, for instance "hx", "x" and "xk".
struct WalkNames {
  const char* step;
  const char* coordinate;
  const char* end;
};

// The guard of a grid walk whose bottom test has just passed: `after` is the
// coordinate advanced from `before` by its step, `end` the value it walks
// to. Returns true when the coordinate grew. One that did not would pass the
// test for ever: standing at or beyond `end` it has given its last point,
// and the walk ends as if the test had failed (false); below `end` the walk
// cannot end, so the program stops with a diagnostic on standard error and
// status 1, keeping every record written so far.
bool walk_advances(float before, float after, float end, const WalkNames& names);

}  // namespace rtsup

#endif  // RTSUP_BUILD_SUPPORTED
