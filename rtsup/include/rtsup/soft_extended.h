// The x87 80-bit extended format in software, bit for bit.
//
// On a host without the 80-bit format every intermediate value of the
// programs is a SoftExtended. Its values, flags and stops are those of the
// x87 under the programs' control word: 64-bit significand, round to nearest
// with ties to even, invalid operation, division by zero and overflow
// stopping the program, denormal operand, underflow and inexact only flagged.
// It is checked against the hardware on x86-64 operand by operand, flags
// included, so a difference of behaviour is a bug here.
//
// The value is the x87 register image: a sign, a 15-bit biased exponent and a
// 64-bit significand with an explicit integer bit. Every encoding has a
// meaning, as on the hardware:
//   exponent 0, significand 0          zero
//   exponent 0, integer bit 0          denormal (value significand x 2^-16445)
//   exponent 0, integer bit 1          pseudo-denormal: read as exponent 1,
//                                      never produced
//   exponent 1..7FFE, integer bit 1    normal
//   exponent 7FFF, significand 8000..0 infinity
//   exponent 7FFF, integer bit 1       NaN; bit 62 set: quiet, else signalling
//   any other (integer bit 0 with a non-zero exponent: unnormals,
//   pseudo-infinities, pseudo-NaNs)    unsupported: an invalid operand
// The hardware's default NaN, the "real indefinite", has the sign set and the
// significand C000000000000000.
//
// Every operation is a pure function of its operands returning the result and
// the exception flags it raises (detail::soft_*; the tests and the sweep call
// these), wrapped by the operators, which add the flags to the sticky status
// of detail::soft_environment and, for an unmasked invalid operation, division
// by zero or overflow, call detail::soft_extended_trap before the result can
// be used: the program stops where the hardware trap would stop it. The masks
// of denormal, underflow and inexact are not read: those three always behave
// masked (an unmasked underflow would also change when it is raised).
//
// Rounding works on a 128-bit significand whose top bit is the integer bit and
// whose low 64 bits hold what lies below the last place (at least the
// rounding bit and a sticky bit), so one routine rounds every operation,
// normal and tiny results alike. The arithmetic is unsigned __int128 only: no
// host floating point, no heap, no exceptions, the same on every host.
//
// All of it is constexpr: literals, widened singles and whole expressions
// fold at compile time. A constant expression that would raise invalid
// operation, division by zero or overflow does not compile.
//
// The operators mirror what the compiler emits for the hardware type: the
// relations < <= > >= compare as fcomi does (any NaN raises invalid), == and
// != as fucomi (only a signalling NaN does).
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "rtsup/bit_cast.h"

namespace rtsup {

// The floating-point environment of the software type, in the x87 layouts.
struct SoftEnvironment {
  // Exception flags of the status word; the same bits of the control word
  // mask them.
  static constexpr std::uint16_t kInvalid = 0x0001;
  static constexpr std::uint16_t kDenormal = 0x0002;
  static constexpr std::uint16_t kZeroDivide = 0x0004;
  static constexpr std::uint16_t kOverflow = 0x0008;
  static constexpr std::uint16_t kUnderflow = 0x0010;
  static constexpr std::uint16_t kInexact = 0x0020;
  static constexpr std::uint16_t kAllFlags = 0x003F;
  // The exceptions that stop the program when unmasked.
  static constexpr std::uint16_t kTrapping = kInvalid | kZeroDivide | kOverflow;
  // The programs' control word: 64-bit precision, round to nearest, invalid,
  // zero divide and overflow unmasked. Precision and rounding are fixed.
  static constexpr std::uint16_t kProgramControl = 0x1332;

  std::uint16_t control;  // x87 control word; only the masks are read
  std::uint16_t status;   // sticky exception flags
};

namespace detail {

// Called with the sticky status word when an operation raises an unmasked
// trapping exception. The support layer defines it: it passes the status to
// soft_trap_handler, which by default writes the diagnostic and ends the
// program; a test may point the handler at one of its own, which must not
// return either.
[[noreturn]] void soft_extended_trap(std::uint16_t status);
using SoftTrapHandler = void (*)(std::uint16_t status);
extern SoftTrapHandler soft_trap_handler;

// The environment of the calling thread, as each thread has its own x87
// state: the programs run in one thread, the sweep tools in several.
inline thread_local SoftEnvironment soft_environment{SoftEnvironment::kProgramControl, 0};

}  // namespace detail

class SoftExtended {
 public:
  static constexpr std::uint16_t kSignBit = 0x8000;
  static constexpr std::uint16_t kExponentMask = 0x7FFF;
  static constexpr std::uint16_t kMaxExponent = 0x7FFF;  // infinities and NaNs
  static constexpr int kBias = 16383;
  static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

