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
// Where each part is:
//   soft/format.h       the register image, the classes of its encodings
//   soft/rounding.h     the one rounding of every result
//   soft/arithmetic.h   add, multiply, divide, compare
//   soft/conversions.h  single precision and the host's long double
//   soft/environment.h  the control and status words, the trap
// Every operation there is a pure function of its operands returning the
// result and the exception flags it raises (the tests and the sweep call
// these). The operators here wrap them: they add the flags to the sticky
// status of soft::environment and, for an unmasked invalid operation,
// division by zero or overflow, call soft::trap before the result can be
// used, so the program stops where the hardware trap would stop it. The
// arithmetic is 64-bit integers only (rtsup/uint128.h): no host floating
// point, no heap, no exceptions, the same on every host.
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
#include <cstdint>

#include "rtsup/bit_cast.h"
#include "rtsup/soft/arithmetic.h"
#include "rtsup/soft/conversions.h"
#include "rtsup/soft/environment.h"
#include "rtsup/soft/format.h"
#include "rtsup/soft/rounding.h"

namespace rtsup {

namespace soft {

constexpr SoftExtended deliver(Result r) {
  deliver(r.flags);
  return r.value;
}

constexpr Order deliver(Comparison c) {
  deliver(c.flags);
  return c.order;
}

}  // namespace soft

constexpr SoftExtended::SoftExtended(long double v) : SoftExtended(soft::from_host(v)) {}

constexpr SoftExtended::operator long double() const {
  return soft::to_host(*this);
}

constexpr SoftExtended SoftExtended::from_float(float v) {
  return soft::deliver(soft::from_single(rtsup::bit_cast<std::uint32_t>(v)));
}

constexpr float SoftExtended::to_float() const {
  const soft::Single s = soft::to_single(*this);
  soft::deliver(s.flags);
  return rtsup::bit_cast<float>(s.bits);
}

// fchs: only the sign changes, NaNs included; no flags.
constexpr SoftExtended operator-(SoftExtended a) {
  return SoftExtended::from_bits(a.sign_exponent() ^ SoftExtended::kSignBit, a.significand());
}
constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
  return soft::deliver(soft::add(a, b, false));
}
constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) {
  return soft::deliver(soft::add(a, b, true));
}
constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
  return soft::deliver(soft::multiply(a, b));
}
constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) {
  return soft::deliver(soft::divide(a, b));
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
  return soft::deliver(soft::compare(a, b, false)) == soft::Order::equal;
}
constexpr bool operator!=(SoftExtended a, SoftExtended b) {
  return !(a == b);
}
constexpr bool operator<(SoftExtended a, SoftExtended b) {
  return soft::deliver(soft::compare(a, b, true)) == soft::Order::less;
}
constexpr bool operator>(SoftExtended a, SoftExtended b) {
  return soft::deliver(soft::compare(a, b, true)) == soft::Order::greater;
}
constexpr bool operator<=(SoftExtended a, SoftExtended b) {
  const soft::Order o = soft::deliver(soft::compare(a, b, true));
  return o == soft::Order::less || o == soft::Order::equal;
}
constexpr bool operator>=(SoftExtended a, SoftExtended b) {
  const soft::Order o = soft::deliver(soft::compare(a, b, true));
  return o == soft::Order::greater || o == soft::Order::equal;
}

}  // namespace rtsup
