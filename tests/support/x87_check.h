// The software extended type against the x87 itself: every operation of
// soft_extended_cases.h run on the hardware too, and the comparison of the
// two sides. Used by the unit test and by the sweep.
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

#include "rtsup/soft_extended.h"
#include "soft_extended_cases.h"

namespace x87check {

using rtsup::SoftExtended;
using rtsup::soft::Order;
using soft_cases::Comparison;
using soft_cases::Op;
using soft_cases::Outcome;
using soft_cases::Outcomes;
using soft_cases::Single;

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
  const Order order = pf ? Order::unordered : zf ? Order::equal : cf ? Order::less : Order::greater;
  return {order, static_cast<std::uint16_t>(sw & kFlags)};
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

// The x87's side of soft_cases::software.
inline Outcomes hardware(SoftExtended a, SoftExtended b) {
  Outcomes o{};
  for (int i = 0; i < 4; ++i) o.arithmetic[i] = hardware(soft_cases::kOps[i], a, b);
  for (int i = 0; i < 2; ++i) o.compare[i] = hardware_compare(a, b, i == 0);
  o.store = hardware_to_single(a);
  o.load = hardware_from_single(soft_cases::single_of(b));
  return o;
}

// One line describing a mismatch: the operation, the operands and both
// outcomes in hex.
struct Report {
  char text[320];
};

inline bool same(const Outcome& x, const Outcome& y) {
  return same_bits(x.value, y.value) && x.flags == y.flags;
}

inline const char* order_name(Order o) {
  switch (o) {
    case Order::less:
      return "less";
    case Order::equal:
      return "equal";
    case Order::greater:
      return "greater";
    case Order::unordered:
      return "unordered";
  }
  return "?";
}

// Every operation on (a, b) on both sides; false, with `report` filled, at
// the first difference.
inline bool check_pair(SoftExtended a, SoftExtended b, Report& report) {
  const Outcomes s = soft_cases::software(a, b), h = hardware(a, b);
  char operands[64];
  std::snprintf(operands, sizeof operands, "a %04X:%016llX  b %04X:%016llX", a.sign_exponent(),
                static_cast<unsigned long long>(a.significand()), b.sign_exponent(),
                static_cast<unsigned long long>(b.significand()));
  const auto put = [&](const char* what, const Outcome& x, const Outcome& y) {
    std::snprintf(
        report.text, sizeof report.text,
        "%s  %s  soft %04X:%016llX flags %02X  x87 %04X:%016llX flags %02X", what, operands,
        x.value.sign_exponent(), static_cast<unsigned long long>(x.value.significand()), x.flags,
        y.value.sign_exponent(), static_cast<unsigned long long>(y.value.significand()), y.flags);
  };
  constexpr const char* kNames[] = {"+", "-", "*", "/"};
  for (int i = 0; i < 4; ++i) {
    if (!same(s.arithmetic[i], h.arithmetic[i])) {
      put(kNames[i], s.arithmetic[i], h.arithmetic[i]);
      return false;
    }
  }
  for (int i = 0; i < 2; ++i) {
    const Comparison& x = s.compare[i];
    const Comparison& y = h.compare[i];
    if (x.order != y.order || x.flags != y.flags) {
      std::snprintf(report.text, sizeof report.text,
                    "%s  %s  soft %s flags %02X  x87 %s flags %02X", i == 0 ? "fcomi" : "fucomi",
                    operands, order_name(x.order), x.flags, order_name(y.order), y.flags);
      return false;
    }
  }
  if (s.store.bits != h.store.bits || s.store.flags != h.store.flags) {
    std::snprintf(report.text, sizeof report.text,
                  "fstps a  %s  soft %08X flags %02X  x87 %08X flags %02X", operands, s.store.bits,
                  s.store.flags, h.store.bits, h.store.flags);
    return false;
  }
  if (!same(s.load, h.load)) {
    put("flds low(b)", s.load, h.load);
    return false;
  }
  return true;
}

}  // namespace x87check