  // +0, like the programs' static variables.
  constexpr SoftExtended() = default;

  // The value of a host long double: its very bits where long double is the
  // x87 format; from binary128, rounded to nearest even to 64 bits. No flags:
  // this is how literals and the host library's results come in. Implicit,
  // so that literals such as 7.0L mix with extended values.
  constexpr SoftExtended(long double v);

  static constexpr SoftExtended from_bits(std::uint16_t sign_exponent, std::uint64_t significand) {
    SoftExtended x;
    x.se_ = sign_exponent;
    x.sig_ = significand;
    return x;
  }
  constexpr std::uint16_t sign_exponent() const { return se_; }
  constexpr std::uint64_t significand() const { return sig_; }
  constexpr bool negative() const { return (se_ & kSignBit) != 0; }
  constexpr std::uint16_t biased_exponent() const {
    return static_cast<std::uint16_t>(se_ & kExponentMask);
  }

  // The host value, for the host's libraries: exact (binary128 holds every
  // extended value; an unnormal becomes its value, a pseudo-NaN or
  // pseudo-infinity a NaN there).
  explicit constexpr operator long double() const;

  // Widens a single exactly, as the x87 loads it: a signalling NaN raises
  // invalid and becomes quiet, a denormal raises the denormal flag.
  static constexpr SoftExtended from_float(float v);

  // Rounds to single as the x87 stores it: to nearest even, overflow and
  // underflow against the single range, invalid for signalling and
  // unsupported operands.
  constexpr float to_float() const;

  friend constexpr bool same_bits(SoftExtended a, SoftExtended b) {
    return a.se_ == b.se_ && a.sig_ == b.sig_;
  }

 private:
  std::uint64_t sig_ = 0;
  std::uint16_t se_ = 0;
};

namespace detail {

using u128 = unsigned __int128;

struct SoftResult {
  SoftExtended value;
  std::uint16_t flags;
};

// A single's bits with the flags of the store.
struct SoftSingle {
  std::uint32_t bits;
  std::uint16_t flags;
};

enum class SoftOrder : std::uint8_t { less, equal, greater, unordered };
struct SoftComparison {
  SoftOrder order;
  std::uint16_t flags;
};

enum class SoftClass : std::uint8_t {
  zero,
  denormal,  // pseudo-denormals included
  normal,
  infinity,
  quiet_nan,
  signalling_nan,
  unsupported,
};

inline constexpr SoftExtended kSoftDefaultNaN = SoftExtended::from_bits(0xFFFF, 0xC000000000000000);
inline constexpr std::uint64_t kHalfUnit = std::uint64_t{1} << 63;  // in the low 64 bits

constexpr SoftClass soft_class(SoftExtended x) {
  const std::uint16_t e = x.biased_exponent();
  const std::uint64_t s = x.significand();
  if (e == 0) return s == 0 ? SoftClass::zero : SoftClass::denormal;
  if (e == SoftExtended::kMaxExponent) {
    if (!(s & SoftExtended::kIntegerBit)) return SoftClass::unsupported;
    if ((s << 1) == 0) return SoftClass::infinity;
    return (s & SoftExtended::kQuietBit) ? SoftClass::quiet_nan : SoftClass::signalling_nan;
  }
  return (s & SoftExtended::kIntegerBit) ? SoftClass::normal : SoftClass::unsupported;
}

constexpr bool is_nan(SoftClass c) {
  return c == SoftClass::quiet_nan || c == SoftClass::signalling_nan;
}

constexpr std::uint16_t sign_of(bool negative) {
  return negative ? SoftExtended::kSignBit : std::uint16_t{0};
}
constexpr SoftExtended soft_zero(bool negative) {
  return SoftExtended::from_bits(sign_of(negative), 0);
}
constexpr SoftExtended soft_infinity(bool negative) {
  return SoftExtended::from_bits(sign_of(negative) | SoftExtended::kMaxExponent,
                                 SoftExtended::kIntegerBit);
}

constexpr int leading_zeros(u128 x) {
  const auto hi = static_cast<std::uint64_t>(x >> 64);
  const auto lo = static_cast<std::uint64_t>(x);
  return hi ? std::countl_zero(hi) : 64 + std::countl_zero(lo);
}

// x >> n, with every bit shifted out ORed into bit 0.
constexpr u128 shift_right_sticky(u128 x, int n) {
  if (n <= 0) return x;
  if (n >= 128) return x != 0;
  return (x >> n) | ((x << (128 - n)) != 0);
}

// A finite non-zero operand as significand x 2^(exponent - bias - 63) with
// the integer bit set: denormals are normalized, below exponent 1.
struct Unpacked {
  int exponent;
  std::uint64_t significand;
};
constexpr Unpacked unpack_normalized(SoftExtended x) {
  const std::uint64_t s = x.significand();
  if (x.biased_exponent() != 0) return {x.biased_exponent(), s};
  const int shift = std::countl_zero(s);
  return {1 - shift, s << shift};
}

// The exponent that the significand is read with: a denormal's is 1.
constexpr int effective_exponent(SoftExtended x) {
  return x.biased_exponent() == 0 ? 1 : x.biased_exponent();
}

// Whether hi:lo, cut after hi, rounds up: to nearest, ties to even.
constexpr std::uint64_t round_up(std::uint64_t hi, std::uint64_t lo) {
  return static_cast<std::uint64_t>(lo > kHalfUnit) |
         (static_cast<std::uint64_t>(lo == kHalfUnit) & hi);
}

// Results that overflow or may be tiny, away from the fast path.
[[gnu::noinline]] constexpr SoftResult round_pack_edge(bool negative, int exponent, u128 sig,
                                                       std::uint16_t flags) {
  const std::uint16_t sign = sign_of(negative);
  auto hi = static_cast<std::uint64_t>(sig >> 64);
  auto lo = static_cast<std::uint64_t>(sig);
  std::uint64_t r = hi + round_up(hi, lo);
  int e = exponent;
  if (r == 0) {  // carried out of the significand
    r = SoftExtended::kIntegerBit;
    ++e;
  }
  if (e >= SoftExtended::kMaxExponent) {
    return {soft_infinity(negative), static_cast<std::uint16_t>(flags | SoftEnvironment::kOverflow |
                                                                SoftEnvironment::kInexact)};
  }
  if (e >= 1) {
    return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), r),
            static_cast<std::uint16_t>(flags | (lo ? SoftEnvironment::kInexact : 0))};
  }
  // Tiny: denormalize from the unrounded value and round once there.
  const u128 d = shift_right_sticky(sig, 1 - exponent);
  hi = static_cast<std::uint64_t>(d >> 64);
  lo = static_cast<std::uint64_t>(d);
  r = hi + round_up(hi, lo);  // d < 2^127: no carry out
  if (lo) flags |= SoftEnvironment::kUnderflow | SoftEnvironment::kInexact;
  // Rounding up into the integer bit gives the smallest normal.
  return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | (r >> 63)), r), flags};
}

