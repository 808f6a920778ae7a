// The operations of the software extended type: add, multiply, divide and
// compare, each a pure function of its operands that returns the result and
// the exception flags the x87 raises for it.
//
// Both operands normal is the case with a path of its own; every other goes
// through the operands' classes, out of line: zeros, infinities, NaNs and
// unsupported encodings are decided before any arithmetic, denormals are
// normalized and raise the denormal flag.
#pragma once

#include <cstdint>

#include "rtsup/soft/format.h"
#include "rtsup/soft/rounding.h"
#include "rtsup/uint128.h"
#include "rtsup/x87_words.h"

namespace rtsup::soft {

constexpr Result invalid() {
  return {kDefaultNaN, x87::kFlagInvalid};
}

// The NaN result of an operation with a NaN operand and no unsupported one.
// The x87 prefers a quiet NaN to a signalling one, else the larger
// significand; on equal significands the positive one. The result is quiet;
// a signalling operand raises invalid.
constexpr Result propagate_nan(SoftExtended a, Class ca, SoftExtended b, Class cb) {
  const bool signalling = ca == Class::signalling_nan || cb == Class::signalling_nan;
  SoftExtended pick = a;
  if (!is_nan(ca)) {
    pick = b;
  } else if (is_nan(cb)) {
    if (ca != cb) {
      pick = ca == Class::quiet_nan ? a : b;
    } else if (b.significand() > a.significand() ||
               (b.significand() == a.significand() && !b.negative())) {
      pick = b;
    }
  }
  return {
      SoftExtended::from_bits(pick.sign_exponent(), pick.significand() | SoftExtended::kQuietBit),
      signalling ? x87::kFlagInvalid : std::uint16_t{0}};
}

constexpr std::uint16_t denormal_flag(Class a, Class b) {
  return (a == Class::denormal || b == Class::denormal) ? x87::kFlagDenormal : std::uint16_t{0};
}

// Operands at least one of which is a zero, an infinity, a NaN or
// unsupported: the cases that are decided before any arithmetic.
enum class Op : std::uint8_t { add, multiply, divide };

constexpr Result special(Op op, SoftExtended a, Class ca, bool na, SoftExtended b, Class cb,
                         bool nb) {
  if (ca == Class::unsupported || cb == Class::unsupported) return invalid();
  if (is_nan(ca) || is_nan(cb)) return propagate_nan(a, ca, b, cb);
  const std::uint16_t flags = denormal_flag(ca, cb);
  const bool ia = ca == Class::infinity, ib = cb == Class::infinity;
  const bool za = ca == Class::zero, zb = cb == Class::zero;
  switch (op) {
    case Op::add:
      if (ia && ib) return na == nb ? Result{a, 0} : invalid();
      if (ia) return {a, flags};
      if (ib) return {infinity(nb), flags};
      return {zero(na && nb), flags};  // both zero: only -0 + -0 is -0
    case Op::multiply:
      if ((ia && zb) || (za && ib)) return invalid();
      if (ia || ib) return {infinity(na != nb), flags};
      return {zero(na != nb), flags};
    case Op::divide:
      if ((ia && ib) || (za && zb)) return invalid();
      if (ia) return {infinity(na != nb), flags};
      if (ib || za) return {zero(na != nb), flags};
      // Division by zero outranks the denormal operand.
      return {infinity(na != nb), x87::kFlagZeroDivide};
  }
  return invalid();
}

// The sum of two finite values, non-zero or not, with their exponents as
// read (a denormal's is 1).
constexpr Result add_finite(int ea, std::uint64_t ma, bool na, int eb, std::uint64_t mb, bool nb,
                            std::uint16_t flags) {
  // The larger magnitude first.
  const bool swap = ea < eb || (ea == eb && ma < mb);
  const int eh = swap ? eb : ea, el = swap ? ea : eb;
  const std::uint64_t mh = swap ? mb : ma, ml = swap ? ma : mb;
  const bool negative = swap ? nb : na;
  // 63 bits below the last place, one above for a carry; only a shift past
  // them needs a sticky bit.
  const int d = eh - el;
  const wide::U128 x = wide::shift_left({0, mh}, 63);
  wide::U128 y = wide::shift_left({0, ml}, 63);
  y = d < 64 ? wide::shift_right(y, d) : wide::shift_right_sticky(y, d);
  const wide::U128 s = na == nb ? wide::add(x, y) : wide::subtract(x, y);
  if (s == wide::U128{0, 0}) return {zero(false), flags};  // exact cancellation is +0
  const int shift = wide::leading_zeros(s);
  return round_pack(negative, eh + 1 - shift, wide::shift_left(s, shift), flags);
}

[[gnu::noinline]] constexpr Result add_classified(SoftExtended a, SoftExtended b, bool na,
                                                  bool nb) {
  const Class ca = classify(a), cb = classify(b);
  if (!(ca <= Class::normal && cb <= Class::normal) || (ca == Class::zero && cb == Class::zero)) {
    return special(Op::add, a, ca, na, b, cb, nb);
  }
  return add_finite(effective_exponent(a), a.significand(), na, effective_exponent(b),
                    b.significand(), nb, denormal_flag(ca, cb));
}

// a + b, or a - b when `subtract`.
constexpr Result add(SoftExtended a, SoftExtended b, bool subtract) {
  const bool na = a.negative(), nb = b.negative() != subtract;
  if (!both_normal(a, b)) return add_classified(a, b, na, nb);
  return add_finite(a.biased_exponent(), a.significand(), na, b.biased_exponent(), b.significand(),
                    nb, 0);
}

constexpr Result multiply_finite(Unpacked a, Unpacked b, bool negative, std::uint16_t flags) {
  wide::U128 p = wide::multiply(a.significand, b.significand);  // in [2^126, 2^128)
  int e = a.exponent + b.exponent - SoftExtended::kBias + 1;
  if (!(p.hi >> 63)) {
    p = wide::shift_left(p, 1);
    --e;
  }
  return round_pack(negative, e, p, flags);
}

[[gnu::noinline]] constexpr Result multiply_classified(SoftExtended a, SoftExtended b) {
  const Class ca = classify(a), cb = classify(b);
  if (!finite_nonzero(ca) || !finite_nonzero(cb)) {
    return special(Op::multiply, a, ca, a.negative(), b, cb, b.negative());
  }
  return multiply_finite(unpack_normalized(a), unpack_normalized(b), a.negative() != b.negative(),
                         denormal_flag(ca, cb));
}

constexpr Result multiply(SoftExtended a, SoftExtended b) {
  if (!both_normal(a, b)) return multiply_classified(a, b);
  return multiply_finite({a.biased_exponent(), a.significand()},
                         {b.biased_exponent(), b.significand()}, a.negative() != b.negative(), 0);
}

// The quotient of two significands with their integer bits set, as a
// 64-bit significand with its integer bit set: ma 2^63 / mb, or ma 2^64 /
// mb one place down (`down`), and what lies below its last place as a
// rounding bit and a sticky bit.
struct SignificandQuotient {
  std::uint64_t quotient, below;
  int down;
};
constexpr SignificandQuotient divide_significands(std::uint64_t ma, std::uint64_t mb) {
  const bool down = ma < mb;
  const wide::Division q = down ? wide::divide({ma, 0}, mb) : wide::divide({ma >> 1, ma << 63}, mb);
  // The remainder against half the divisor gives the rounding bit, its being
  // non-zero the sticky bit.
  std::uint64_t below = 0;
  if (q.remainder != 0) {
    const std::uint64_t rest = mb - q.remainder;  // 2 r > d exactly when r > d - r
    below = q.remainder > rest ? kHalfUnit | 1 : q.remainder == rest ? kHalfUnit : 1;
  }
  return {q.quotient, below, down ? 1 : 0};
}

constexpr Result divide_finite(Unpacked a, Unpacked b, bool negative, std::uint16_t flags) {
  const SignificandQuotient q = divide_significands(a.significand, b.significand);
  const int e = a.exponent - b.exponent + SoftExtended::kBias - q.down;
  return round_pack(negative, e, {q.quotient, q.below}, flags);
}

[[gnu::noinline]] constexpr Result divide_classified(SoftExtended a, SoftExtended b) {
  const Class ca = classify(a), cb = classify(b);
  if (!finite_nonzero(ca) || !finite_nonzero(cb)) {
    return special(Op::divide, a, ca, a.negative(), b, cb, b.negative());
  }
  return divide_finite(unpack_normalized(a), unpack_normalized(b), a.negative() != b.negative(),
                       denormal_flag(ca, cb));
}

constexpr Result divide(SoftExtended a, SoftExtended b) {
  if (!both_normal(a, b)) return divide_classified(a, b);
  return divide_finite({a.biased_exponent(), a.significand()},
                       {b.biased_exponent(), b.significand()}, a.negative() != b.negative(), 0);
}

enum class Order : std::uint8_t { less, equal, greater, unordered };
struct Comparison {
  Order order;
  std::uint16_t flags;
};

// Finite values ordered, by magnitude as (exponent read, significand) with
// zeros of either sign equal. A pseudo-denormal equals the normal of
// exponent 1 with the same significand.
constexpr Order order_finite(SoftExtended a, bool za, SoftExtended b, bool zb) {
  constexpr wide::U128 kZero{0, 0};
  const wide::U128 ka =
      za ? kZero : wide::U128{static_cast<std::uint64_t>(effective_exponent(a)), a.significand()};
  const wide::U128 kb =
      zb ? kZero : wide::U128{static_cast<std::uint64_t>(effective_exponent(b)), b.significand()};
  const bool na = a.negative() && ka != kZero, nb = b.negative() && kb != kZero;
  if (na != nb) return na ? Order::less : Order::greater;
  if (ka == kb) return Order::equal;
  return wide::less(ka, kb) != na ? Order::less : Order::greater;
}

[[gnu::noinline]] constexpr Comparison compare_classified(SoftExtended a, SoftExtended b,
                                                          bool signalling) {
  const Class ca = classify(a), cb = classify(b);
  if (ca == Class::unsupported || cb == Class::unsupported) {
    return {Order::unordered, x87::kFlagInvalid};
  }
  if (is_nan(ca) || is_nan(cb)) {
    const bool raise = signalling || ca == Class::signalling_nan || cb == Class::signalling_nan;
    return {Order::unordered, raise ? x87::kFlagInvalid : std::uint16_t{0}};
  }
  return {order_finite(a, ca == Class::zero, b, cb == Class::zero), denormal_flag(ca, cb)};
}

// fcomi (signalling: any NaN raises invalid) or fucomi (only a signalling
// NaN does). Both raise the denormal flag for a denormal operand when the
// comparison is ordered.
constexpr Comparison compare(SoftExtended a, SoftExtended b, bool signalling) {
  if (!both_normal(a, b)) return compare_classified(a, b, signalling);
  return {order_finite(a, false, b, false), 0};
}

}  // namespace rtsup::soft
