// The software extended type against the x87 itself: the same operation on
// the hardware, run with every exception masked, and the operand generators
// that aim at the hard cases. Used by the unit test and by the sweep.
//
// A hardware operation loads a control word with all exceptions masked (so
// the flags are recorded and nothing traps), clears the flags, operates,
// stores the status word and the result. Precision 64 bits, round to
// nearest: the programs' setting.
#pragma once

#if !defined(__x86_64__)
#error "the check against the x87 needs an x86-64 host"
#endif

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "rtsup/soft_extended.h"

namespace x87check {

using rtsup::SoftExtended;
using rtsup::detail::SoftOrder;

// 64-bit precision, round to nearest, every exception masked.
inline constexpr std::uint16_t kMaskedControl = 0x137F;
inline constexpr std::uint16_t kFlags = 0x003F;

// A register value as fldt and fstpt see it in memory.
struct alignas(16) Image {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::uint16_t padding[3];
};
inline Image image(SoftExtended x) {
  return Image{x.significand(), x.sign_exponent(), {}};
}
inline SoftExtended value(const Image& m) {
  return SoftExtended::from_bits(m.sign_exponent, m.significand);
}

struct Outcome {
  SoftExtended value;
  std::uint16_t flags;
};

enum class Op : std::uint8_t { add, subtract, multiply, divide };

// a op b with a on the stack top, as st(0) = st(0) op st(1).
#define X87CHECK_BINARY(insn)                                                 \
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[b]\n\tfldt %[a]\n\t" insn     \
               " %%st(1), %%st\n\tfnstsw %[sw]\n\tfstpt %[r]\n\tfstp %%st(0)" \
               : [r] "=m"(r), [sw] "=m"(sw)                                   \
               : [a] "m"(ia), [b] "m"(ib), [cw] "m"(kMaskedControl)           \
               : "st", "st(1)")

inline Outcome hardware(Op op, SoftExtended a, SoftExtended b) {
  const Image ia = image(a), ib = image(b);
  Image r{};
  std::uint16_t sw = 0;
  switch (op) {
    case Op::add:
      X87CHECK_BINARY("fadd");
      break;
    case Op::subtract:
      X87CHECK_BINARY("fsub");
      break;
    case Op::multiply:
      X87CHECK_BINARY("fmul");
      break;
    case Op::divide:
      X87CHECK_BINARY("fdiv");
      break;
  }
  return {value(r), static_cast<std::uint16_t>(sw & kFlags)};
}
#undef X87CHECK_BINARY

inline Outcome software(Op op, SoftExtended a, SoftExtended b) {
  rtsup::detail::SoftResult r{};
  switch (op) {
    case Op::add:
      r = rtsup::detail::soft_add(a, b, false);
      break;
    case Op::subtract:
      r = rtsup::detail::soft_add(a, b, true);
      break;
    case Op::multiply:
      r = rtsup::detail::soft_multiply(a, b);
      break;
    case Op::divide:
      r = rtsup::detail::soft_divide(a, b);
      break;
  }
  return {r.value, r.flags};
}

struct Comparison {
  SoftOrder order;
  std::uint16_t flags;
};

// fcomip (signalling) or fucomip (quiet) of a against b, as the compiler
// emits them for the relations and for == and !=.
inline Comparison hardware_compare(SoftExtended a, SoftExtended b, bool signalling) {
  const Image ia = image(a), ib = image(b);
  std::uint16_t sw = 0;
  bool zf, pf, cf;
  if (signalling) {
    asm volatile(
        "fldcw %[cw]\n\tfnclex\n\tfldt %[b]\n\tfldt %[a]\n\tfcomip %%st(1), %%st\n\t"
        "fnstsw %[sw]\n\tfstp %%st(0)"
        : [sw] "=m"(sw), "=@ccz"(zf), "=@ccp"(pf), "=@ccc"(cf)
        : [a] "m"(ia), [b] "m"(ib), [cw] "m"(kMaskedControl)
        : "st", "st(1)");
  } else {
    asm volatile(
        "fldcw %[cw]\n\tfnclex\n\tfldt %[b]\n\tfldt %[a]\n\tfucomip %%st(1), %%st\n\t"
        "fnstsw %[sw]\n\tfstp %%st(0)"
        : [sw] "=m"(sw), "=@ccz"(zf), "=@ccp"(pf), "=@ccc"(cf)
        : [a] "m"(ia), [b] "m"(ib), [cw] "m"(kMaskedControl)
        : "st", "st(1)");
  }
  const SoftOrder order = pf   ? SoftOrder::unordered
                          : zf ? SoftOrder::equal
                          : cf ? SoftOrder::less
                               : SoftOrder::greater;
  return {order, static_cast<std::uint16_t>(sw & kFlags)};
}

inline Comparison software_compare(SoftExtended a, SoftExtended b, bool signalling) {
  const rtsup::detail::SoftComparison c = rtsup::detail::soft_compare(a, b, signalling);
  return {c.order, c.flags};
}

// flds of a single's bits.
inline Outcome hardware_from_single(std::uint32_t f) {
  Image r{};
  std::uint16_t sw = 0;
  asm volatile("fldcw %[cw]\n\tfnclex\n\tflds %[f]\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(r), [sw] "=m"(sw)
               : [f] "m"(f), [cw] "m"(kMaskedControl)
               : "st");
  return {value(r), static_cast<std::uint16_t>(sw & kFlags)};
}

struct Single {
  std::uint32_t bits;
  std::uint16_t flags;
};

// fstps of an extended value.
inline Single hardware_to_single(SoftExtended a) {
  const Image ia = image(a);
  std::uint32_t f = 0;
  std::uint16_t sw = 0;
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[a]\n\tfstps %[f]\n\tfnstsw %[sw]"
               : [f] "=m"(f), [sw] "=m"(sw)
               : [a] "m"(ia), [cw] "m"(kMaskedControl)
               : "st");
  return {f, static_cast<std::uint16_t>(sw & kFlags)};
}