// Rounds value = sig / 2^127 x 2^(exponent - bias), sig's top bit set, to a
// 64-bit significand. Tininess is judged after rounding, as the x87 does,
// but rounding at 64 bits with the exponent unbounded: a result that rounds
// up to the smallest normal there is not tiny. With underflow masked only a
// tiny and inexact result raises underflow.
constexpr SoftResult round_pack(bool negative, int exponent, u128 sig, std::uint16_t flags) {
  // Below the top exponent even a carry cannot overflow.
  if (exponent < 1 || exponent >= SoftExtended::kMaxExponent - 1) {
    return round_pack_edge(negative, exponent, sig, flags);
  }
  const auto hi = static_cast<std::uint64_t>(sig >> 64);
  const auto lo = static_cast<std::uint64_t>(sig);
  std::uint64_t r = hi + round_up(hi, lo);
  int e = exponent;
  if (r == 0) {
    r = SoftExtended::kIntegerBit;
    ++e;
  }
  return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign_of(negative) | e), r),
          static_cast<std::uint16_t>(flags | (lo ? SoftEnvironment::kInexact : 0))};
}

constexpr SoftResult soft_invalid() {
  return {kSoftDefaultNaN, SoftEnvironment::kInvalid};
}

// The NaN result of an operation with a NaN operand and no unsupported one.
// The x87 prefers a quiet NaN to a signalling one, else the larger
// significand; on equal significands the positive one. The result is quiet;
// a signalling operand raises invalid.
constexpr SoftResult propagate_nan(SoftExtended a, SoftClass ca, SoftExtended b, SoftClass cb) {
  const bool signalling = ca == SoftClass::signalling_nan || cb == SoftClass::signalling_nan;
  SoftExtended pick = a;
  if (!is_nan(ca)) {
    pick = b;
  } else if (is_nan(cb)) {
    if (ca != cb) {
      pick = ca == SoftClass::quiet_nan ? a : b;
    } else if (b.significand() > a.significand() ||
               (b.significand() == a.significand() && !b.negative())) {
      pick = b;
    }
  }
  return {
      SoftExtended::from_bits(pick.sign_exponent(), pick.significand() | SoftExtended::kQuietBit),
      signalling ? SoftEnvironment::kInvalid : std::uint16_t{0}};
}

