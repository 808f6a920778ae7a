// The elementary functions in their error frame.
//
// Every function classifies its argument first, then computes in extended
// precision with overflow, underflow and inexact masked (invalid operation and
// division by zero stay unmasked), and on the way out clears the exception
// flags that must not stay set and gives the caller back its control word. An
// error of the function restores the caller's control word before it is
// reported, so the diagnostic and the closing of the units run in the
// program's own environment.
//
// The rules (the classes of the arguments, the bounds, the errors and the
// emulated sine and cosine) are written once, over `extended` and a few
// names that each arithmetic defines: the frame (`enter`, `leave`, `fail`),
// the classes of a value, and the numerical kernels. On the x87 the frame
// loads control words and the C runtime's long double functions do the
// numerical work; the software type's frame sets the same words in its
// environment, and its kernels (soft_kernels.cpp) compute in double-double
// or binary128 and round once.
//
// Loading a control word is dear, so a call that cannot overflow, made under
// the programs' own word, keeps that word: the two differ only in masking
// overflow. On the x87 clearing the flags is dear as well, so it is done only
// when a flag is set that must not stay: one the caller's word unmasks, or
// one of the exceptions that end a program. And there an argument well inside
// a function's plain range, under the programs' word, takes a short path
// past the frame (at the end of this file).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "arith.h"
#include "diagnostics.h"
#include "process.h"
#include "rtsup/rtsup.h"
#include "termination.h"
#if RTSUP_SOFT_EXTENDED
#include "soft_kernels.h"
#endif

