// Unsigned 128-bit integers as two 64-bit words: the 64 x 64 -> 128-bit
// product, the shifts, sums, comparisons and the 128 / 64-bit division that
// the decimal conversion and the software extended type are built on.
//
// Every operation exists twice. `portable::` works on the two words alone
// and builds on any host, 32-bit ones included; where the compiler has a
// native 128-bit integer, `native::` is the same operation over that type, so
// the code generated is the compiler's own. The unqualified names are the
// native ones where they exist, else the portable ones; the tests hold the
// two against each other. All of it is constexpr.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "rtsup/bit_cast.h"

namespace rtsup::wide {

// hi x 2^64 + lo.
struct U128 {
  std::uint64_t hi;
  std::uint64_t lo;

  // Without a branch per word: both words are at hand anyway.
  friend constexpr bool operator==(U128 a, U128 b) { return ((a.hi ^ b.hi) | (a.lo ^ b.lo)) == 0; }
};

// The quotient and remainder of a division.
struct Division {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

namespace portable {

constexpr std::uint64_t kLow32 = 0xFFFFFFFF;

// a x b, exactly.
constexpr U128 multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & kLow32, a1 = a >> 32;
  const std::uint64_t b0 = b & kLow32, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // The middle column, with the carry out of the low one; below 3 x 2^32.
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), middle << 32 | (p00 & kLow32)};
}

// The sum and difference modulo 2^128.
constexpr U128 add(U128 a, U128 b) {
  const std::uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo), lo};
}
constexpr U128 subtract(U128 a, U128 b) {
  return {a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo};
}

// a x b + c, which never exceeds 2^128 - 1.
constexpr U128 multiply_add(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return add(multiply(a, b), {0, c});
}

// For 0 <= n < 128.
constexpr U128 shift_left(U128 x, int n) {
  if (n == 0) return x;
  if (n >= 64) return {x.lo << (n - 64), 0};
  return {x.hi << n | x.lo >> (64 - n), x.lo << n};
}
constexpr U128 shift_right(U128 x, int n) {
  if (n == 0) return x;
  if (n >= 64) return {0, x.hi >> (n - 64)};
  return {x.hi >> n, x.lo >> n | x.hi << (64 - n)};
}

// x >> n for any n, with every bit shifted out ORed into bit 0: what lies
// below the kept bits survives as a sticky bit.
constexpr U128 shift_right_sticky(U128 x, int n) {
  if (n <= 0) return x;
  if (n >= 128) return {0, (x.hi | x.lo) != 0};
  U128 r = shift_right(x, n);
  r.lo |= !(shift_left(x, 128 - n) == U128{0, 0});
  return r;
}

constexpr bool less(U128 a, U128 b) {
  return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

// (n.hi x 2^64 + n.lo) / d for n.hi < d, so that the quotient fits a word:
// long division in 32-bit digits, each quotient digit estimated from the
// top digits of the normalized divisor and corrected at most twice.
constexpr Division divide(U128 n, std::uint64_t d) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  const int s = std::countl_zero(d);
  const std::uint64_t v = d << s;
  const std::uint64_t v1 = v >> 32, v0 = v & kLow32;
  const std::uint64_t top = s == 0 ? n.hi : n.hi << s | n.lo >> (64 - s);
  const std::uint64_t low = n.lo << s;
  const std::uint64_t u1 = low >> 32, u0 = low & kLow32;
  // The quotient's digit of a three-digit dividend (high:next) over v.
  const auto digit = [v1, v0](std::uint64_t high, std::uint64_t next) {
    std::uint64_t q = high / v1;
    std::uint64_t r = high - q * v1;
    while (q >= kBase || q * v0 > (r << 32 | next)) {
      --q;
      r += v1;
      if (r >= kBase) break;
    }
    return q;
  };
  const std::uint64_t q1 = digit(top, u1);
  const std::uint64_t mid = (top << 32 | u1) - q1 * v;  // below v: modulo 2^64 is exact
  const std::uint64_t q0 = digit(mid, u0);
  const std::uint64_t r = (mid << 32 | u0) - q0 * v;
  return {q1 << 32 | q0, r >> s};
}

}  // namespace portable