constexpr std::uint16_t denormal_flag(SoftClass a, SoftClass b) {
  return (a == SoftClass::denormal || b == SoftClass::denormal) ? SoftEnvironment::kDenormal
                                                                : std::uint16_t{0};
}

// Operands at least one of which is a zero, an infinity, a NaN or
// unsupported: the cases that are decided before any arithmetic.
enum class SoftOp : std::uint8_t { add, multiply, divide };

constexpr SoftResult soft_special(SoftOp op, SoftExtended a, SoftClass ca, bool na, SoftExtended b,
                                  SoftClass cb, bool nb) {
  if (ca == SoftClass::unsupported || cb == SoftClass::unsupported) return soft_invalid();
  if (is_nan(ca) || is_nan(cb)) return propagate_nan(a, ca, b, cb);
  const std::uint16_t flags = denormal_flag(ca, cb);
  const bool ia = ca == SoftClass::infinity, ib = cb == SoftClass::infinity;
  const bool za = ca == SoftClass::zero, zb = cb == SoftClass::zero;
  switch (op) {
    case SoftOp::add:
      if (ia && ib) return na == nb ? SoftResult{a, 0} : soft_invalid();
      if (ia) return {a, flags};
      if (ib) return {soft_infinity(nb), flags};
      return {soft_zero(na && nb), flags};  // both zero: only -0 + -0 is -0
    case SoftOp::multiply:
      if ((ia && zb) || (za && ib)) return soft_invalid();
      if (ia || ib) return {soft_infinity(na != nb), flags};
      return {soft_zero(na != nb), flags};
    case SoftOp::divide:
      if ((ia && ib) || (za && zb)) return soft_invalid();
      if (ia) return {soft_infinity(na != nb), flags};
      if (ib || za) return {soft_zero(na != nb), flags};
      // Division by zero outranks the denormal operand.
      return {soft_infinity(na != nb), SoftEnvironment::kZeroDivide};
  }
  return soft_invalid();
}

constexpr bool finite_nonzero(SoftClass c) {
  return c == SoftClass::normal || c == SoftClass::denormal;
}

// Both operands normal: the case worth a path of its own. Every other
// operation goes through the classes, out of line.
constexpr bool both_normal(SoftExtended a, SoftExtended b) {
  const auto normal = [](SoftExtended x) {
    return static_cast<std::uint16_t>(x.biased_exponent() - 1) < SoftExtended::kMaxExponent - 1 &&
           (x.significand() & SoftExtended::kIntegerBit);
  };
  return normal(a) && normal(b);
}

// The sum of two finite values, non-zero or not, with their exponents as
// read (a denormal's is 1).
constexpr SoftResult add_finite(int ea, std::uint64_t ma, bool na, int eb, std::uint64_t mb,
                                bool nb, std::uint16_t flags) {
  // The larger magnitude first.
  const bool swap = ea < eb || (ea == eb && ma < mb);
  const int eh = swap ? eb : ea, el = swap ? ea : eb;
  const std::uint64_t mh = swap ? mb : ma, ml = swap ? ma : mb;
  const bool negative = swap ? nb : na;
  // 63 bits below the last place, one above for a carry; only a shift past
  // them needs a sticky bit.
  const int d = eh - el;
  const u128 x = static_cast<u128>(mh) << 63;
  u128 y = static_cast<u128>(ml) << 63;
  y = d < 64 ? y >> d : shift_right_sticky(y, d);
  const u128 s = na == nb ? x + y : x - y;
  if (s == 0) return {soft_zero(false), flags};  // exact cancellation is +0
  const int shift = leading_zeros(s);
  return round_pack(negative, eh + 1 - shift, s << shift, flags);
}

[[gnu::noinline]] constexpr SoftResult add_classified(SoftExtended a, SoftExtended b, bool na,
                                                      bool nb) {
  const SoftClass ca = soft_class(a), cb = soft_class(b);
  if (!(ca <= SoftClass::normal && cb <= SoftClass::normal) ||
      (ca == SoftClass::zero && cb == SoftClass::zero)) {
    return soft_special(SoftOp::add, a, ca, na, b, cb, nb);
  }
  return add_finite(effective_exponent(a), a.significand(), na, effective_exponent(b),
                    b.significand(), nb, denormal_flag(ca, cb));
}

// a + b, or a - b when `subtract`.
constexpr SoftResult soft_add(SoftExtended a, SoftExtended b, bool subtract) {
  const bool na = a.negative(), nb = b.negative() != subtract;
  if (!both_normal(a, b)) return add_classified(a, b, na, nb);
  return add_finite(a.biased_exponent(), a.significand(), na, b.biased_exponent(), b.significand(),
                    nb, 0);
}