namespace rtsup {
namespace {

using detail::MathError;

// Pi rounded to a 64-bit significand, as the floating-point unit holds it.
constexpr extended kPi64 = 0xc.90fdaa22168c235p-2L;
constexpr extended kHalfPi64 = kPi64 / 2;

constexpr extended kLog2E = 0xb.8aa3b295c17f0bcp-3L;
// |x * log2(e)| from here on leaves the exponent range even for 2^x.
constexpr extended kExpExponentLimit = 32767.5L;
// e^x is below the largest extended value up to here.
constexpr extended kExpSafe = 11356.0L;

// Beyond 2^27 the reduced argument has lost bits (partial loss, not
// reported); beyond 2^31 nothing of it is left (total loss).
constexpr extended kTrigPartialLoss = 0x1p27L;
constexpr extended kTrigTotalLoss = 0x1p31L;

// A tangent this large may be a pole; only then is the argument checked
// exactly. An exact pole gives |tan| above 2^64 through the library.
constexpr extended kTanPoleSuspect = 0x1p32L;

// Below the smallest normal extended value an argument counts as zero.
constexpr extended kExtendedMinNormal = 0x1p-16382L;

// A negative base takes integral exponents below 2^64 in magnitude. The
// power operator reports as two asterisks and a blank.
constexpr extended kPowIntegerLimit = 0x1p64L;
constexpr const char* kPowName = "** ";
// |e log2(b)| below this keeps b^e inside the extended range.
constexpr extended kPowSafeMagnitude = 16000.0L;
constexpr int kExponentBias = 16383;

// ---------------------------------------------------------------------------
// The x87: its control word and status word, and the C runtime's functions.
#if !RTSUP_SOFT_EXTENDED

// Bit 6 of the control word is reserved and may read as set.
constexpr std::uint16_t kReservedBit = 0x0040;

// An extended value in memory: 64 bits of significand, then the sign and the
// 15-bit biased exponent in the two bytes that follow (little-endian).
constexpr int kSignExponentByte = 8;
constexpr int kExponentMask = 0x7fff;

// The environment of one call: the caller's control word, and whether the
// function's own word was loaded over it.
struct Frame {
  std::uint16_t caller;
  bool switched;
};

inline std::uint16_t caller_control_word() {
  return detail::read_control_word();
}

// The function's word differs from the programs' only in masking overflow.
// When the caller runs under the programs' word and the computation cannot
// overflow, the two behave alike and the word is left alone: on some
// processors loading a control word costs more than an exponential.
inline Frame enter(std::uint16_t caller, bool may_overflow) {
  const bool program_word = ((caller ^ x87::kControlWord) & ~kReservedBit) == 0;
  const bool switched = may_overflow || !program_word;
  if (switched) detail::load_control_word(x87::kFunctionControlWord);
  return Frame{caller, switched};
}

// The flags that must not outlive a call: those the caller's word unmasks
// (loading that word over one of them would make it pending) and those of the
// exceptions that end a program. The others (inexact, underflow, denormal)
// are what any rounded operation of the program leaves set anyway.
inline bool flags_to_clear(std::uint16_t caller) {
  const std::uint16_t must_clear =
      x87::kFatalFlags | static_cast<std::uint16_t>(~caller & x87::kExceptionFlags);
  return (detail::read_status_word() & must_clear) != 0;
}

inline extended leave(const Frame& f, extended result) {
  // Clear first: loading the caller's masks over a flagged exception would
  // make it pending. Clearing waits for the unit and costs as much as an
  // exponential, so it is done only when such a flag is set.
  if (flags_to_clear(f.caller)) detail::clear_exceptions();
  if (f.switched) detail::load_control_word(f.caller);
  return result;
}

// Reports an error of type 1, 2, 3 or 5, which ends the program, from the
// caller's environment.
[[noreturn]] void fail(std::uint16_t caller, MathError type, const char* name) {
  detail::clear_exceptions();
  detail::load_control_word(caller);
  detail::report_math_error(type, name);
  detail::terminate(1);  // not reached: these types always end the program
}

inline bool is_nan(extended x) {
  return std::isnan(x);
}
inline bool is_infinite(extended x) {
  return std::isinf(x);
}
inline extended magnitude(extended x) {
  return std::fabs(x);
}

// The power of two of a normal value: its biased exponent, from its bytes.
inline int binary_exponent(extended b) {
  unsigned char bytes[sizeof(extended)];
  std::memcpy(bytes, &b, sizeof bytes);
  return ((bytes[kSignExponentByte + 1] << 8 | bytes[kSignExponentByte]) & kExponentMask) -
         kExponentBias;
}

// For 1 <= |e| < 2^64: whether e has no fraction bits, and whether it is odd.
inline bool is_integral(extended e) {
  return e == truncl(e);
}
inline bool is_odd(extended e) {
  return fmodl(e, 2) != 0;  // exact
}

// The division by zero at an exact pole: its exception ends the program.
inline void divide_by(extended zero) {
  volatile extended distance = zero;
  volatile extended quotient = 1 / distance;
  asm volatile("fwait");
  (void)quotient;
}

inline extended exp_kernel(extended x) {
  return expl(x);
}
inline extended sin_kernel(extended x) {
  return sinl(x);
}
inline extended cos_kernel(extended x) {
  return cosl(x);
}
inline extended tan_kernel(extended x) {
  return tanl(x);
}
inline extended log10_kernel(extended x) {
  return log10l(x);
}
inline extended pow_kernel(extended b, extended e) {
  return powl(b, e);
}
inline extended remquo_kernel(extended x, extended y, int* quotient) {
  return remquol(x, y, quotient);
}
inline extended fmod_kernel(extended x, extended y) {
  return fmodl(x, y);
}

// The short paths' tests. They read the argument's fields from its bytes
// and hand it on as it came: loading it into the unit for a test makes the
// compiler store it again for the library call, and an extended value
// stored and loaded back at once stalls for longer than an exponential
// takes.
struct Fields {
  std::uint64_t significand;  // the integer bit is the top one
  int biased_exponent;
  bool negative;
};

inline Fields fields(const extended& x) {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::memcpy(&significand, &x, sizeof significand);
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&x) + kSignExponentByte,
              sizeof sign_exponent);
  return Fields{significand, sign_exponent & kExponentMask, (sign_exponent & 0x8000) != 0};
}

// |x| from its fields: the value built in two integer stores.
inline extended magnitude_of(const Fields& f) {
  extended r;
  const auto exponent = static_cast<std::uint16_t>(f.biased_exponent);
  std::memcpy(&r, &f.significand, sizeof f.significand);
  std::memcpy(reinterpret_cast<char*>(&r) + kSignExponentByte, &exponent, sizeof exponent);
  return r;
}

constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

// |x| < 2^k, zero included; never a NaN or an infinity.
inline bool magnitude_below(const Fields& f, int k) {
  return f.biased_exponent < kExponentBias + k;
}