#if defined(__SIZEOF_INT128__)
// Always inlined: the kernels' speed depends on each of these being one or
// two instructions inside its caller before registers are allocated, and
// g++'s estimate of the caller's size otherwise decides it differently
// from one translation unit to another.
namespace native {

using Int = unsigned __int128;

[[gnu::always_inline]] constexpr Int to_native(U128 x) {
  return static_cast<Int>(x.hi) << 64 | x.lo;
}
[[gnu::always_inline]] constexpr U128 from_native(Int x) {
  return {static_cast<std::uint64_t>(x >> 64), static_cast<std::uint64_t>(x)};
}

[[gnu::always_inline]] constexpr U128 multiply(std::uint64_t a, std::uint64_t b) {
  return from_native(static_cast<Int>(a) * b);
}
[[gnu::always_inline]] constexpr U128 add(U128 a, U128 b) {
  return from_native(to_native(a) + to_native(b));
}
[[gnu::always_inline]] constexpr U128 subtract(U128 a, U128 b) {
  return from_native(to_native(a) - to_native(b));
}
[[gnu::always_inline]] constexpr U128 multiply_add(std::uint64_t a, std::uint64_t b,
                                                   std::uint64_t c) {
  return from_native(static_cast<Int>(a) * b + c);
}
[[gnu::always_inline]] constexpr U128 shift_left(U128 x, int n) {
  return from_native(to_native(x) << n);
}
[[gnu::always_inline]] constexpr U128 shift_right(U128 x, int n) {
  return from_native(to_native(x) >> n);
}
[[gnu::always_inline]] constexpr U128 shift_right_sticky(U128 x, int n) {
  const Int v = to_native(x);
  if (n <= 0) return x;
  if (n >= 128) return {0, v != 0};
  return from_native((v >> n) | ((v << (128 - n)) != 0));
}
[[gnu::always_inline]] constexpr bool less(U128 a, U128 b) {
  return to_native(a) < to_native(b);
}
constexpr Division divide(U128 n, std::uint64_t d) {
#if defined(__x86_64__)
  if (!std::is_constant_evaluated()) {
    // One instruction instead of the generic 128-bit division routine.
    std::uint64_t q, r;
    asm("divq %4" : "=a"(q), "=d"(r) : "a"(n.lo), "d"(n.hi), "rm"(d));
    return {q, r};
  }
#endif
  const Int v = to_native(n);
  return {static_cast<std::uint64_t>(v / d), static_cast<std::uint64_t>(v % d)};
}

}  // namespace native
namespace chosen = native;
#else
namespace chosen = portable;
#endif

using chosen::add;
using chosen::divide;
using chosen::less;
using chosen::multiply;
using chosen::multiply_add;
using chosen::shift_left;
using chosen::shift_right;
using chosen::shift_right_sticky;
using chosen::subtract;

// A 16-byte object read as the 128-bit integer that it holds in the host's
// byte order (the bits of a binary128 value), and back.
struct HostWords {
  std::uint64_t word[2];
};
template <typename T>
constexpr U128 from_host_order(const T& v) {
  static_assert(sizeof(T) == sizeof(HostWords));
  const auto w = rtsup::bit_cast<HostWords>(v);
  if constexpr (std::endian::native == std::endian::little) return {w.word[1], w.word[0]};
  return {w.word[0], w.word[1]};
}
template <typename T>
constexpr T to_host_order(U128 x) {
  static_assert(sizeof(T) == sizeof(HostWords));
  if constexpr (std::endian::native == std::endian::little) {
    return rtsup::bit_cast<T>(HostWords{{x.lo, x.hi}});
  }
  return rtsup::bit_cast<T>(HostWords{{x.hi, x.lo}});
}

// Leading zero bits, 128 for zero.
constexpr int leading_zeros(U128 x) {
  return x.hi ? std::countl_zero(x.hi) : 64 + std::countl_zero(x.lo);
}

}  // namespace rtsup::wide