constexpr SoftResult multiply_finite(Unpacked a, Unpacked b, bool negative, std::uint16_t flags) {
  u128 p = static_cast<u128>(a.significand) * b.significand;  // in [2^126, 2^128)
  int e = a.exponent + b.exponent - SoftExtended::kBias + 1;
  if (!(p >> 127)) {
    p <<= 1;
    --e;
  }
  return round_pack(negative, e, p, flags);
}

[[gnu::noinline]] constexpr SoftResult multiply_classified(SoftExtended a, SoftExtended b) {
  const SoftClass ca = soft_class(a), cb = soft_class(b);
  if (!finite_nonzero(ca) || !finite_nonzero(cb)) {
    return soft_special(SoftOp::multiply, a, ca, a.negative(), b, cb, b.negative());
  }
  return multiply_finite(unpack_normalized(a), unpack_normalized(b), a.negative() != b.negative(),
                         denormal_flag(ca, cb));
}

constexpr SoftResult soft_multiply(SoftExtended a, SoftExtended b) {
  if (!both_normal(a, b)) return multiply_classified(a, b);
  return multiply_finite({a.biased_exponent(), a.significand()},
                         {b.biased_exponent(), b.significand()}, a.negative() != b.negative(), 0);
}

// The 64-bit quotient and remainder of (hi:lo) / d, for hi < d.
struct Division {
  std::uint64_t quotient, remainder;
};
constexpr Division divide_128_by_64(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) {
#if defined(__x86_64__)
  if (!std::is_constant_evaluated()) {
    // One instruction instead of the generic 128-bit division routine.
    std::uint64_t q, r;
    asm("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    return {q, r};
  }
#endif
  const u128 n = static_cast<u128>(hi) << 64 | lo;
  return {static_cast<std::uint64_t>(n / d), static_cast<std::uint64_t>(n % d)};
}

constexpr SoftResult divide_finite(Unpacked a, Unpacked b, bool negative, std::uint16_t flags) {
  // A 64-bit quotient with its integer bit set: ma 2^63 / mb or ma 2^64 / mb.
  int e = a.exponent - b.exponent + SoftExtended::kBias;
  Division q{};
  if (a.significand >= b.significand) {
    q = divide_128_by_64(a.significand >> 1, a.significand << 63, b.significand);
  } else {
    q = divide_128_by_64(a.significand, 0, b.significand);
    --e;
  }
  // The remainder against half the divisor gives the rounding bit, its being
  // non-zero the sticky bit.
  std::uint64_t below = 0;
  if (q.remainder != 0) {
    const u128 twice = static_cast<u128>(q.remainder) << 1;
    below = twice > b.significand ? kHalfUnit | 1 : twice == b.significand ? kHalfUnit : 1;
  }
  return round_pack(negative, e, static_cast<u128>(q.quotient) << 64 | below, flags);
}

[[gnu::noinline]] constexpr SoftResult divide_classified(SoftExtended a, SoftExtended b) {
  const SoftClass ca = soft_class(a), cb = soft_class(b);
  if (!finite_nonzero(ca) || !finite_nonzero(cb)) {
    return soft_special(SoftOp::divide, a, ca, a.negative(), b, cb, b.negative());
  }
  return divide_finite(unpack_normalized(a), unpack_normalized(b), a.negative() != b.negative(),
                       denormal_flag(ca, cb));
}

constexpr SoftResult soft_divide(SoftExtended a, SoftExtended b) {
  if (!both_normal(a, b)) return divide_classified(a, b);
  return divide_finite({a.biased_exponent(), a.significand()},
                       {b.biased_exponent(), b.significand()}, a.negative() != b.negative(), 0);
}

// Finite values ordered, by magnitude as (exponent read, significand) with
// zeros of either sign equal. A pseudo-denormal equals the normal of
// exponent 1 with the same significand.
constexpr SoftOrder order_finite(SoftExtended a, bool za, SoftExtended b, bool zb) {
  const u128 ka = za ? 0 : static_cast<u128>(effective_exponent(a)) << 64 | a.significand();
  const u128 kb = zb ? 0 : static_cast<u128>(effective_exponent(b)) << 64 | b.significand();
  const bool na = a.negative() && ka != 0, nb = b.negative() && kb != 0;
  if (na != nb) return na ? SoftOrder::less : SoftOrder::greater;
  if (ka == kb) return SoftOrder::equal;
  return (ka < kb) != na ? SoftOrder::less : SoftOrder::greater;
}

[[gnu::noinline]] constexpr SoftComparison compare_classified(SoftExtended a, SoftExtended b,
                                                              bool signalling) {
  const SoftClass ca = soft_class(a), cb = soft_class(b);
  if (ca == SoftClass::unsupported || cb == SoftClass::unsupported) {
    return {SoftOrder::unordered, SoftEnvironment::kInvalid};
  }
  if (is_nan(ca) || is_nan(cb)) {
    const bool raise =
        signalling || ca == SoftClass::signalling_nan || cb == SoftClass::signalling_nan;
    return {SoftOrder::unordered, raise ? SoftEnvironment::kInvalid : std::uint16_t{0}};
  }
  return {order_finite(a, ca == SoftClass::zero, b, cb == SoftClass::zero), denormal_flag(ca, cb)};
}

// fcomi (signalling: any NaN raises invalid) or fucomi (only a signalling
// NaN does). Both raise the denormal flag for a denormal operand when the
// comparison is ordered.
constexpr SoftComparison soft_compare(SoftExtended a, SoftExtended b, bool signalling) {
  if (!both_normal(a, b)) return compare_classified(a, b, signalling);
  return {order_finite(a, false, b, false), 0};
}

// flds: a single widened exactly.
constexpr SoftResult soft_from_single(std::uint32_t f) {
  const bool negative = (f >> 31) != 0;
  const std::uint16_t sign = sign_of(negative);
  const auto exponent = static_cast<int>((f >> 23) & 0xFF);
  const std::uint32_t fraction = f & 0x7FFFFF;
  constexpr int kSingleBias = 127;
  if (exponent == 0xFF) {
    if (fraction == 0) return {soft_infinity(negative), 0};
    const bool quiet = (fraction & 0x400000) != 0;
    const std::uint64_t s = SoftExtended::kIntegerBit | SoftExtended::kQuietBit |
                            static_cast<std::uint64_t>(fraction) << 40;
    return {SoftExtended::from_bits(sign | SoftExtended::kMaxExponent, s),
            quiet ? std::uint16_t{0} : SoftEnvironment::kInvalid};
  }
  if (exponent == 0) {
    if (fraction == 0) return {soft_zero(negative), 0};
    // fraction x 2^-149, its top bit at position p.
    const int p = 31 - std::countl_zero(fraction);
    const auto s = static_cast<std::uint64_t>(fraction) << (63 - p);
    const int e = p - 149 + SoftExtended::kBias;
    return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), s),
            SoftEnvironment::kDenormal};
  }
  const std::uint64_t s = static_cast<std::uint64_t>(fraction | 0x800000) << 40;
  const int e = exponent - kSingleBias + SoftExtended::kBias;
  return {SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), s), 0};
}

