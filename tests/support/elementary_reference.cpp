#include "elementary_reference.h"

#include <mpfr.h>

#include <cmath>
#include <limits>

namespace rtsup::test {
namespace {

constexpr mpfr_prec_t kPrecision = kReferencePrecision;
constexpr int kSignificandBits = 64;
constexpr long kMinNormalExponent = 1 - kernels::kBias;  // of the normal range, 2^-16382

// A value of these bits, exactly (denormals and zeros included).
void set_bits(mpfr_t out, kernels::Bits b) {
  const int field = b.sign_exponent & kernels::kExponentMask;
  const long exponent = (field == 0 ? 1 : field) - kernels::kBias - (kSignificandBits - 1);
  mpfr_set_uj(out, b.significand, MPFR_RNDN);
  mpfr_mul_2si(out, out, exponent, MPFR_RNDN);
  if (b.sign_exponent & kernels::kSignBit) mpfr_neg(out, out, MPFR_RNDN);
}

struct Scratch {
  mpfr_t x, e, y, got, pi64, n, t;
  Scratch() { mpfr_inits2(kPrecision, x, e, y, got, pi64, n, t, static_cast<mpfr_ptr>(nullptr)); }
  ~Scratch() { mpfr_clears(x, e, y, got, pi64, n, t, static_cast<mpfr_ptr>(nullptr)); }
};

// sin, cos or tan of x by the quadrant rule: x = n pi64/2 + r, n nearest.
void trigonometric(Function f, Scratch& s) {
  mpfr_set_str(s.pi64, "c90fdaa22168c235", 16, MPFR_RNDN);
  mpfr_mul_2si(s.pi64, s.pi64, -63, MPFR_RNDN);  // pi64/2
  mpfr_div(s.n, s.x, s.pi64, MPFR_RNDN);
  mpfr_rint(s.n, s.n, MPFR_RNDN);
  const long n = mpfr_get_si(s.n, MPFR_RNDN);
  mpfr_mul(s.t, s.n, s.pi64, MPFR_RNDN);  // exact: 64 + 32 bits
  mpfr_sub(s.t, s.x, s.t, MPFR_RNDN);     // exact
  const int quadrant = static_cast<int>(((n % 4) + 4) % 4);
  const bool odd = (quadrant & 1) != 0;
  switch (f) {
    case Function::sin:
      odd ? mpfr_cos(s.y, s.t, MPFR_RNDN) : mpfr_sin(s.y, s.t, MPFR_RNDN);
      if (quadrant >= 2) mpfr_neg(s.y, s.y, MPFR_RNDN);
      break;
    case Function::cos:
      odd ? mpfr_sin(s.y, s.t, MPFR_RNDN) : mpfr_cos(s.y, s.t, MPFR_RNDN);
      if (quadrant == 1 || quadrant == 2) mpfr_neg(s.y, s.y, MPFR_RNDN);
      break;
    default:  // tan: tan r, or -cot r in the odd quadrants
      if (odd) {
        mpfr_cot(s.y, s.t, MPFR_RNDN);
        mpfr_neg(s.y, s.y, MPFR_RNDN);
      } else {
        mpfr_tan(s.y, s.t, MPFR_RNDN);
      }
  }
}

}  // namespace

const char* name_of(Function f) {
  switch (f) {
    case Function::exp:
      return "exp";
    case Function::sin:
      return "sin";
    case Function::cos:
      return "cos";
    case Function::tan:
      return "tan";
    case Function::log10:
      return "log10";
    case Function::pow:
      return "pow";
  }
  return "?";
}

double units_apart(Function f, kernels::Bits x, kernels::Bits got, kernels::Bits e) {
  thread_local Scratch s;
  set_bits(s.x, x);
  switch (f) {
    case Function::exp:
      mpfr_exp(s.y, s.x, MPFR_RNDN);
      break;
    case Function::log10:
      mpfr_log10(s.y, s.x, MPFR_RNDN);
      break;
    case Function::pow:
      set_bits(s.e, e);
      if (mpfr_integer_p(s.e) && mpfr_fits_slong_p(s.e, MPFR_RNDN)) {
        mpfr_pow_si(s.y, s.x, mpfr_get_si(s.e, MPFR_RNDN), MPFR_RNDN);  // faster, the same value
      } else {
        mpfr_pow(s.y, s.x, s.e, MPFR_RNDN);
      }
      break;
    default:
      trigonometric(f, s);
  }
  return units_apart(s.y, got);
}

double units_apart(const mpfr_t exact, kernels::Bits got) {
  thread_local Scratch s;
  if ((got.sign_exponent & kernels::kExponentMask) == kernels::kExponentMask) {
    return std::numeric_limits<double>::infinity();  // an infinity or a NaN
  }
  set_bits(s.got, got);
  if (mpfr_zero_p(exact)) return mpfr_zero_p(s.got) ? 0 : std::numeric_limits<double>::infinity();
  // The unit of the exact value's last place: 2^(e - 64) for a value in
  // [2^(e-1), 2^e), and the denormals' unit below the normal range.
  long unit = mpfr_get_exp(exact) - kSignificandBits;
  if (unit < kMinNormalExponent - (kSignificandBits - 1))
    unit = kMinNormalExponent - (kSignificandBits - 1);
  mpfr_sub(s.t, s.got, exact, MPFR_RNDN);
  mpfr_mul_2si(s.t, s.t, -unit, MPFR_RNDN);
  return std::fabs(mpfr_get_d(s.t, MPFR_RNDN));
}

}  // namespace rtsup::test