// A finite normal value: no zero, denormal, infinity, NaN or unnormal.
inline bool is_normal(const Fields& f) {
  return f.biased_exponent != 0 && f.biased_exponent != kExponentMask &&
         (f.significand & kIntegerBit) != 0;
}

// Whether the caller runs under the programs' word. Then a short path runs
// under it too: invalid operation, division by zero and overflow trap at
// once, so none of their flags can be left set, and the others are the flags
// every rounded operation of the program leaves.
inline bool under_program_word() {
  return ((detail::read_control_word() ^ x87::kControlWord) & ~kReservedBit) == 0;
}

// b^e stays well inside the extended range: with 2^kb <= |b| < 2^(kb+1) and
// |e| < 2^(ke+1), |e log2(b)| < 2^(ke+1) (|kb| + 1).
inline bool power_within_range(const Fields& b, const Fields& e) {
  const int kb = b.biased_exponent - kExponentBias;
  const int ke = e.biased_exponent - kExponentBias;
  constexpr int kSafe = static_cast<int>(kPowSafeMagnitude);
  if (ke >= 13) return false;  // 2^14 > kSafe
  const int scale = ke >= 0 ? 1 << (ke + 1) : 1;
  return (std::abs(kb) + 1) * scale <= kSafe;
}

// ---------------------------------------------------------------------------
// The software type: the same words in its environment, binary128 kernels.
#else

// The environment of one call: the caller's control word. As on the x87 the
// function's word is set only where it differs from the caller's in effect,
// so both arithmetics stop on the same operations.
struct Frame {
  std::uint16_t caller;
};

inline std::uint16_t caller_control_word() {
  return soft::environment.control;
}

inline Frame enter(std::uint16_t caller, bool may_overflow) {
  const bool program_word = caller == x87::kControlWord;
  if (may_overflow || !program_word) soft::environment.control = x87::kFunctionControlWord;
  return Frame{caller};
}

inline extended leave(const Frame& f, extended result) {
  soft::environment = {f.caller, 0};
  return result;
}

[[noreturn]] void fail(std::uint16_t caller, MathError type, const char* name) {
  soft::environment = {caller, 0};
  detail::report_math_error(type, name);
  detail::terminate(1);  // not reached: these types always end the program
}

inline bool is_nan(extended x) {
  return soft::is_nan(soft::classify(x));
}
inline bool is_infinite(extended x) {
  return soft::classify(x) == soft::Class::infinity;
}
inline extended magnitude(extended x) {
  return SoftExtended::from_bits(x.biased_exponent(), x.significand());
}

inline int binary_exponent(extended b) {
  return b.biased_exponent() - kExponentBias;
}

// For 1 <= |e| < 2^64 (a normal value): the units bit lies `units` places
// below the top of the significand.
inline bool is_integral(extended e) {
  const int units = binary_exponent(e);
  return (e.significand() << units << 1) == 0;
}
inline bool is_odd(extended e) {
  const int units = binary_exponent(e);
  return ((e.significand() >> (63 - units)) & 1) != 0;
}

inline void divide_by(extended zero) {
  (void)(extended(1.0L) / zero);  // traps: division by zero is unmasked
}

inline extended exp_kernel(extended x) {
  return detail::soft_kernels::exp(x);
}
inline extended sin_kernel(extended x) {
  return detail::soft_kernels::sin(x);
}
inline extended cos_kernel(extended x) {
  return detail::soft_kernels::cos(x);
}
inline extended tan_kernel(extended x) {
  return detail::soft_kernels::tan(x);
}
inline extended log10_kernel(extended x) {
  return detail::soft_kernels::log10(x);
}
inline extended pow_kernel(extended b, extended e) {
  return detail::soft_kernels::pow(b, e);
}
inline extended remquo_kernel(extended x, extended y, int* quotient) {
  return detail::soft_kernels::remquo(x, y, quotient);
}
inline extended fmod_kernel(extended x, extended y) {
  return detail::soft_kernels::fmod(x, y);
}

#endif

// ---------------------------------------------------------------------------
// The rules, for either arithmetic.

inline bool is_tiny(extended x) {
  return magnitude(x) < kExtendedMinNormal;
}