// fstps: rounded to 24 bits against the single range. Tininess after
// rounding, as for the extended results.
constexpr SoftSingle soft_to_single(SoftExtended x) {
  constexpr std::uint32_t kSingleInfinity = 0x7F800000;
  constexpr std::uint32_t kSingleDefaultNaN = 0xFFC00000;
  constexpr std::uint32_t kSingleQuiet = 0x00400000;
  const std::uint32_t sign = x.negative() ? 0x80000000u : 0u;
  switch (soft_class(x)) {
    case SoftClass::unsupported:
      return {kSingleDefaultNaN, SoftEnvironment::kInvalid};
    case SoftClass::quiet_nan:
    case SoftClass::signalling_nan: {
      const auto fraction = static_cast<std::uint32_t>(x.significand() >> 40) & 0x7FFFFF;
      const bool signalling = !(x.significand() & SoftExtended::kQuietBit);
      return {sign | kSingleInfinity | kSingleQuiet | fraction,
              signalling ? SoftEnvironment::kInvalid : std::uint16_t{0}};
    }
    case SoftClass::infinity:
      return {sign | kSingleInfinity, 0};
    case SoftClass::zero:
      return {sign, 0};
    case SoftClass::denormal:
    case SoftClass::normal:
      break;
  }
  std::uint16_t flags = 0;
  const Unpacked u = unpack_normalized(x);
  // The single's biased exponent, and the value's 64 bits at the top of 128.
  int e = u.exponent - SoftExtended::kBias + 127;
  const u128 v = static_cast<u128>(u.significand) << 64;
  constexpr int kDropped = 128 - 24;
  constexpr u128 kRest = (static_cast<u128>(1) << kDropped) - 1;
  constexpr u128 kHalf = static_cast<u128>(1) << (kDropped - 1);
  const auto round = [](u128 w) {
    const auto keep = static_cast<std::uint32_t>(w >> kDropped);
    const u128 rest = w & kRest;
    return keep + static_cast<std::uint32_t>(rest > kHalf || (rest == kHalf && (keep & 1)));
  };
  std::uint32_t r = round(v);
  if (r >> 24) {
    r >>= 1;
    ++e;
  }
  if (e >= 0xFF) {
    return {sign | kSingleInfinity, SoftEnvironment::kOverflow | SoftEnvironment::kInexact};
  }
  if (e >= 1) {
    if (v & kRest) flags |= SoftEnvironment::kInexact;
    return {sign | static_cast<std::uint32_t>(e) << 23 | (r & 0x7FFFFF), flags};
  }
  const int unrounded = u.exponent - SoftExtended::kBias + 127;
  const u128 d = shift_right_sticky(v, 1 - unrounded);
  if (d & kRest) flags |= SoftEnvironment::kUnderflow | SoftEnvironment::kInexact;
  return {sign | round(d), flags};  // a carry into bit 23 is the smallest normal
}

