// The arithmetic model: stores to single, the exceptions that end the program,
// the elementary functions' values, errors and frame, and the trap's kinds.
#include "arith.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "fake_platform.h"
#include "fp_environment.h"
#include "process.h"
#include "rtsup/rtsup.h"

namespace rtsup {
namespace {

using test::FakePlatform;
using test::host;
using x87::kControlWord;

// The program variables of the cases: static, so nothing is folded away.
volatile float zero = 0.0f;
volatile float one = 1.0f;
// FLT_MAX puts a product right at the rounding edge of a store. Times 1 + 2^-25 it grows by just
// under 2^103, half the single step of 2^104 there, so the store rounds back to 0x7f7fffff. A
// slightly larger factor passes the half step and overflows.
volatile float big = FLT_MAX;
// Takes results that no check reads; the volatile write keeps the call that produced them from
// being dropped.
volatile long double sink;

constexpr extended kInf = std::numeric_limits<long double>::infinity();
// A quiet NaN raises no invalid exception merely by being used, so the cases expect the functions
// to detect it themselves: a DOMAIN error with status 1, not the trap's invalid with 129.
constexpr extended kNaN = std::numeric_limits<long double>::quiet_NaN();
// Pi held to 64 bits; half of it is an exact pole of the reduced tangent.
constexpr extended kPi64 = 0xc.90fdaa22168c235p-2L;

// Comparing bit patterns tells -0 from +0, which == on floats would not: sin(-0) must give
// 0x80000000, while -0 to the fifth power must give 0x00000000.
std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

// Builds the whole text expected on descriptor 2, including the leading line break and the CR LF
// pairs, since the callers compare for equality and not for a substring.
std::string math_error(const char* code, const char* line) {
  return std::string("\r\nrun-time error ") + code + ": MATH\r\n- " + line + "\r\n";
}

// ---------------------------------------------------------------------------
// Cases that return: the exact bits stored into a single, and a clean run.

struct StoredCase {
  // A plain function pointer, so each lambda must capture nothing. The computation is only stored
  // here and runs later inside fp.run, under the platform's control.
  float (*compute)();
  std::uint32_t expected;
  const char* why;
};

// Each expected value is the single after the store has rounded the extended result, so a case
// covers both steps. For exp(-100) the extended value is about 26.55 * 2^-149, and the store
// rounds it to the denormal 27 * 2^-149, which is 0x1b.
TEST(Stored, ValuesAndSilentEdges) {
  const StoredCase cases[] = {
      {[] { return store(exp(0.0L)); }, 0x3f800000, "exp(0) is exactly 1"},
      {[] { return store(cos(0.0L)); }, 0x3f800000, "cos(0) is exactly 1"},
      {[] { return store(sin(-0.0L)); }, 0x80000000, "sin(-0) keeps the sign"},
      {[] { return store(tan(-0.0L)); }, 0x80000000, "tan(-0) keeps the sign"},
      {[] { return store(sin(0.0L)); }, 0x00000000, "sin(+0) is +0"},
      {[] { return store(exp(88.0L)); }, 0x7ef882b7, "exp(88) = 1.65163627E+38"},
      {[] { return store(exp(-100.0L)); }, 0x0000001b, "exp(-100): the denormal 27 * 2^-149"},
      {[] { return store(exp(-200.0L)); }, 0x00000000, "exp(-200): below every denormal"},
      {[] { return store(exp(-11400.0L)); }, 0x00000000, "below the extended range: 0"},
      {[] { return store(exp(-30000.0L)); }, 0x00000000, "x log2(e) beyond -32767.5: 0"},
      {[] { return store(exp(-kInf)); }, 0x00000000, "exp(-inf) is 0"},
      {[] { return store(sin(1.0e8L)); }, 0x3f6e7fe5, "sin(1e8): below 2^27"},
      {[] { return store(sin(1.0e9L)); }, 0x3f0bbc65, "sin(1e9): partial loss, silent"},
      {[] { return store(sin(0x1p31L)); }, 0xbf78a7c9, "2^31 itself still has a value"},
      {[] { return store(cos(1.0e8L)); }, 0xbeba0d9c, "cos(1e8)"},
      {[] { return store(tan(1.0e8L)); }, 0xc02414f4, "tan(1e8)"},
      {[] { return store(log10(1000.0L)); }, 0x40400000, "log10(1000) is 3"},
      {[] { return store(pow(-0.5L, 5.0L)); }, 0xbd000000, "odd power of a negative base"},
      {[] { return store(pow(-0.5L, 4.0L)); }, 0x3d800000, "even power of a negative base"},
      {[] { return store(pow(-2.0L, -3.0L)); }, 0xbe000000, "negative odd exponent"},
      {[] { return store(pow(0.0L, 5.0L)); }, 0x00000000, "zero base, positive exponent"},
      {[] { return store(pow(-0.0L, 5.0L)); }, 0x00000000, "-0 to an odd power is +0"},
      {[] { return store(pow(0.0L, 0.0L)); }, 0x3f800000, "0^0 is 1"},
      {[] { return store(pow(-0.5L, -0.0L)); }, 0x3f800000, "any base to -0 is 1"},
      {[] { return store(pow(2.0L, 0.5L)); }, 0x3fb504f3, "square root of 2"},
      {[] { return store(pow(2.0L, -20000.0L)); }, 0x00000000, "underflow of the power: 0"},
      {[] { return store(ext(big) * (1 + 0x1p-25L)); }, 0x7f7fffff, "rounds down to FLT_MAX"},
      {[] { return store(ext(1.0e-30f) * ext(1.0e-20f)); }, 0x00000000, "1e-50 stores as 0"},
      {[] { return store(ext(1.0e-8f) + ext(7.0f)); }, 0x40e00000, "the sum rounds to 7"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.why);
    // A new platform for each case keeps the diagnostic text of one case from showing up in the
    // check of the next.
    FakePlatform fp;
    // The start value has the bits 0xbf800000, which no case expects, so a body that ends before
    // the assignment cannot pass by accident.
    float got = -1.0f;
    EXPECT_EQ(fp.run([&] { got = c.compute(); }), 0);
    EXPECT_EQ(bits(got), c.expected);
    EXPECT_EQ(fp.output(2), "");
  }
}

TEST(Extended, ResultsThatStayExtended) {
  FakePlatform fp;
  // The zeros fail the magnitude checks below, so a run that stops early is not mistaken for good
  // results.
  extended below_limit = 0, near_pole = 0, off_pole = 0, log1000 = 0;
  bool above_seven = false;
  const int status = fp.run([&] {
    // The extended range ends at 16384 * ln 2 = 11356.523406. This argument lies just below it,
    // and the next single, 2^-10 higher at 11356.5234375, lies just above and is expected to end
    // the program in the Stops table.
    below_limit = exp(11356.5224609375L);
    // Extended values between 1 and 2 are 2^-63 apart, so this is the closest argument below the
    // pole. The tangent there is roughly the reciprocal of the distance, near 2^63, which is why
    // the checks accept 2^60 to 2^64.
    near_pole = tan(kPi64 / 2 - 0x1p-63L);  // the next extended value below
    // kPi64 is an odd multiple of 2^-62, but extended values near 9.42 are 2^-60 apart. The
    // product is therefore rounded by 2^-62, and its half misses the pole by 2^-63: the result is
    // huge but finite, with no divide by zero.
    off_pole = tan(3 * kPi64 / 2);          // rounded: not an exact multiple
    log1000 = log10(1000.0L);
    const float x = 1.0e-8f, y = 7.0f;
    // Near 7 an extended has steps of 2^-61, so the added 1e-8 survives. The same sum stored to a
    // single is exactly 7, as the Stored table expects, so rounding to single before the
    // comparison would make this false.
    above_seven = ext(x) + ext(y) > 7.0L;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fp.output(2), "");
  EXPECT_TRUE(std::isfinite(host(below_limit)));
  EXPECT_GT(host(below_limit), 0x1p16383L);
  EXPECT_GT(host(near_pole), 0x1p60L);
  EXPECT_LT(host(near_pole), 0x1p64L);
  EXPECT_TRUE(std::isfinite(host(off_pole)));
  EXPECT_GT(std::fabs(host(off_pole)), 0x1p60L);
  // Values from 2 up to 4 are 2^-62 apart in extended, so one step of error is allowed here, while
  // the Stored table requires exactly 3 after the store.
  EXPECT_LE(std::fabs(host(log1000) - 3), 0x1p-62L) << "within the last bit of 3";
  EXPECT_TRUE(above_seven) << "the comparison uses the extended sum";
}

// ---------------------------------------------------------------------------
// Accuracy: well within double precision before the store. References are
// the values rounded to 64 bits, computed with 600-bit arithmetic.

enum class Fn { sin, cos, tan, exp, log10 };

// The expected value belongs to one way of reducing the argument, so a row for sine or cosine with
// a large x holds only for the mode its table is run in.
struct AccuracyCase {
  Fn fn;
  extended x;
  extended expected;
};

extended call(Fn fn, extended x) {
  switch (fn) {
    case Fn::sin:
      return sin(x);
    case Fn::cos:
      return cos(x);
    case Fn::tan:
      return tan(x);
    case Fn::exp:
      return exp(x);
    case Fn::log10:
      return log10(x);
  }
  // Reached only for a value outside the enumerators, as each of them returns above. A new
  // function in Fn needs its own case, or its checks would compare against 0.
  return 0;
}

// 2^-58 relative: 64 units of the last extended place, 2^-5 of double's.
constexpr extended kTolerance = 0x1p-58L;

// Runs one function in a platform of its own and checks the relative error of the unrounded
// extended result. No store to single takes place, as it would hide errors far larger than the
// tolerance.
void expect_close(Fn fn, extended x, extended expected, bool no87) {
  FakePlatform fp;
  // The variable has to be in the environment before run starts, because the body already checks
  // the mode that follows from it.
  if (no87) fp.environment["NO87"] = "";
  extended got = 0;
  EXPECT_EQ(fp.run([&] {
    // Proves that the requested mode is really active. Without this check a switch that had no
    // effect would go unnoticed for small arguments, where both reductions agree within the
    // tolerance.
    EXPECT_EQ(detail::process.no87, no87);
    got = call(fn, x);
  }),
            0);
  // The bound is multiplied out instead of dividing by the expected value, and it scales with the
  // result, so one tolerance serves exp(-50) and exp(11356) alike. For sin(0.5) it allows about 61
  // units of the last place. A NaN result fails, since any comparison with it is false.
  EXPECT_LE(std::fabs(host(got) - host(expected)), host(kTolerance) * std::fabs(host(expected)))
      << std::hexfloat << "got " << host(got) << " expected " << host(expected);
}

// The arguments for sine, cosine and tangent lie on both sides of 2^27 and include negative ones,
// with 1e8 below that bound and 1e9 above it. The rows from 1e4 on are the ones that notice a
// reduction with too short a pi.
TEST(Accuracy, AgainstTheTrueFunction) {
  const AccuracyCase cases[] = {
      {Fn::sin, 0.5L, 0xf57743a2582f7f44p-65L},
      {Fn::cos, 0.5L, 0xe0a94032dbea7ceep-64L},
      {Fn::tan, 0.5L, 0x8bda7adf9a3a5219p-64L},
      {Fn::sin, 1.0L, 0xd76aa47848677021p-64L},
      {Fn::cos, 1.0L, 0x8a51407da8345c92p-64L},
      {Fn::tan, 1.0L, 0xc75922e5f71d2dc5p-63L},
      {Fn::sin, -2.0L, -0xe8c7b7568da22efdp-64L},
      {Fn::cos, -2.0L, -0xd51132ba9b902522p-65L},
      {Fn::tan, -2.0L, 0x8bd7b1704a87c1dbp-62L},
      {Fn::sin, 3.0L, 0x9081c36db6aada79p-66L},
      {Fn::cos, 3.0L, -0xfd7025f42f2e9308p-64L},
      {Fn::tan, 3.0L, -0x91f7b892a5c37866p-66L},
      {Fn::sin, 10.0L, -0x8b44f7af9a7a92cep-64L},
      {Fn::cos, 10.0L, -0xd6cd64486358f905p-64L},
      {Fn::tan, 10.0L, 0xa5faf9a5f1bc12f0p-64L},
      {Fn::sin, 100.0L, -0x81a12dbc626dc038p-64L},
      {Fn::cos, 100.0L, 0xdcc0edfb32fefb20p-64L},
      {Fn::tan, 100.0L, -0x9653a6b15ae9bd7dp-64L},
      {Fn::sin, 1.0e4L, -0x9c797d3aec94464fp-65L},
      {Fn::cos, 1.0e4L, -0xf3c0744762204adcp-64L},
      {Fn::tan, 1.0e4L, 0xa456541c56ae299ep-65L},
      {Fn::sin, 1.0e8L, 0xee7fe5311d105788p-64L},
      {Fn::cos, 1.0e8L, -0xba0d9c4546014bdep-65L},
      {Fn::tan, 1.0e8L, -0xa414f41fa4ac45c1p-62L},
      {Fn::sin, 0x1p27L, -0xc36e64dd5d852077p-64L},
      {Fn::cos, 0x1p27L, 0xa55b288d3e9cd69ep-64L},
      {Fn::tan, 0x1p27L, -0x9747e0d7c0ec5d54p-63L},
      {Fn::sin, 1.0e9L, 0x8bbc65741e34d872p-64L},
      {Fn::cos, 1.0e9L, 0xd67fc639b2119c0fp-64L},
      {Fn::tan, 1.0e9L, 0xa6c5924f1edd357ap-64L},
      {Fn::sin, -1.5e9L, 0xc30593e93d183272p-64L},
      {Fn::cos, -1.5e9L, -0xa5d6ba84ceadf95dp-64L},
      {Fn::tan, -1.5e9L, -0x968641404b77f864p-63L},
      {Fn::exp, -50.0L, 0xe92beaa3f041f6b9p-136L},
      {Fn::exp, -1.0L, 0xbc5ab1b16779be35p-65L},
      {Fn::exp, 0.5L, 0xd3094c70f034de4cp-63L},
      {Fn::exp, 1.0L, 0xadf85458a2bb4a9bp-62L},
      {Fn::exp, 10.0L, 0xac14ee7ca82afcf8p-49L},
      {Fn::exp, 88.0L, 0xf882b6e3df9169efp63L},
      {Fn::exp, 1000.0L, 0xcf391bcd76b9d6c0p1379L},
      {Fn::exp, 11356.0L, 0x97ae01b5ed4a38fcp16320L},
      {Fn::log10, 2.0L, 0x9a209a84fbcff799p-65L},
      {Fn::log10, 0.5L, -0x9a209a84fbcff799p-65L},
      {Fn::log10, 7.0L, 0xd858585bc661f94bp-64L},
      {Fn::log10, 1.0e-30L, -0xefffffffffffffebp-59L},
      {Fn::log10, 3.0e38L, 0x99e8927964fd5fd6p-58L},
  };
  for (const AccuracyCase& c : cases) {
    // The trace prints the function as its position in Fn, counted from 0: 0 is sin, 3 is exp and
    // 4 is log10. Reordering the enumerators changes what these numbers mean.
    SCOPED_TRACE(testing::Message() << "fn " << static_cast<int>(c.fn) << " x " << host(c.x));
    expect_close(c.fn, c.x, c.expected, false);
  }
}

// With NO87 sine and cosine reduce against pi held to 64 bits; the references
// are the values for that reduction, which differ from the true ones by up to
// |x| * 2^-64 (far beyond the tolerance from 1e4 on).
TEST(Accuracy, EmulatedReducesWithPiTo64Bits) {
  // Sine of 1e4 ends in 943066 here and in 94464f in the table above, 5609 units apart where fewer
  // than 64 are allowed, so such a row fails in the wrong mode. At 100 the two sines differ by
  // only 26 units and pass in either mode. Tangent has no rows here.
  const AccuracyCase cases[] = {
      {Fn::sin, 0.5L, 0xf57743a2582f7f44p-65L},     {Fn::cos, 0.5L, 0xe0a94032dbea7ceep-64L},
      {Fn::sin, 1.0L, 0xd76aa47848677021p-64L},     {Fn::cos, 1.0L, 0x8a51407da8345c92p-64L},
      {Fn::sin, -2.0L, -0xe8c7b7568da22efep-64L},   {Fn::cos, -2.0L, -0xd51132ba9b902521p-65L},
      {Fn::sin, 3.0L, 0x9081c36db6aada7dp-66L},     {Fn::cos, 3.0L, -0xfd7025f42f2e9308p-64L},
      {Fn::sin, 10.0L, -0x8b44f7af9a7a92ccp-64L},   {Fn::cos, 10.0L, -0xd6cd64486358f906p-64L},
      {Fn::sin, 100.0L, -0x81a12dbc626dc052p-64L},  {Fn::cos, 100.0L, 0xdcc0edfb32fefb11p-64L},
      {Fn::sin, 1.0e4L, -0x9c797d3aec943066p-65L},  {Fn::cos, 1.0e4L, -0xf3c0744762204e60p-64L},
      {Fn::sin, 1.0e8L, 0xee7fe5311db3abb6p-64L},   {Fn::cos, 1.0e8L, -0xba0d9c4542bbd182p-65L},
      {Fn::sin, 0x1p27L, -0xc36e64dd5f0ac96dp-64L}, {Fn::cos, 0x1p27L, 0xa55b288d3cd04e7cp-64L},
      {Fn::sin, 1.0e9L, 0x8bbc65740f7ed654p-64L},   {Fn::cos, 1.0e9L, 0xd67fc639bba6fbe6p-64L},
      {Fn::sin, -1.5e9L, 0xc30593e92c08b1eap-64L},  {Fn::cos, -1.5e9L, -0xa5d6ba84e2be08eap-64L},
  };
  for (const AccuracyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "fn " << static_cast<int>(c.fn) << " x " << host(c.x));
    expect_close(c.fn, c.x, c.expected, true);
  }
}

TEST(Accuracy, PowAgainstTheTrueFunction) {
  // A large exponent is the hard case, because it multiplies the error of the logarithm. For 0.9
  // ** 1000 the power of two is about -152.003, and an absolute error in that number becomes a
  // relative error of the result. The rows with base -0.9 share the magnitude but take their sign
  // from the parity: plus for 1000, minus for 999.
  const struct {
    extended b, e, expected;
  } cases[] = {
      {1.5L, 2.5L, 0xb05cfeb4522aa265p-62L},      {10.0L, -3.0L, 0x83126e978d4fdf3bp-73L},
      {0.9L, 1000.0L, 0xff73a09ed613198ap-216L},  {-0.9L, 1000.0L, 0xff73a09ed613198ap-216L},
      {-0.9L, 999.0L, -0x8deae774afd1b8dbp-215L}, {2.0L, 0.5L, 0xb504f333f9de6484p-63L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << host(c.b) << " ** " << host(c.e));
    FakePlatform fp;
    extended got = 0;
    EXPECT_EQ(fp.run([&] { got = pow(c.b, c.e); }), 0);
    EXPECT_LE(std::fabs(host(got) - host(c.expected)),
              host(kTolerance) * std::fabs(host(c.expected)));
  }
}

// ---------------------------------------------------------------------------
// Cases that stop the program: the exact diagnostic and the exit status.

struct StopCase {
  // The result is discarded, so only the stop itself counts. Bodies that call a function without
  // store must end inside that function; those with store may end at the store.
  void (*body)();
  std::string expected;
  // Two ranges are expected: errors reported by the functions end with 1, and floating-point
  // exceptions end with 128 plus the kind that the ExceptionKind test lists, such as 128 + 3 = 131
  // for a divide by zero.
  int status;
  const char* why;
};

// The last digit of the message number is the kind as well: M6103 for kind 3 here, M6101 for
// invalid and M6104 for overflow below.
const std::string kDivideByZero =
    "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by 0\r\n";
const std::string kInvalid =
    "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n";
const std::string kOverflow =
    "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";

// The limits are approached from outside, next to the arguments that still return in the Stored
// and Extended tables: 2^31 has a sine, but 2^31 + 256 is a total loss. exp(89), about 4.5e38,
// fits an extended but not a single, so it stops at the store with 132 and not in exp with 1.
TEST(Stops, DiagnosticAndStatus) {
  const StopCase cases[] = {
      {[] { store(ext(one) / ext(zero)); }, kDivideByZero, 131, "1/0"},
      {[] { store(ext(zero) / ext(zero)); }, kInvalid, 129, "0/0"},
      {[] { store(ext(big) * 1.0000001L); }, kOverflow, 132, "FLT_MAX * 1.0000001 stored"},
      {[] { store(exp(89.0L)); }, kOverflow, 132, "exp(89) returns, its store overflows"},
      {[] { store(-exp(89.0L)); }, kOverflow, 132, "negative overflow on store"},
      {[] { exp(1.2e4L); }, math_error("M6203", "exp: OVERFLOW error"), 1, "exp(1.2E4)"},
      {[] { exp(11356.5234375L); }, math_error("M6203", "exp: OVERFLOW error"), 1,
       "first single argument beyond the extended range"},
      {[] { exp(40000.0L); }, math_error("M6203", "exp: OVERFLOW error"), 1,
       "x log2(e) beyond 32767.5"},
      {[] { exp(kInf); }, math_error("M6203", "exp: OVERFLOW error"), 1, "exp(+inf)"},
      {[] { exp(kNaN); }, math_error("M6201", "exp: DOMAIN error"), 1, "NaN"},
      {[] { sin(3.0e9L); }, math_error("M6205", "sin: TLOSS error"), 1, "sin(3.0E9)"},
      {[] { cos(-3.0e9L); }, math_error("M6205", "cos: TLOSS error"), 1, "cos(-3.0E9)"},
      {[] { tan(3.0e9L); }, math_error("M6205", "tan: TLOSS error"), 1, "tan(3.0E9)"},
      {[] { sin(0x1p31L + 256); }, math_error("M6205", "sin: TLOSS error"), 1,
       "next single after 2^31"},
      {[] { sin(kInf); }, math_error("M6205", "sin: TLOSS error"), 1, "sin(+inf)"},
      {[] { cos(-kInf); }, math_error("M6205", "cos: TLOSS error"), 1, "cos(-inf)"},
      {[] { sin(kNaN); }, math_error("M6201", "sin: DOMAIN error"), 1, "sin(NaN)"},
      {[] { cos(kNaN); }, math_error("M6201", "cos: DOMAIN error"), 1, "cos(NaN)"},
      {[] { tan(kNaN); }, math_error("M6201", "tan: DOMAIN error"), 1, "tan(NaN)"},
      {[] { tan(kPi64 / 2); }, kDivideByZero, 131, "tan exactly on the pole pi64/2"},
      {[] { tan(-kPi64 / 2); }, kDivideByZero, 131, "tan exactly on the pole -pi64/2"},
      {[] { log10(0.0L); }, math_error("M6202", "log10: SING error"), 1, "log10(0)"},
      {[] { log10(-0.0L); }, math_error("M6202", "log10: SING error"), 1, "log10(-0)"},
      {[] { log10(0x1p-16400L); }, math_error("M6202", "log10: SING error"), 1,
       "an extended denormal counts as zero"},
      {[] { log10(-1.0L); }, math_error("M6201", "log10: DOMAIN error"), 1, "log10(-1)"},
      {[] { log10(-kInf); }, math_error("M6201", "log10: DOMAIN error"), 1, "log10(-inf)"},
      {[] { log10(kInf); }, math_error("M6203", "log10: OVERFLOW error"), 1, "log10(+inf)"},
      {[] { log10(kNaN); }, math_error("M6201", "log10: DOMAIN error"), 1, "log10(NaN)"},
      {[] { pow(-0.5L, 4.5L); }, math_error("M6201", "** : DOMAIN error"), 1,
       "negative base, fractional exponent"},
      {[] { pow(-2.0L, 0x1p64L); }, math_error("M6201", "** : DOMAIN error"), 1,
       "integral exponent not below 2^64"},
      {[] { pow(-2.0L, -0.5L); }, math_error("M6201", "** : DOMAIN error"), 1,
       "exponent of magnitude below 1"},
      {[] { pow(0.0L, -1.0L); }, math_error("M6202", "** : SING error"), 1,
       "zero base, negative exponent"},
      {[] { pow(-0.0L, -1.0L); }, math_error("M6202", "** : SING error"), 1,
       "negative zero base, negative exponent"},
      {[] { pow(2.0L, 20000.0L); }, math_error("M6203", "** : OVERFLOW error"), 1,
       "beyond the extended range"},
      {[] { pow(-2.0L, 16385.0L); }, math_error("M6203", "** : OVERFLOW error"), 1,
       "negative base beyond the extended range"},
      {[] { pow(kNaN, 2.0L); }, math_error("M6201", "** : DOMAIN error"), 1, "NaN base"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform fp;
    // Declared outside the body so that it can be read once run has returned. It catches a call
    // that reports its error and then still returns, which the status and the text alone might not
    // show.
    bool after = false;
    EXPECT_EQ(fp.run([&] {
      c.body();
      after = true;
    }),
              c.status);
    EXPECT_FALSE(after) << "the program must not go on";
    EXPECT_EQ(fp.output(2), c.expected);
  }
}

// Expects the same status and text for sin(3.0e9) as in the default mode: NO87 changes the
// reduction of the argument, but not the outcome for one beyond 2^31.
TEST(Stops, ExceptionsAlsoTrapInTheEmulatedMode) {
  FakePlatform fp;
  fp.environment["NO87"] = "";
  EXPECT_EQ(fp.run([] { sin(3.0e9L); }), 1);
  EXPECT_EQ(fp.output(2), math_error("M6205", "sin: TLOSS error"));
}

TEST(Stops, AnOverflowingStoreWritesNothingOfTheNextStatement) {
  FakePlatform fp;
  EXPECT_EQ(fp.run([] {
    // The product exceeds FLT_MAX by about 1.68 steps of 2^104, well past the half step that would
    // still round down. On the x87 an exception is raised only at the next waiting floating-point
    // instruction, so the store has to bring it out itself before any output begins.
    const float f = store(ext(big) * 1.0000001L);
    write_begin(console);
    write_real(f);
    write_end();
  }),
            132);
  // Empty output shows that the stop came at the store: not even the start of the write statement
  // has reached the console.
  EXPECT_EQ(fp.output(1), "");
  EXPECT_EQ(fp.output(2), kOverflow);
}

// ---------------------------------------------------------------------------
// The frame: every function gives back the caller's control word and leaves
// no flag set that the caller's word unmasks or whose exception ends a
// program, on its fast path and on its edge paths. Inexact, underflow and
// denormal may stay set where the caller masks them, as after any rounded
// operation of the program.

struct FrameCase {
  // Returns the extended value without storing it to a single, because that store would set flags
  // of its own, and for exp(11356.5224609375) it would overflow.
  extended (*call)();
  const char* why;
};

// Every function case runs under each caller's word and in both modes, 120 runs in all, since the
// fast and the edge paths each have to put the word and the flags back on their own.
TEST(Frame, ControlWordRestoredAndNoFlagThatMattersLeftSet) {
  const FrameCase cases[] = {
      {[] { return exp(1.0L); }, "exp"},
      {[] { return exp(88.0L); }, "exp beyond the single range"},
      {[] { return exp(11356.5224609375L); }, "exp next to the extended limit"},
      {[] { return exp(-11400.0L); }, "exp underflowing to 0"},
      {[] { return exp(-30000.0L); }, "exp beyond the exponent limit"},
      {[] { return exp(0.0L); }, "exp of zero"},
      {[] { return sin(1.0L); }, "sin"},
      {[] { return sin(1.0e9L); }, "sin with partial loss"},
      {[] { return sin(-0.0L); }, "sin of zero"},
      {[] { return cos(2.0L); }, "cos"},
      {[] { return tan(1.0L); }, "tan"},
      {[] { return tan(kPi64 / 2 - 0x1p-63L); }, "tan next to the pole"},
      {[] { return tan(1.0e9L); }, "tan with partial loss"},
      {[] { return log10(7.0L); }, "log10"},
      {[] { return pow(1.5L, 2.5L); }, "pow"},
      {[] { return pow(-0.5L, 5.0L); }, "pow of a negative base"},
      {[] { return pow(1.5L, 20000.0L); }, "pow checked for overflow, finite"},
      {[] { return pow(-1.5L, 20001.0L); }, "negative base checked for overflow, finite"},
      {[] { return pow(2.0L, -20000.0L); }, "pow underflowing to 0"},
      {[] { return pow(0.0L, 3.0L); }, "pow of a zero base"},
  };
  // The programs' word, a caller that masks every exception and one that
  // unmasks every exception: on the x87 that one traps on any flag left set.
  // The reserved bit is clear (it may read as set on the x87).
  const std::uint16_t callers[] = {kControlWord, 0x133f, 0x1300};
  for (const bool no87 : {false, true}) {
    for (const FrameCase& c : cases) {
      for (const std::uint16_t caller : callers) {
        SCOPED_TRACE(testing::Message() << c.why << (no87 ? " (NO87)" : "") << ", caller's word 0x"
                                        << std::hex << caller);
        FakePlatform fp;
        if (no87) fp.environment["NO87"] = "";
        // The start values are chosen to fail: 0 is neither of the literal caller's words, and
        // 0xffff has every flag set, so a body that stops before the readings cannot pass.
        std::uint16_t cw = 0, sw = 0xffff;
        EXPECT_EQ(fp.run([&] {
          // The order matters: the caller's word is set right before the call, and word and flags
          // are read right after it, before anything else can change them. The fwait comes after
          // the readings, as a trap there would end the run before they were taken.
          test::set_environment(caller);
          sink = host(c.call());
          cw = test::control_settings();
          sw = test::exception_flags();
#if !RTSUP_SOFT_EXTENDED
          asm volatile("fwait");  // a flag left pending under the caller's word traps here
#endif
          // Returns to the programs' word before the body ends, so that the rest of the run does
          // not go on with the caller's masks.
          test::set_environment(kControlWord);
        }),
                  0);
        EXPECT_EQ(cw, caller);
        // Mask bits and flags have the same positions, so inverting the caller's word gives the
        // flags it would trap on. A masked flag drops out of that term, but the fatal ones must be
        // clear under any word. With 0x1300 nothing is masked, so even inexact may not remain.
        const std::uint16_t must_be_clear = x87::kFatalFlags | (~caller & x87::kExceptionFlags);
        EXPECT_EQ(sw & must_be_clear, 0) << std::hex << "flags 0x" << sw;
      }
    }
  }
}

// Under the programs' word an argument well inside a function's range takes
// a short path past the frame (on the x87); under any other word every call
// takes the whole frame. Both give the same bits. The overflow-masked word of the
// functions themselves behaves like the programs' word for these arguments.
TEST(Frame, ShortPathGivesTheFramesBits) {
  // Arguments sit on both sides of the switches, such as 8191.9 and 8192 for exp, or 2^27 - 1 and
  // 2^27 for sin. The test only shows that both paths agree; whether the common value is right is
  // left to the accuracy tables.
  const struct {
    extended (*f)(extended);
    extended x;
    const char* why;
  } unary[] = {
      {exp, 0.0L, "exp(+0)"},
      {exp, -0.0L, "exp(-0)"},
      {exp, 0x1p-16400L, "exp of an extended denormal"},
      {exp, 1.0e-30L, "exp of a tiny value"},
      {exp, 1.0L, "exp(1)"},
      {exp, -19.875L, "exp(-19.875)"},
      {exp, 88.5L, "exp beyond the single range"},
      {exp, 8191.9L, "exp just inside the short path"},
      {exp, -8191.9L, "exp of a negative value just inside the short path"},
      {exp, 8192.0L, "exp just past the short path"},
      {sin, -0.0L, "sin(-0)"},
      {sin, 1.0e-20L, "sin of a tiny value"},
      {sin, 3.0L, "sin(3)"},
      {sin, -100.0L, "sin(-100)"},
      {sin, 0x1p27L - 1, "sin below 2^27"},
      {sin, 0x1p27L, "sin at 2^27"},
      {cos, 0.0L, "cos(0)"},
      {cos, 2.5L, "cos(2.5)"},
      {cos, 1.0e8L, "cos(1e8)"},
      {tan, -0.0L, "tan(-0)"},
      {tan, 1.0L, "tan(1)"},
      {tan, kPi64 / 2 - 0x1p-63L, "tan next to the pole"},
      {tan, 1.0e8L, "tan(1e8)"},
      {log10, 0x1p-16382L, "log10 of the smallest normal"},
      {log10, 0.5L, "log10(0.5)"},
      {log10, 1.0L, "log10(1)"},
      {log10, 1000.0L, "log10(1000)"},
      {log10, 0x1p16000L, "log10 of a huge value"},
  };
  // Negative bases need the parity of the exponent, so odd and even ones appear on each side of
  // zero and around 8191. An extended holds 2^40 + 1 exactly, so that exponent is still odd when
  // pow receives it.
  const struct {
    extended b, e;
    const char* why;
  } binary[] = {
      {1.5L, 2.5L, "positive base"},
      {0.3L, -1000.5L, "positive base, negative exponent"},
      {-0.5L, 5.0L, "negative base, odd exponent"},
      {-0.5L, 4.0L, "negative base, even exponent"},
      {-0.5L, -3.0L, "negative base, negative odd exponent"},
      {-3.0L, 1.0L, "negative base, exponent 1"},
      {-1.0001L, 8191.0L, "negative base, the largest odd exponent of the short path"},
      {-1.0001L, 8190.0L, "negative base, a large even exponent"},
      {-0.9L, 0x1p40L + 1, "negative base, an odd exponent past the short path"},
      {-0.75L, 2.0L, "negative base, even"},
      {2.0L, 0x1p-70L, "tiny exponent"},
  };
  // Compares sign, exponent and significand, because == would accept -0 for +0. Comparing the raw
  // memory is no substitute, as a long double can contain padding bytes with arbitrary content.
  auto bits_of = [](extended v) {
    const test::ExtendedFields f = test::fields_of(v);
    return std::pair{f.sign_exponent, f.significand};
  };
  FakePlatform fp;
  EXPECT_EQ(fp.run([&] {
    for (const auto& c : unary) {
      SCOPED_TRACE(c.why);
      // Set anew for every case, so that the choice of path depends on this word and not on what
      // the previous case left behind.
      test::set_environment(kControlWord);
      const extended short_path = c.f(c.x);
      test::set_environment(x87::kFunctionControlWord);
      const extended frame = c.f(c.x);
      // The programs' word is back before the comparison, so the test framework's own code does
      // not run under the functions' word.
      test::set_environment(kControlWord);
      EXPECT_EQ(bits_of(short_path), bits_of(frame));
    }
    for (const auto& c : binary) {
      SCOPED_TRACE(c.why);
      test::set_environment(kControlWord);
      const extended short_path = pow(c.b, c.e);
      test::set_environment(x87::kFunctionControlWord);
      const extended frame = pow(c.b, c.e);
      test::set_environment(kControlWord);
      EXPECT_EQ(bits_of(short_path), bits_of(frame));
    }
  }),
            0);
}

// ---------------------------------------------------------------------------
// The kind the trap reports for a status word, by priority.

TEST(ExceptionKind, PriorityOrder) {
  // All six mask bits are clear, so each flag in the status counts and the rows using this word
  // show the bare priority.
  constexpr std::uint16_t kAllUnmasked = 0x1300;
  // The rows go down the priority one flag at a time: stack fault, invalid, divide by zero,
  // overflow, underflow, inexact, and 7 when nothing unmasked is left. A masked flag is skipped:
  // status 0x0025 holds 0x01, 0x04 and 0x20, the control word 0x1333 masks 0x01 and 0x20, and the
  // remaining 0x04 gives kind 3.
  const struct {
    std::uint16_t status, control;
    std::uint8_t kind;
    const char* why;
  } cases[] = {
      {0x0241, kControlWord, 10, "stack fault with C1: stack overflow"},
      {0x0041, kControlWord, 11, "stack fault without C1: stack underflow"},
      {0x007f, kAllUnmasked, 11, "a stack fault beats every other flag"},
      {0x0040, kControlWord, 7, "a stack fault flag without invalid is no stack fault"},
      {0x003f, kAllUnmasked, 1, "invalid beats the rest"},
      {0x003e, kAllUnmasked, 3, "divide by zero beats overflow, denormal and the rest"},
      {0x003a, kAllUnmasked, 4, "overflow beats underflow and inexact"},
      {0x0032, kAllUnmasked, 5, "underflow beats inexact; denormal is never a kind"},
      {0x0022, kAllUnmasked, 6, "inexact"},
      {0x0002, kAllUnmasked, 7, "denormal alone: unemulated"},
      {0x0000, kControlWord, 7, "no flag: unemulated"},
      {0x0018, kControlWord, 4, "masked underflow does not count"},
      {0x0030, kControlWord, 7, "masked underflow and inexact: unemulated"},
      {0x0025, 0x1333, 3, "masked invalid gives way to divide by zero"},
      {0x0241, 0x1333, 7, "a masked stack fault does not trap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The function is called directly with both words, so no exception has to be raised and
    // combinations that are hard to produce by arithmetic can be checked too. In 0x0241 the bit
    // 0x200 is C1, 0x40 the stack fault and 0x01 invalid; masking invalid alone turns kind 10 into
    // 7.
    EXPECT_EQ(static_cast<int>(detail::exception_kind(c.status, c.control)), c.kind);
  }
}

}  // namespace
}  // namespace rtsup