// Emulated floating point (NO87) has no sine and cosine instructions, so
// there sine and cosine skip the library's direct computation: the argument is reduced against pi
// held to 64 bits, remquol giving the exact remainder r in [-pi64/4, pi64/4] and the quadrant, and
// both values are built from the tangent of r/2: sin r = 2t / (1 + t^2), cos r = (1 - t)(1 + t) /
// (1 + t^2). With |t| below tan(pi/8) nothing cancels, so the results stay within a few units of
// the last extended place of the value for the reduced argument; against the true function they
// differ by at most |x| * 2^-64 from the shorter pi.
struct SinCos {
  extended s, c;
};

SinCos reduced_sin_cos(extended x) {
  int quadrant;
  const extended r = remquo_kernel(x, kHalfPi64, &quadrant);
  const extended t = tan_kernel(r / 2);
  const extended d = 1 + t * t;
  const extended s = 2 * t / d;
  const extended c = (1 - t) * (1 + t) / d;
  switch (quadrant & 3) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

enum class Trig { sine, cosine };

[[gnu::noinline]] extended sin_or_cos(extended x, Trig which, const char* name) {
  const std::uint16_t caller = caller_control_word();
  if (is_nan(x)) fail(caller, MathError::domain, name);
  const Frame f = enter(caller, false);  // |sin|, |cos| <= 1
  if (x == 0) return leave(f, which == Trig::sine ? x : extended(1.0L));
  const extended ax = magnitude(x);
  if (!(ax <= kTrigTotalLoss)) fail(caller, MathError::total_loss, name);
  extended r;
  if (detail::process.no87) {
    const SinCos sc = reduced_sin_cos(x);
    r = which == Trig::sine ? sc.s : sc.c;
  } else {
    r = which == Trig::sine ? sin_kernel(x) : cos_kernel(x);
  }
  if (ax > kTrigPartialLoss) detail::report_math_error(MathError::partial_loss, name);
  return leave(f, r);
}

// At an exact pole, x an odd multiple of pi64/2 in extended precision, the
// reduced argument's distance to the pole is exactly zero and the tangent's
// quotient divides by it: the division-by-zero exception ends the program.
void check_pole(extended x) {
  const extended rem = fmod_kernel(x, kPi64);  // exact
  const extended distance = magnitude(rem) - kHalfPi64;
  if (distance == 0) divide_by(distance);
}

// Whether b^e may leave the extended range, for a normal b: with
// 2^k <= |b| < 2^(k+1), |e log2(b)| stays below |e| (|k| + 1).
bool power_may_overflow(extended b, extended e) {
  const int k = binary_exponent(b);
  return !(magnitude(e) < kPowSafeMagnitude / (std::abs(k) + 1));
}

// |b|^e for b > 0; an overflow of the extended range is an error.
extended positive_power(std::uint16_t caller, extended b, extended e) {
  const extended r = pow_kernel(b, e);
  if (is_infinite(r)) fail(caller, MathError::overflow, kPowName);
  return r;
}

// The whole frames, for every argument and every caller's word.

[[gnu::noinline]] extended exp_in_frame(extended x) {
  const std::uint16_t caller = caller_control_word();
  if (is_nan(x)) fail(caller, MathError::domain, "exp");
  const Frame f = enter(caller, x > kExpSafe);
  if (x == 0) return leave(f, 1.0L);
  if (magnitude(x * kLog2E) >= kExpExponentLimit) {  // infinities included
    if (x > 0) fail(caller, MathError::overflow, "exp");
    return leave(f, 0);
  }
  const extended r = exp_kernel(x);
  if (is_infinite(r)) fail(caller, MathError::overflow, "exp");
  return leave(f, r);
}

[[gnu::noinline]] extended tan_in_frame(extended x) {
  const std::uint16_t caller = caller_control_word();
  if (is_nan(x)) fail(caller, MathError::domain, "tan");
  const Frame f = enter(caller, false);  // the reduced argument keeps |tan| below 2^66
  if (x == 0) return leave(f, x);
  const extended ax = magnitude(x);
  if (!(ax <= kTrigTotalLoss)) fail(caller, MathError::total_loss, "tan");
  const extended r = tan_kernel(x);
  if (magnitude(r) > kTanPoleSuspect) check_pole(x);
  if (ax > kTrigPartialLoss) detail::report_math_error(MathError::partial_loss, "tan");
  return leave(f, r);
}

[[gnu::noinline]] extended log10_in_frame(extended x) {
  const std::uint16_t caller = caller_control_word();
  if (is_nan(x)) fail(caller, MathError::domain, "log10");
  const Frame f = enter(caller, false);  // |log10| of a finite value stays below 4933
  if (is_tiny(x)) fail(caller, MathError::singularity, "log10");
  if (x < 0) fail(caller, MathError::domain, "log10");
  if (is_infinite(x)) fail(caller, MathError::overflow, "log10");
  return leave(f, log10_kernel(x));
}

[[gnu::noinline]] extended pow_in_frame(extended base, extended exponent) {
  const std::uint16_t caller = caller_control_word();
  if (is_nan(base) || is_nan(exponent)) fail(caller, MathError::domain, kPowName);
  if (exponent == 0) return leave(enter(caller, false), 1.0L);
  if (is_tiny(base)) {
    if (exponent < 0) fail(caller, MathError::singularity, kPowName);
    return leave(enter(caller, false), 0.0L);  // +0, also for a negative zero base
  }
  const Frame f = enter(caller, is_infinite(base) || power_may_overflow(base, exponent));
  if (base > 0) return leave(f, positive_power(caller, base, exponent));
  const extended e = magnitude(exponent);
  if (!(e >= 1 && e < kPowIntegerLimit && is_integral(e))) {
    fail(caller, MathError::domain, kPowName);
  }
  const extended r = positive_power(caller, -base, exponent);
  return leave(f, is_odd(e) ? -r : r);
}

}  // namespace