// binary128 bits to extended, rounded to nearest even; NaNs keep their sign,
// quietness and the top of their payload.
constexpr SoftExtended soft_from_binary128(u128 bits) {
  constexpr int kFraction = 112;
  constexpr int kDropped = kFraction - 63;  // fraction bits below the 64-bit significand
  constexpr u128 kFractionMask = (static_cast<u128>(1) << kFraction) - 1;
  const bool negative = (bits >> 127) != 0;
  const std::uint16_t sign = sign_of(negative);
  const auto e = static_cast<std::uint16_t>((bits >> kFraction) & SoftExtended::kExponentMask);
  const u128 fraction = bits & kFractionMask;
  if (e == SoftExtended::kMaxExponent) {
    if (fraction == 0) return soft_infinity(negative);
    auto s = static_cast<std::uint64_t>(fraction >> kDropped);
    if ((s << 1) == 0) s |= 1;  // the payload was below the kept bits: stay a NaN
    return SoftExtended::from_bits(sign | e, s | SoftExtended::kIntegerBit);
  }
  // Same exponent bias and range: only the significand is rounded. A
  // binary128 denormal becomes an extended denormal or zero.
  const u128 m = e == 0 ? fraction : fraction | static_cast<u128>(1) << kFraction;
  const auto keep = static_cast<std::uint64_t>(m >> kDropped);
  const u128 rest = m & ((static_cast<u128>(1) << kDropped) - 1);
  const u128 half = static_cast<u128>(1) << (kDropped - 1);
  std::uint64_t s = keep + (rest > half || (rest == half && (keep & 1)));
  int exponent = e;
  if (e != 0 && s == 0) {  // carried out
    s = SoftExtended::kIntegerBit;
    ++exponent;
    if (exponent == SoftExtended::kMaxExponent) return soft_infinity(negative);
  } else if (e == 0 && (s & SoftExtended::kIntegerBit)) {
    exponent = 1;  // a denormal rounded up to the smallest normal
  }
  return SoftExtended::from_bits(static_cast<std::uint16_t>(sign | exponent), s);
}

constexpr u128 soft_to_binary128(SoftExtended x) {
  constexpr int kFraction = 112;
  constexpr int kShift = kFraction - 63;
  const u128 sign = static_cast<u128>(x.negative()) << 127;
  const std::uint64_t s = x.significand();
  const SoftClass c = soft_class(x);
  if (x.biased_exponent() == SoftExtended::kMaxExponent) {
    const std::uint64_t payload = s & ~SoftExtended::kIntegerBit;
    if (c == SoftClass::infinity)
      return sign | static_cast<u128>(SoftExtended::kMaxExponent) << kFraction;
    // A pseudo-infinity (no payload) becomes the default NaN's payload.
    const u128 p = payload ? payload : SoftExtended::kQuietBit;
    return sign | static_cast<u128>(SoftExtended::kMaxExponent) << kFraction | p << kShift;
  }
  if (s == 0) return sign;  // zeros, and unnormals of significand 0
  // value = s x 2^(exponent - bias - 63); binary128 shares bias and minimum.
  const int shift = std::countl_zero(s);
  const int exponent = effective_exponent(x) - shift;
  if (exponent >= 1) {
    const u128 m = static_cast<u128>(s << shift) << kShift;
    return sign | static_cast<u128>(exponent) << kFraction |
           (m & ((static_cast<u128>(1) << kFraction) - 1));
  }
  return sign | static_cast<u128>(s) << (kShift + effective_exponent(x) - 1);
}

#if LDBL_MANT_DIG == 64
// The x87 memory image of a long double on an x87 host (little-endian).
struct X87Image {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};
struct X87ImagePadded {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::uint16_t padding[(sizeof(long double) - 10) / 2];
};

