// The elementary kernels in every form of the extended type, the x87's long
// double, SoftExtended and the software form's unpacked values, on the same
// arguments in one process: every result must have the same bits, since all
// run the same operations.
// Grids over each function's range, the programs' own arguments, large
// trigonometric arguments up to 2^27 and beyond, and random extended values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "elementary_kernels.h"
#include "extended_ops.h"
#include "rtsup/x87_words.h"
#include "soft_value.h"

namespace rtsup {
namespace {

using kernels::Bits;

Bits bits_of(long double x) {
  return {kernels::sign_exponent_of(x), kernels::significand_of(x)};
}
Bits bits_of(SoftExtended x) {
  return {x.sign_exponent(), x.significand()};
}
SoftExtended soft(long double x) {
  return kernels::make<SoftExtended>(bits_of(x));
}

bool same(long double a, SoftExtended b) {
  const Bits x = bits_of(a), y = bits_of(b);
  return x.sign_exponent == y.sign_exponent && x.significand == y.significand;
}

// splitmix64
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  // An extended value with a random significand and an exponent in [lo, hi].
  long double value(int lo, int hi, bool any_sign) {
    const auto e = static_cast<std::uint16_t>(
        kernels::kBias + lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)));
    const std::uint16_t sign = any_sign && (next() & 1) ? kernels::kSignBit : std::uint16_t{0};
    return kernels::make<long double>(
        {static_cast<std::uint16_t>(sign | e), next() | kernels::kIntegerBit});
  }
};

// Counts the arguments whose results differ, and names the first.
struct Differences {
  long count = 0;
  long double first = 0;
  void check(bool equal, long double x) {
    if (!equal && count++ == 0) first = x;
  }
  // A kernel (a generic callable) on the arguments in each form; `x` names
  // the case.
  template <class Kernel, class... Arguments>
  void forms(Kernel kernel, long double x, Arguments... a) {
    const long double hardware = kernel(a...);
    const SoftExtended packed = kernel(soft(a)...);
    const SoftExtended unpacked =
        kernels::to_soft_extended(kernel(kernels::SoftValue::from(soft(a))...));
    check(same(hardware, packed) && same(hardware, unpacked), x);
  }
};

constexpr auto kExp = [](auto x) { return kernels::exp(x); };
constexpr auto kExpInside = [](auto x) { return kernels::exp_inside(x); };
constexpr auto kSin = [](auto x) { return kernels::sin(x); };
constexpr auto kCos = [](auto x) { return kernels::cos(x); };
constexpr auto kTan = [](auto x) { return kernels::tan(x); };
constexpr auto kLog10 = [](auto x) { return kernels::log10(x); };
constexpr auto kPowGeneral = [](auto b, auto e) { return kernels::pow_general(b, e); };

// The kernels run with overflow masked inside the frames, as here.
class ElementaryForms : public testing::Test {
 protected:
  void SetUp() override {
    soft::environment.control = kFunctionWord;
    soft::environment.status = 0;
  }
  static constexpr std::uint16_t kFunctionWord = 0x133A;
};

TEST_F(ElementaryForms, Exp) {
  Differences d;
  for (long double x = -11400; x <= 11357; x += 0.37L) {
    d.forms(kExp, x, x);
  }
  // Every result among the denormals and into the normals, on a finer grid,
  // and the arguments whose results are 1, infinity or 0 straight away.
  for (long double x = -11400; x <= -11350; x += 0.0037L) d.forms(kExp, x, x);
  for (const long double x : {0.0L, -0.0L, 0x1p-16445L, -0x1p-16445L, 0x1p-66L, -0x1p-66L, 0x1p14L,
                              -0x1p14L, 30000.0L, -30000.0L}) {
    d.forms(kExp, x, x);
  }
  Rng rng{1};
  for (int i = 0; i < 100000; ++i) {
    const long double x = rng.value(-70, 13, true);
    d.forms(kExp, x, x);
    d.forms(kExpInside, x, x);
  }
  EXPECT_EQ(d.count, 0) << std::hexfloat << "first at " << d.first;
}

TEST_F(ElementaryForms, SinCosTan) {
  Differences d;
  auto check = [&](long double x) {
    d.forms(kSin, x, x);
    d.forms(kCos, x, x);
    d.forms(kTan, x, x);
  };
  // The programs' arguments: tabfun1's x on its grid, tabfun2's tangents.
  for (float x = 0; x <= 80; x = x + 0.08f) check(static_cast<long double>(x));
  for (float x = 0.01f; x <= 10; x = x + 0.01f) check(20.0855369L * static_cast<long double>(x));
  // Large arguments, up to 2^27 and on to 2^31, on a grid of their own.
  for (long double x = 1; x <= 0x1p31L; x = x * 1.0001L + 0.37L) {
    check(x);
    check(-x);
  }
  Rng rng{2};
  for (int i = 0; i < 100000; ++i) check(rng.value(-70, 31, true));
  EXPECT_EQ(d.count, 0) << std::hexfloat << "first at " << d.first;
}

// An unnormal (no integer bit above the denormals) is no value: in each
// form the trigonometric kernels raise the invalid operation on it and give
// a NaN, as the type's operations do.
TEST_F(ElementaryForms, UnnormalArgument) {
  soft::environment.control = 0x137F;  // every exception masked, as the x87's here
  const long double x = kernels::make<long double>({0x3FFF, 0x4000000000000000});
  auto check = [&](auto kernel, const char* name) {
    EXPECT_TRUE(std::isnan(kernel(x))) << name;
    soft::environment.status = 0;
    EXPECT_TRUE(soft::is_nan(soft::classify(kernel(soft(x))))) << name;
    EXPECT_NE(soft::environment.status & x87::kFlagInvalid, 0) << name;
  };
  check(kSin, "sin");
  check(kCos, "cos");
  check(kTan, "tan");
  check([](auto v) { return kernels::reduce_quadrants(v).r; }, "the quadrant reduction");
}

TEST_F(ElementaryForms, Log10) {
  Differences d;
  for (long double x = 0x1p-16382L; x < 0x1p16383L; x = x * 1.37L + 0x1p-16382L) {
    d.forms(kLog10, x, x);
  }
  Rng rng{3};
  for (int i = 0; i < 100000; ++i) {
    const long double x = rng.value(-16382, 16383, false);
    d.forms(kLog10, x, x);
    const long double near_one = rng.value(-1, 0, false);  // [0.5, 2)
    d.forms(kLog10, near_one, near_one);
  }
  EXPECT_EQ(d.count, 0) << std::hexfloat << "first at " << d.first;
}

TEST_F(ElementaryForms, Pow) {
  Differences d;
  Rng rng{4};
  const std::uint32_t exponents[] = {1, 2, 3, 5, 7, 64, 1000, 1024};
  for (int i = 0; i < 20000; ++i) {
    const long double b = rng.value(-10, 10, false);
    for (const std::uint32_t n : exponents) {
      for (const bool negative : {false, true}) {
        d.forms([n, negative](auto v) { return kernels::pow_integral(v, n, negative); }, b, b);
      }
    }
    const long double e = rng.value(-20, 12, true);
    d.forms(kPowGeneral, b, b, e);
  }
  EXPECT_EQ(d.count, 0) << std::hexfloat << "first at " << d.first;
}

}  // namespace
}  // namespace rtsup
