// Operand pairs for checking the software extended type, biased to the hard
// cases, and a digest of every operation's outcome over a sample of them.
//
// The generators are the same on every host and compiler (each random draw
// is sequenced), so the digest of the sample is one number: the x87 gives it
// on x86-64 and the software type must give it everywhere.
#pragma once

#include <cstdint>

#include "rtsup/soft_extended.h"

namespace soft_cases {

using rtsup::SoftExtended;
using rtsup::soft::Order;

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
  const std::uint16_t se = with_sign(r, e);
  return SoftExtended::from_bits(se, significand(r));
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
    case 4: {  // unnormals, pseudo-infinities and pseudo-NaNs
      const std::uint16_t se = with_sign(r, static_cast<int>(r.below(0x8000)));
      return SoftExtended::from_bits(se, (s >> 1) >> r.below(64));
    }
    default:
      return denormal(r);
  }
}

inline Pair next_pair(Rng& r) {
  const int ea = static_cast<int>(r.below(0x7FFE)) + 1;
  const int spread = static_cast<int>(r.below(5)) - 2;
  switch (r.below(10)) {
    case 0: {  // any bits at all
      const std::uint64_t sa = r.next(), sb = r.next(), eab = r.next();
      return {SoftExtended::from_bits(static_cast<std::uint16_t>(eab), sa),
              SoftExtended::from_bits(static_cast<std::uint16_t>(eab >> 16), sb)};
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
      const std::uint16_t se = with_sign(r, ea - 63 - static_cast<int>(r.below(4)));
      return {a, SoftExtended::from_bits(se, significand(r))};
    }
    default:
      return r.below(2) ? Pair{special(r), normal(r, ea)} : Pair{special(r), special(r)};
  }
}

// ---------------------------------------------------------------------------
// Outcomes of every operation on a pair.

struct Outcome {
  SoftExtended value;
  std::uint16_t flags;
};
struct Comparison {
  Order order;
  std::uint16_t flags;
};
struct Single {
  std::uint32_t bits;
  std::uint16_t flags;
};

enum class Op : std::uint8_t { add, subtract, multiply, divide };
inline constexpr Op kOps[] = {Op::add, Op::subtract, Op::multiply, Op::divide};

// For (a, b): a op b for the four operations, the signalling and the quiet
// comparison of a with b, the store of a to single, and the load of the
// single whose bits are the low half of b's significand.
struct Outcomes {
  Outcome arithmetic[4];
  Comparison compare[2];  // signalling, quiet
  Single store;
  Outcome load;
};

inline std::uint32_t single_of(SoftExtended b) {
  return static_cast<std::uint32_t>(b.significand());
}

inline Outcomes software(SoftExtended a, SoftExtended b) {
  namespace soft = rtsup::soft;
  Outcomes o{};
  const soft::Result r[4] = {soft::add(a, b, false), soft::add(a, b, true), soft::multiply(a, b),
                             soft::divide(a, b)};
  for (int i = 0; i < 4; ++i) o.arithmetic[i] = {r[i].value, r[i].flags};
  for (int i = 0; i < 2; ++i) {
    const soft::Comparison c = soft::compare(a, b, i == 0);
    o.compare[i] = {c.order, c.flags};
  }
  const soft::Single s = soft::to_single(a);
  o.store = {s.bits, s.flags};
  const soft::Result l = soft::from_single(single_of(b));
  o.load = {l.value, l.flags};
  return o;
}

// FNV-1a over the outcomes' fields, in a fixed order.
class Digest {
 public:
  void add(const Outcomes& o) {
    for (const Outcome& x : o.arithmetic) add(x);
    for (const Comparison& c : o.compare) {
      mix(static_cast<std::uint64_t>(c.order));
      mix(c.flags);
    }
    mix(o.store.bits);
    mix(o.store.flags);
    add(o.load);
  }
  std::uint64_t value() const { return h_; }

 private:
  void add(const Outcome& x) {
    mix(x.value.sign_exponent());
    mix(x.value.significand());
    mix(x.flags);
  }
  void mix(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h_ = (h_ ^ (v & 0xFF)) * 0x100000001B3;
      v >>= 8;
    }
  }
  std::uint64_t h_ = 0xCBF29CE484222325;
};

// The sample both sides digest, and the x87's digest of it.
inline constexpr std::uint64_t kSampleSeed = 20240611;
inline constexpr int kSamplePairs = 1'000'000;
inline constexpr std::uint64_t kSampleDigest = 0x6C3DC9E13589338B;

template <typename Outcomes_of>
std::uint64_t sample_digest(Outcomes_of outcomes) {
  Rng rng(kSampleSeed);
  Digest d;
  for (int i = 0; i < kSamplePairs; ++i) {
    const Pair p = next_pair(rng);
    d.add(outcomes(p.a, p.b));
  }
  return d.value();
}

}  // namespace soft_cases