constexpr SoftExtended soft_from_host(long double v) {
  const auto image = rtsup::bit_cast<X87Image>(v);
  return SoftExtended::from_bits(image.sign_exponent, image.significand);
}
constexpr long double soft_to_host(SoftExtended x) {
  return rtsup::bit_cast<long double>(X87ImagePadded{x.significand(), x.sign_exponent(), {}});
}
#elif LDBL_MANT_DIG == 113
constexpr SoftExtended soft_from_host(long double v) {
  return soft_from_binary128(rtsup::bit_cast<u128>(v));
}
constexpr long double soft_to_host(SoftExtended x) {
  return rtsup::bit_cast<long double>(soft_to_binary128(x));
}
#else
#error "long double must be the x87 format or binary128"
#endif

// Not constexpr: reaching it in a constant expression stops the compilation.
inline void trapping_exception_in_constant_expression() {}

inline void soft_raise(std::uint16_t flags) {
  SoftEnvironment& env = soft_environment;
  env.status = static_cast<std::uint16_t>(env.status | flags);
  if (flags & SoftEnvironment::kTrapping & ~env.control) soft_extended_trap(env.status);
}

// The flags of an operation reach the environment, and a trap fires, before
// the caller sees the result.
constexpr void soft_deliver(std::uint16_t flags) {
  if (std::is_constant_evaluated()) {
    if (flags & SoftEnvironment::kTrapping) trapping_exception_in_constant_expression();
  } else if (flags) {
    soft_raise(flags);
  }
}

constexpr SoftExtended soft_deliver(SoftResult r) {
  soft_deliver(r.flags);
  return r.value;
}

constexpr SoftOrder soft_deliver(SoftComparison c) {
  soft_deliver(c.flags);
  return c.order;
}

}  // namespace detail

constexpr SoftExtended::SoftExtended(long double v) : SoftExtended(detail::soft_from_host(v)) {}

constexpr SoftExtended::operator long double() const {
  return detail::soft_to_host(*this);
}

constexpr SoftExtended SoftExtended::from_float(float v) {
  return detail::soft_deliver(detail::soft_from_single(rtsup::bit_cast<std::uint32_t>(v)));
}

constexpr float SoftExtended::to_float() const {
  const detail::SoftSingle s = detail::soft_to_single(*this);
  detail::soft_deliver(s.flags);
  return rtsup::bit_cast<float>(s.bits);
}

// fchs: only the sign changes, NaNs included; no flags.
constexpr SoftExtended operator-(SoftExtended a) {
  return SoftExtended::from_bits(a.sign_exponent() ^ SoftExtended::kSignBit, a.significand());
}
constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
  return detail::soft_deliver(detail::soft_add(a, b, false));
}
constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) {
  return detail::soft_deliver(detail::soft_add(a, b, true));
}
constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
  return detail::soft_deliver(detail::soft_multiply(a, b));
}
constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) {
  return detail::soft_deliver(detail::soft_divide(a, b));
}
constexpr SoftExtended& operator+=(SoftExtended& a, SoftExtended b) {
  return a = a + b;
}
constexpr SoftExtended& operator-=(SoftExtended& a, SoftExtended b) {
  return a = a - b;
}
constexpr SoftExtended& operator*=(SoftExtended& a, SoftExtended b) {
  return a = a * b;
}
constexpr SoftExtended& operator/=(SoftExtended& a, SoftExtended b) {
  return a = a / b;
}

// As the compiler compiles them for the hardware type: == and != with the
// quiet comparison (fucomi), the relations with the signalling one (fcomi),
// so a NaN in a relation raises invalid, which stops the programs. Unordered
// operands are unequal and in no relation.
constexpr bool operator==(SoftExtended a, SoftExtended b) {
  return detail::soft_deliver(detail::soft_compare(a, b, false)) == detail::SoftOrder::equal;
}
constexpr bool operator!=(SoftExtended a, SoftExtended b) {
  return !(a == b);
}
constexpr bool operator<(SoftExtended a, SoftExtended b) {
  return detail::soft_deliver(detail::soft_compare(a, b, true)) == detail::SoftOrder::less;
}
constexpr bool operator>(SoftExtended a, SoftExtended b) {
  return detail::soft_deliver(detail::soft_compare(a, b, true)) == detail::SoftOrder::greater;
}
constexpr bool operator<=(SoftExtended a, SoftExtended b) {
  const detail::SoftOrder o = detail::soft_deliver(detail::soft_compare(a, b, true));
  return o == detail::SoftOrder::less || o == detail::SoftOrder::equal;
}
constexpr bool operator>=(SoftExtended a, SoftExtended b) {
  const detail::SoftOrder o = detail::soft_deliver(detail::soft_compare(a, b, true));
  return o == detail::SoftOrder::greater || o == detail::SoftOrder::equal;
}

}  // namespace rtsup