// On the x87 each function first tries its short path: an argument well
// inside the function's plain range and a caller under the programs' word.
// There the frame has nothing to do (no word to load, no error, no bound, no
// flag to clear) and the library function gets the argument directly; its
// result is the one the whole frame would return. Everything else, and
// every call with the software type, takes the frame.

extended exp(extended x) {
#if !RTSUP_SOFT_EXTENDED
  // e^x for |x| < 2^13 is far inside the extended range.
  if (magnitude_below(fields(x), 13) && under_program_word()) return expl(x);
#endif
  return exp_in_frame(x);
}

extended sin(extended x) {
#if !RTSUP_SOFT_EXTENDED
  if (magnitude_below(fields(x), 27) && !detail::process.no87 && under_program_word()) {
    return sinl(x);
  }
#endif
  return sin_or_cos(x, Trig::sine, "sin");
}

extended cos(extended x) {
#if !RTSUP_SOFT_EXTENDED
  if (magnitude_below(fields(x), 27) && !detail::process.no87 && under_program_word()) {
    return cosl(x);
  }
#endif
  return sin_or_cos(x, Trig::cosine, "cos");
}

extended tan(extended x) {
#if !RTSUP_SOFT_EXTENDED
  if (magnitude_below(fields(x), 27) && under_program_word()) {
    const extended r = tanl(x);
    if (std::fabs(r) > kTanPoleSuspect) check_pole(x);
    return r;
  }
#endif
  return tan_in_frame(x);
}

extended log10(extended x) {
#if !RTSUP_SOFT_EXTENDED
  const Fields f = fields(x);
  if (!f.negative && is_normal(f) && under_program_word()) return log10l(x);
#endif
  return log10_in_frame(x);
}

extended pow(extended base, extended exponent) {
#if !RTSUP_SOFT_EXTENDED
  const Fields b = fields(base);
  const Fields e = fields(exponent);
  if (is_normal(b) && is_normal(e) && power_within_range(b, e) && under_program_word()) {
    if (!b.negative) return powl(base, exponent);
    // A negative base takes an integral exponent: 1 <= |e| < 2^64 with no
    // fraction bits, odd when its units bit is set.
    const int units = e.biased_exponent - kExponentBias;  // the units bit's place from the top
    if (units >= 0 && units < 64 && (e.significand << units << 1) == 0) {
      const extended r = powl(magnitude_of(b), exponent);
      const bool odd = ((e.significand >> (63 - units)) & 1) != 0;
      return odd ? -r : r;
    }
  }
#endif
  return pow_in_frame(base, exponent);
}

}  // namespace rtsup