inline const char* op_name(Op op) {
  switch (op) {
    case Op::add:
      return "+";
    case Op::subtract:
      return "-";
    case Op::multiply:
      return "*";
    case Op::divide:
      return "/";
  }
  return "?";
}

inline const char* order_name(SoftOrder o) {
  switch (o) {
    case SoftOrder::less:
      return "less";
    case SoftOrder::equal:
      return "equal";
    case SoftOrder::greater:
      return "greater";
    case SoftOrder::unordered:
      return "unordered";
  }
  return "?";
}

// One line describing a mismatch, operands and both outcomes in hex.
struct Report {
  char text[320];
};

inline bool same(const Outcome& x, const Outcome& y) {
  return same_bits(x.value, y.value) && x.flags == y.flags;
}

// Checks every operation on the pair (a, b): the four arithmetic operations,
// both comparisons, the store of a to single and the load of the single whose
// bits are the low half of b's significand. Returns false and fills `report`
// at the first difference.
inline bool check_pair(SoftExtended a, SoftExtended b, Report& report) {
  const auto put = [&](const char* what, unsigned long long gse, unsigned long long gsig,
                       unsigned gf, unsigned long long hse, unsigned long long hsig, unsigned hf) {
    std::snprintf(report.text, sizeof report.text,
                  "%s  a %04X:%016llX  b %04X:%016llX  soft %04llX:%016llX flags %02X  "
                  "x87 %04llX:%016llX flags %02X",
                  what, a.sign_exponent(), static_cast<unsigned long long>(a.significand()),
                  b.sign_exponent(), static_cast<unsigned long long>(b.significand()), gse, gsig,
                  gf, hse, hsig, hf);
  };
  for (const Op op : {Op::add, Op::subtract, Op::multiply, Op::divide}) {
    const Outcome s = software(op, a, b), h = hardware(op, a, b);
    if (!same(s, h)) {
      put(op_name(op), s.value.sign_exponent(), s.value.significand(), s.flags,
          h.value.sign_exponent(), h.value.significand(), h.flags);
      return false;
    }
  }
  for (const bool signalling : {true, false}) {
    const Comparison s = software_compare(a, b, signalling);
    const Comparison h = hardware_compare(a, b, signalling);
    if (s.order != h.order || s.flags != h.flags) {
      std::snprintf(report.text, sizeof report.text,
                    "%s  a %04X:%016llX  b %04X:%016llX  soft %s flags %02X  x87 %s flags %02X",
                    signalling ? "fcomi" : "fucomi", a.sign_exponent(),
                    static_cast<unsigned long long>(a.significand()), b.sign_exponent(),
                    static_cast<unsigned long long>(b.significand()), order_name(s.order), s.flags,
                    order_name(h.order), h.flags);
      return false;
    }
  }
  const rtsup::detail::SoftSingle ss = rtsup::detail::soft_to_single(a);
  const Single hs = hardware_to_single(a);
  if (ss.bits != hs.bits || ss.flags != hs.flags) {
    put("fstps a", 0, ss.bits, ss.flags, 0, hs.bits, hs.flags);
    return false;
  }
  const auto f = static_cast<std::uint32_t>(b.significand());
  const rtsup::detail::SoftResult sl = rtsup::detail::soft_from_single(f);
  const Outcome hl = hardware_from_single(f);
  if (!same(Outcome{sl.value, sl.flags}, hl)) {
    put("flds low(b)", sl.value.sign_exponent(), sl.value.significand(), sl.flags,
        hl.value.sign_exponent(), hl.value.significand(), hl.flags);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Operand pairs biased to the hard cases.

// xoshiro256**: fast, and reproducible from a 64-bit seed.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) {
    for (std::uint64_t& w : s_) w = splitmix(seed);
  }
  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  // Uniform in [0, n).
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  std::uint64_t s_[4];
};

