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
// emulated sine and cosine) are written once, over `extended`; the numerical
// work is the kernels' (elementary_kernels.h), written once over both forms
// of the type, so the x87 and the software type compute the same bits. Each
// form defines only its frame (`enter`, `leave`, `fail`) and the classes of
// a value.
//
// Loading a control word is dear, so a call that cannot overflow, made under
// the programs' own word, keeps that word: the two differ only in masking
// overflow. On the x87 clearing the flags is dear as well, so it is done only
// when a flag is set that must not stay: one the caller's word unmasks, or
// one of the exceptions that end a program. And an argument well inside a
// function's plain range, under the programs' word, takes a short path past
// the frame (at the end of this file).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "arith.h"
#include "diagnostics.h"
#include "elementary_kernels.h"
#include "extended_ops.h"
#include "process.h"
#include "rtsup/rtsup.h"
#include "termination.h"

namespace rtsup {
namespace {

using detail::MathError;
using kernels::kBias;
using kernels::kIntegerBit;
using kernels::make;

// Constants are given by their bits: a host whose long double is narrower
// than the extended format reads them alike.
constexpr extended kLog2E = make<extended>({0x3fff, 0xb8aa3b295c17f0bc});
// |x * log2(e)| from here on leaves the exponent range even for 2^x.
constexpr extended kExpExponentLimit = 32767.5L;
// e^x is below the largest extended value up to here.
constexpr extended kExpSafe = 11356.0L;

// The short paths' bounds, as powers of two (the argument's unbiased
// exponent below them):
// e^x for |x| < 2^13 stays far inside the extended range (|x| log2(e) <
// 11819 < 16383), so it never overflows.
constexpr int kExpPlainBits = 13;
// Up to 2^27 the reduced argument of sin, cos and tan has lost nothing;
// beyond it (partial loss, not reported) up to 2^31 some of its bits are
// gone, and beyond 2^31 all of them (total loss).
constexpr int kTrigPlainBits = 27;
constexpr int kTrigTotalLossBits = 31;
constexpr extended kTrigPartialLoss = make<extended>({kBias + kTrigPlainBits, kIntegerBit});
constexpr extended kTrigTotalLoss = make<extended>({kBias + kTrigTotalLossBits, kIntegerBit});

// Below the smallest normal extended value an argument counts as zero.
constexpr extended kExtendedMinNormal = make<extended>({1, kIntegerBit});

// A negative base takes integral exponents below 2^64 in magnitude. The
// power operator reports as two asterisks and a blank.
constexpr int kPowIntegerLimitBits = 64;
constexpr extended kPowIntegerLimit = make<extended>({kBias + kPowIntegerLimitBits, kIntegerBit});
constexpr const char* kPowName = "** ";
// |e log2(b)| up to this keeps b^e, and every power of b on the way to it,
// inside the extended range (2^16383) with room for the parts' tails: the
// one bound of the power, for its control word, its short path and the
// squaring kernel.
constexpr int kPowSafeMagnitude = 16000;
// Integral exponents up to this take the squaring kernel: at most 20 steps.
constexpr std::uint32_t kPowSquaringLimit = 1024;

// ---------------------------------------------------------------------------
// The x87: its control word and status word.
#if !RTSUP_SOFT_EXTENDED

// Bit 6 of the control word is reserved and may read as set.
constexpr std::uint16_t kReservedBit = 0x0040;

// The environment of one call: the caller's control word, and whether the
// function's own word was loaded over it.
struct Frame {
  std::uint16_t caller;
  bool switched;
};

inline std::uint16_t caller_control_word() {
  return detail::read_control_word();
}

inline bool is_program_word(std::uint16_t cw) {
  return ((cw ^ x87::kControlWord) & ~kReservedBit) == 0;
}

// The function's word differs from the programs' only in masking overflow.
// When the caller runs under the programs' word and the computation cannot
// overflow, the two behave alike and the word is left alone: on some
// processors loading a control word costs more than an exponential.
inline Frame enter(std::uint16_t caller, bool may_overflow) {
  const bool switched = may_overflow || !is_program_word(caller);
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

// The kernels are compiled into the frames, and the compiler moves
// arithmetic freely across the loads of the control word: pinning a value
// after the load of the function's word makes everything computed from it
// run under that word, and pinning the result before the caller's word
// comes back makes it all run before.
inline void pin(extended& v) {
  asm volatile("" : "+t"(v));
}

// The same for an argument that a kernel reads from memory (its fields, as
// the trigonometric kernels do): pinned in its place, every read of it comes
// after the barrier, and it is not loaded into the unit only to be stored
// again for the kernel to read.
inline void pin_in_memory(extended& v) {
  asm volatile("" : "+m"(v));
}

inline extended leave(const Frame& f, extended result) {
  pin(result);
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

// The kernels run on the type itself, compiled into the caller.
template <class Kernel, class... Arguments>
[[gnu::always_inline]] inline extended run(Kernel kernel, const Arguments&... x) {
  return kernel(x...);
}

// ---------------------------------------------------------------------------
// The software type: the same words in its environment.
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

inline bool is_program_word(std::uint16_t cw) {
  return cw == x87::kControlWord;
}

inline Frame enter(std::uint16_t caller, bool may_overflow) {
  if (may_overflow || !is_program_word(caller)) {
    soft::environment.control = x87::kFunctionControlWord;
  }
  return Frame{caller};
}

// The software type's operations read its environment, so nothing moves
// across a change of the words.
inline void pin(extended&) {}
inline void pin_in_memory(extended&) {}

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

// The kernels run on the values unpacked (soft_value.h), and give the same
// bits as on SoftExtended faster. An argument those do not hold (an
// infinity, a NaN, an unsupported encoding) takes SoftExtended itself, whose
// operations treat it as the x87 does.
inline bool unpacks(extended x) {
  return soft::classify(x) <= soft::Class::normal;
}

template <class Kernel, class... Arguments>
inline extended run(Kernel kernel, Arguments... x) {
  if (!(unpacks(x) && ...)) return kernel(x...);
  return kernels::to_soft_extended(kernel(kernels::SoftValue::from(x)...));
}

#endif

// ---------------------------------------------------------------------------
// The rules, for either arithmetic.

// The kernels, for `run` to call on the form's working values.
// The kernels read their argument's fields where the caller holds it: on the
// x87 a copy would be a ten-byte store read back at once.
constexpr auto kExp = [](const auto& x) { return kernels::exp(x); };
constexpr auto kExpInside = [](const auto& x) { return kernels::exp_inside(x); };
constexpr auto kSin = [](const auto& x) __attribute__((always_inline)) {
  return kernels::sin(x);
};
constexpr auto kCos = [](const auto& x) __attribute__((always_inline)) {
  return kernels::cos(x);
};
constexpr auto kTan = [](const auto& x) __attribute__((always_inline)) {
  return kernels::tan(x);
};
constexpr auto kLog10 = [](const auto& x) __attribute__((always_inline)) {
  return kernels::log10(x);
};
constexpr auto kPowGeneral = [](auto b, auto e) { return kernels::pow_general(b, e); };
inline extended pow_integral(extended b, std::uint32_t n, bool negative_exponent) {
  return run(
      [n, negative_exponent](auto v) { return kernels::pow_integral(v, n, negative_exponent); }, b);
}

// A value's fields, read from its bytes: the short paths test these and hand
// the argument on as it came (on the x87, loading it into the unit for a
// test would make the compiler store it again for the kernel).
struct Fields {
  std::uint64_t significand;  // the integer bit is the top one
  int biased_exponent;
  bool negative;
};

inline Fields fields(const extended& x) {
  const std::uint16_t se = kernels::sign_exponent_of(x);
  return Fields{kernels::significand_of(x), se & kernels::kExponentMask,
                (se & kernels::kSignBit) != 0};
}

// |x| < 2^k, zero included; never a NaN or an infinity.
inline bool magnitude_below(const Fields& f, int k) {
  return f.biased_exponent < kBias + k;
}

// A normal |x| < 2^k: the frame keeps a zero's sign, which the kernels'
// sums would not.
inline bool normal_below(const Fields& f, int k) {
  return f.biased_exponent != 0 && magnitude_below(f, k);
}

// A finite normal value: no zero, denormal, infinity, NaN or unnormal.
inline bool is_normal(const Fields& f) {
  return f.biased_exponent != 0 && f.biased_exponent != kernels::kExponentMask &&
         (f.significand & kIntegerBit) != 0;
}

inline bool is_tiny(extended x) {
  return magnitude(x) < kExtendedMinNormal;
}

// For a normal e with 1 <= |e| < 2^64: the units bit lies `units` places
// below the top of the significand.
inline int units_place(const Fields& e) {
  return e.biased_exponent - kBias;
}
inline bool is_integral(const Fields& e) {
  const int units = units_place(e);
  return units >= 0 && units < kPowIntegerLimitBits && (e.significand << units << 1) == 0;
}
inline bool is_odd(const Fields& e) {
  return ((e.significand >> (63 - units_place(e))) & 1) != 0;
}

// Whether the caller runs under the programs' word. Then a short path runs
// under it too: invalid operation, division by zero and overflow trap at
// once, so none of their flags can be left set, and the others are the flags
// every rounded operation of the program leaves.
inline bool under_program_word() {
  return is_program_word(caller_control_word());
}

// |e log2(b)| <= kPowSafeMagnitude, for normal b and e: with 2^kb <= |b| <
// 2^(kb+1) and |e| < 2^(ke+1), |e log2(b)| < 2^(ke+1) (|kb| + 1).
inline bool power_within_range(const Fields& b, const Fields& e) {
  constexpr int kSafeBits = std::bit_width(static_cast<unsigned>(kPowSafeMagnitude));
  const int kb = b.biased_exponent - kBias;
  const int ke = e.biased_exponent - kBias;
  if (ke >= kSafeBits - 1) return false;  // |e| alone may reach the bound
  const int scale = ke >= 0 ? 1 << (ke + 1) : 1;
  return (std::abs(kb) + 1) * scale <= kPowSafeMagnitude;
}

// |e| for an integral e below 2^64, as an integer when it is at most
// kPowSquaringLimit, else 0.
inline std::uint32_t squaring_exponent(const Fields& e) {
  const int units = units_place(e);
  if (units >= static_cast<int>(std::bit_width(kPowSquaringLimit))) return 0;
  const auto n = static_cast<std::uint32_t>(e.significand >> (63 - units));
  return n <= kPowSquaringLimit ? n : 0;
}

// |b|^e for a normal b and e: by squaring for an integral exponent up to
// kPowSquaringLimit within range, else through the logarithm.
extended power_kernel(extended b, const Fields& bf, extended e, const Fields& ef) {
  const std::uint32_t n = is_integral(ef) && power_within_range(bf, ef) ? squaring_exponent(ef) : 0;
  if (n != 0) return pow_integral(magnitude(b), n, ef.negative);
  return run(kPowGeneral, magnitude(b), e);
}

// Emulated floating point (NO87) has no sine and cosine instructions, so
// there sine and cosine are built from the tangent: the argument is reduced
// against pi held to 64 bits, exactly, to r in [-pi64/4, pi64/4] and its
// quadrant, and both values come from the tangent of r/2: sin r = 2t / (1 +
// t^2), cos r = (1 - t)(1 + t) / (1 + t^2). With |t| below tan(pi/8) nothing
// cancels, so the results stay within a few units of the last extended
// place of the value for the reduced argument.
struct SinCos {
  extended s, c;
};

SinCos reduced_sin_cos(extended x) {
  const kernels::Reduction<extended> q = kernels::reduce_quadrants(x);
  const extended t = run(kTan, q.r / 2);
  const extended d = 1 + t * t;
  const extended s = 2 * t / d;
  const extended c = (1 - t) * (1 + t) / d;
  switch (q.n & 3) {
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
  pin_in_memory(x);
  if (x == 0) return leave(f, which == Trig::sine ? x : extended(1.0L));
  const extended ax = magnitude(x);
  if (!(ax <= kTrigTotalLoss)) fail(caller, MathError::total_loss, name);
  extended r;
  if (detail::process.no87) {
    const SinCos sc = reduced_sin_cos(x);
    r = which == Trig::sine ? sc.s : sc.c;
  } else {
    r = which == Trig::sine ? run(kSin, x) : run(kCos, x);
  }
  if (ax > kTrigPartialLoss) detail::report_math_error(MathError::partial_loss, name);
  return leave(f, r);
}

// |b|^e for b > 0 or a negative base's magnitude; an overflow of the
// extended range is an error.
extended positive_power(std::uint16_t caller, extended b, extended e) {
  const extended r = is_infinite(b) ? (e > 0 ? kernels::infinity<extended>() : extended(0.0L))
                                    : power_kernel(b, fields(b), e, fields(e));
  if (is_infinite(r)) fail(caller, MathError::overflow, kPowName);
  return r;
}

// The whole frames, for every argument and every caller's word.

[[gnu::noinline]] extended exp_in_frame(extended x) {
  const std::uint16_t caller = caller_control_word();
  if (is_nan(x)) fail(caller, MathError::domain, "exp");
  const Frame f = enter(caller, x > kExpSafe);
  pin(x);
  if (x == 0) return leave(f, 1.0L);
  if (magnitude(x * kLog2E) >= kExpExponentLimit) {  // infinities included
    if (x > 0) fail(caller, MathError::overflow, "exp");
    return leave(f, 0);
  }
  const extended r = run(kExp, x);
  if (is_infinite(r)) fail(caller, MathError::overflow, "exp");
  return leave(f, r);
}

// At an exact pole, x an odd multiple of pi64/2 in extended precision, the
// reduced argument is exactly zero, and so is the cosine that the kernel
// divides by: the division-by-zero exception ends the program.
[[gnu::noinline]] extended tan_in_frame(extended x) {
  const std::uint16_t caller = caller_control_word();
  if (is_nan(x)) fail(caller, MathError::domain, "tan");
  const Frame f = enter(caller, false);  // the reduced argument keeps |tan| below 2^71
  pin_in_memory(x);
  if (x == 0) return leave(f, x);
  const extended ax = magnitude(x);
  if (!(ax <= kTrigTotalLoss)) fail(caller, MathError::total_loss, "tan");
  const extended r = run(kTan, x);
  if (ax > kTrigPartialLoss) detail::report_math_error(MathError::partial_loss, "tan");
  return leave(f, r);
}

[[gnu::noinline]] extended log10_in_frame(extended x) {
  const std::uint16_t caller = caller_control_word();
  if (is_nan(x)) fail(caller, MathError::domain, "log10");
  const Frame f = enter(caller, false);  // |log10| of a finite value stays below 4933
  pin(x);
  if (is_tiny(x)) fail(caller, MathError::singularity, "log10");
  if (x < 0) fail(caller, MathError::domain, "log10");
  if (is_infinite(x)) fail(caller, MathError::overflow, "log10");
  return leave(f, run(kLog10, x));
}

[[gnu::noinline]] extended pow_in_frame(extended base, extended exponent) {
  const std::uint16_t caller = caller_control_word();
  if (is_nan(base) || is_nan(exponent)) fail(caller, MathError::domain, kPowName);
  if (exponent == 0) return leave(enter(caller, false), 1.0L);
  if (is_tiny(base)) {
    if (exponent < 0) fail(caller, MathError::singularity, kPowName);
    return leave(enter(caller, false), 0.0L);  // +0, also for a negative zero base
  }
  const Fields bf = fields(base), ef = fields(exponent);
  const bool may_overflow =
      !is_normal(bf) || !is_normal(ef) || !power_within_range(bf, ef);  // infinities too
  const Frame f = enter(caller, may_overflow);
  pin(base);
  pin(exponent);
  if (base > 0) return leave(f, positive_power(caller, base, exponent));
  const extended e = magnitude(exponent);
  if (!(e >= 1 && e < kPowIntegerLimit && is_integral(ef))) {
    fail(caller, MathError::domain, kPowName);
  }
  const extended r = positive_power(caller, -base, exponent);
  return leave(f, is_odd(ef) ? -r : r);
}

}  // namespace

// Each function first tries its short path: an argument well inside the
// function's plain range and a caller under the programs' word. There the
// frame has nothing to do (no word to load, no error, no bound, no flag to
// clear) and the kernel gets the argument directly; its result is the one
// the whole frame would return. Everything else takes the frame.

extended exp(extended x) {
  if (magnitude_below(fields(x), kExpPlainBits) && under_program_word()) {
    return run(kExpInside, x);
  }
  return exp_in_frame(x);
}

// The short paths of sin and cos call their kernels as functions of their
// own. The programs are linked with link-time optimization, and compiled
// into tabfun1's loop the integer kernels' many working values crowd out
// the loop's own: the whole job took 5 % longer so, and a call costs 2 ns.
// tan keeps its kernel compiled in: a call would cost it as much as it
// saves tabfun2.
namespace {
[[gnu::noinline]] extended sin_kernel(const extended& x) {
  return run(kSin, x);
}
[[gnu::noinline]] extended cos_kernel(const extended& x) {
  return run(kCos, x);
}
}  // namespace

extended sin(extended x) {
  if (normal_below(fields(x), kTrigPlainBits) && !detail::process.no87 && under_program_word()) {
    return sin_kernel(x);
  }
  return sin_or_cos(x, Trig::sine, "sin");
}

extended cos(extended x) {
  if (magnitude_below(fields(x), kTrigPlainBits) && !detail::process.no87 && under_program_word()) {
    return cos_kernel(x);
  }
  return sin_or_cos(x, Trig::cosine, "cos");
}

// A pole divides by zero inside the kernel, as in the frame.
extended tan(extended x) {
  if (normal_below(fields(x), kTrigPlainBits) && under_program_word()) return run(kTan, x);
  return tan_in_frame(x);
}

extended log10(extended x) {
  const Fields f = fields(x);
  if (!f.negative && is_normal(f) && under_program_word()) return run(kLog10, x);
  return log10_in_frame(x);
}

extended pow(extended base, extended exponent) {
  const Fields b = fields(base);
  const Fields e = fields(exponent);
  if (is_normal(b) && is_normal(e) && power_within_range(b, e) && under_program_word()) {
    // A negative base takes an integral exponent: 1 <= |e| < 2^64 with no
    // fraction bits, odd when its units bit is set.
    if (is_integral(e)) {
      const std::uint32_t n = squaring_exponent(e);
      const extended r = n != 0 ? pow_integral(magnitude(base), n, e.negative)
                                : run(kPowGeneral, magnitude(base), exponent);
      return b.negative && is_odd(e) ? -r : r;
    }
    if (!b.negative) return run(kPowGeneral, base, exponent);
  }
  return pow_in_frame(base, exponent);
}

}  // namespace rtsup