struct Pair {
  SoftExtended a, b;
};

constexpr int kBias = SoftExtended::kBias;
constexpr std::uint16_t kMaxFinite = 0x7FFE;

inline std::uint16_t clamp_exponent(int e) {
  return static_cast<std::uint16_t>(e < 0 ? 0 : e > 0x7FFF ? 0x7FFF : e);
}

inline int at_least_one(int e) {
  return e < 1 ? 1 : e;
}

inline std::uint16_t with_sign(Rng& r, int e) {
  return static_cast<std::uint16_t>(clamp_exponent(e) | ((r.next() & 1) ? 0x8000 : 0));
}

// A significand with the integer bit and a random pattern of few or many
// bits: sparse ones make exact results and ties common.
inline std::uint64_t significand(Rng& r) {
  std::uint64_t s = r.next();
  switch (r.below(4)) {
    case 0:  // trailing zeros: short significands
      s = r.below(64) == 63 ? 0 : (s >> r.below(64)) << r.below(64);
      break;
    case 1:  // a run of ones or zeros at the bottom: boundaries one unit away
      s = (r.next() & 1) ? s | ((std::uint64_t{1} << r.below(64)) - 1)
                         : s & ~((std::uint64_t{1} << r.below(64)) - 1);
      break;
    case 2:  // near a single's rounding point: the low 40 bits about half
      s = (s & ~((std::uint64_t{1} << 40) - 1)) | (std::uint64_t{1} << 39);
      s += static_cast<std::uint64_t>(static_cast<std::int64_t>(r.below(5)) - 2);
      break;
    default:
      break;
  }
  return s | SoftExtended::kIntegerBit;
}

inline SoftExtended normal(Rng& r, int e) {
  return SoftExtended::from_bits(with_sign(r, e), significand(r));
}

// Exponent 0: denormals and, with the integer bit, pseudo-denormals.
inline SoftExtended denormal(Rng& r) {
  std::uint64_t s = significand(r) >> r.below(64);
  if (r.below(8) == 0) s |= SoftExtended::kIntegerBit;
  return SoftExtended::from_bits(with_sign(r, 0), s);
}

inline SoftExtended special(Rng& r) {
  const std::uint64_t s = r.next();
  switch (r.below(6)) {
    case 0:
      return SoftExtended::from_bits(with_sign(r, 0), 0);
    case 1:
      return SoftExtended::from_bits(with_sign(r, 0x7FFF), SoftExtended::kIntegerBit);
    case 2:  // NaNs, quiet or signalling
      return SoftExtended::from_bits(with_sign(r, 0x7FFF), (s | SoftExtended::kIntegerBit) | 1);
    case 3:  // NaNs with equal payloads on both signs are likely
      return SoftExtended::from_bits(with_sign(r, 0x7FFF), 0xC000000000000000 | (s & 3));
    case 4:  // unnormals, pseudo-infinities and pseudo-NaNs
      return SoftExtended::from_bits(with_sign(r, static_cast<int>(r.below(0x8000))),
                                     (s >> 1) >> r.below(64));
    default:
      return denormal(r);
  }
}

inline Pair next_pair(Rng& r) {
  const int ea = static_cast<int>(r.below(0x7FFE)) + 1;
  const int spread = static_cast<int>(r.below(5)) - 2;
  switch (r.below(10)) {
    case 0: {  // any bits at all
      const std::uint64_t s = r.next();
      return {SoftExtended::from_bits(static_cast<std::uint16_t>(r.next()), s),
              SoftExtended::from_bits(static_cast<std::uint16_t>(r.next()), r.next())};
    }
    case 1:  // anywhere in the range
      return {normal(r, ea), normal(r, static_cast<int>(r.below(0x7FFE)) + 1)};
    case 2: {  // near-equal magnitudes: cancellation
      const SoftExtended a = normal(r, ea);
      std::uint64_t s = a.significand() ^ (r.next() >> r.below(64) >> 1);
      if (r.below(2)) s = a.significand() + r.below(5) - 2;
      s |= SoftExtended::kIntegerBit;
      return {a, SoftExtended::from_bits(with_sign(r, ea + spread), s)};
    }
    case 3: {  // products and quotients near the top of the range
      if (r.below(2)) {
        const int eb = kBias + static_cast<int>(r.below(0x3FFF));
        return {normal(r, kMaxFinite + kBias - eb + spread), normal(r, eb)};
      }
      const int eb = 1 + static_cast<int>(r.below(0x3FFF));
      return {normal(r, kMaxFinite - kBias + eb + spread), normal(r, eb)};
    }
    case 4: {  // products and quotients near and below the smallest normal
      const int below = static_cast<int>(r.below(70)) + spread;
      if (r.below(2)) {
        const int eb = 1 + static_cast<int>(r.below(0x3FFF));
        return {normal(r, at_least_one(kBias - eb - below)), normal(r, eb)};
      }
      const int eb = kBias + static_cast<int>(r.below(0x3FFF));
      return {normal(r, at_least_one(eb - kBias - below)), normal(r, eb)};
    }
    case 5:  // sums near the top
      return {normal(r, kMaxFinite - static_cast<int>(r.below(3))),
              normal(r, kMaxFinite - static_cast<int>(r.below(70)))};
    case 6:  // denormals with small numbers
      return {denormal(r), r.below(2) ? denormal(r) : normal(r, static_cast<int>(r.below(80)) + 1)};
    case 7:  // near the single range, for the store
      return {normal(r, kBias + static_cast<int>(r.below(300)) - 155), normal(r, ea)};
    case 8: {  // exact halves: the smaller operand at 64 or 65 places down
      const SoftExtended a = normal(r, ea);
      return {a, SoftExtended::from_bits(with_sign(r, ea - 63 - static_cast<int>(r.below(4))),
                                         significand(r))};
    }
    default:
      return r.below(2) ? Pair{special(r), normal(r, ea)} : Pair{special(r), special(r)};
  }
}

}  // namespace x87check
