// The software extended type on any host: results and flags written out by
// hand, the environment and its trap, constant expressions, and the
// conversions from and to the host's long double.
#include "rtsup/soft_extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "soft_extended_cases.h"

namespace {

using rtsup::SoftExtended;
using rtsup::soft::environment;
namespace x87 = rtsup::x87;

// The tables below OR these together and compare for equality, so a flag raised in excess fails a
// case just as a missing one does.
constexpr std::uint16_t IE = x87::kFlagInvalid;
constexpr std::uint16_t DE = x87::kFlagDenormal;
constexpr std::uint16_t ZE = x87::kFlagZeroDivide;
constexpr std::uint16_t OE = x87::kFlagOverflow;
constexpr std::uint16_t UE = x87::kFlagUnderflow;
constexpr std::uint16_t PE = x87::kFlagInexact;

// `se` carries the sign in bit 15 above a 15-bit exponent biased by 0x3FFF; `s` is the significand
// with its integer bit written out in bit 63. X(0x4000, 0xC000000000000000) is thus 1.5 x 2^1 = 3.
constexpr SoftExtended X(std::uint16_t se, std::uint64_t s) {
  return SoftExtended::from_bits(se, s);
}

// The trap leaves the operation by a jump back into the test, as the layer's
// trap leaves it by ending the program.
std::jmp_buf trap_return;
// Static storage keeps this value defined after the jump, which an automatic variable changed
// between setjmp and longjmp would not be.
std::uint16_t trap_status;

// The status is stored before the jump because longjmp carries nothing but the 1 that makes setjmp
// return a second time. The jump runs no destructors, so a body run under `trapped` must not hold
// objects that rely on theirs.
[[noreturn]] void jump_back(std::uint16_t status) {
  trap_status = status;
  std::longjmp(trap_return, 1);
}

// ---------------------------------------------------------------------------
// Constant expressions: the programs' literals and the layer's hex constants
// are exact, and whole expressions fold.

constexpr SoftExtended kSeven = 7.0L;
// 7 = 1.75 x 2^2: the exponent field is 0x3FFF + 2, and 1.75 x 2^63 is 0xE000000000000000.
static_assert(kSeven.sign_exponent() == 0x4001 && kSeven.significand() == 0xE000000000000000);
constexpr SoftExtended kPi64 = 0xc.90fdaa22168c235p-2L;
// The literal has 16 hex digits, so all 64 significand bits matter; a detour through a 53-bit
// double would lose the last ones.
static_assert(kPi64.sign_exponent() == 0x4000 && kPi64.significand() == 0xC90FDAA22168C235);
static_assert(same_bits(SoftExtended(0.0L), X(0x0000, 0)));
// Bits are compared here because == holds the two zeros equal and would miss a lost sign.
static_assert(same_bits(SoftExtended(-0.0L), X(0x8000, 0)));
// 1000 = 1.953125 x 2^9, so the field is 0x3FFF + 9 = 0x4008.
static_assert(same_bits(SoftExtended(1000.0L), X(0x4008, 0xFA00000000000000)));
static_assert(same_bits(SoftExtended(1.0L) / 3.0L, X(0x3FFD, 0xAAAAAAAAAAAAAAAB)));
static_assert(SoftExtended(1.0L) + 0x1p-63L > 1.0L);
// The last place of 1.0 is worth 2^-63. Adding 2^-64 lands halfway between 1.0, whose last bit is
// 0, and the next value, whose last bit is 1.
static_assert(SoftExtended(1.0L) + 0x1p-64L == 1.0L, "a tie goes to the even neighbour");
// A single's 24 significand bits, here 0xCCCCCD, move to the top and 40 zero bits follow, so
// widening rounds nothing.
static_assert(same_bits(SoftExtended::from_float(0.1f), X(0x3FFB, 0xCCCCCD0000000000)));
static_assert(SoftExtended(2.5L).to_float() == 2.5f);
static_assert(static_cast<long double>(SoftExtended(0x1.fffffffffffffffep-1L)) ==
              0x1.fffffffffffffffep-1L);

// ---------------------------------------------------------------------------
// Results and flags written out.

struct Case {
  SoftExtended a;
  // One of + - * /; the test's switch sends whatever is not one of the first three to the
  // division.
  char op;
  SoftExtended b;
  // Compared as bits, so the sign of a zero and the payload of a NaN are part of the expectation.
  SoftExtended expected;
  std::uint16_t flags;
  const char* why;
};

constexpr SoftExtended kOne = X(0x3FFF, 0x8000000000000000);
// 2^-16382. One step down, the exponent field becomes 0 and the integer bit is lost.
constexpr SoftExtended kMinNormal = X(0x0001, 0x8000000000000000);
constexpr SoftExtended kMaxNormal = X(0x7FFE, 0xFFFFFFFFFFFFFFFF);
// 2^-16445: a field of 0 has the scale of a field of 1, and the lowest significand bit is 63
// places below the integer bit.
constexpr SoftExtended kTrueMin = X(0x0000, 1);
// The integer bit must be set: with it clear the same exponent is a pseudo-infinity, which the
// last case below expects to be invalid.
constexpr SoftExtended kInfinity = X(0x7FFF, 0x8000000000000000);
// What an invalid operation without a NaN operand delivers; note that its sign bit is set.
constexpr SoftExtended kDefaultNaN = X(0xFFFF, 0xC000000000000000);
constexpr SoftExtended kQuiet = X(0x7FFF, 0xC000000000001234);
// Bit 62 is clear, which marks the NaN as signalling. Quieting sets that bit and keeps the
// payload, so 0x8000000000001234 becomes 0xC000000000001234.
constexpr SoftExtended kSignalling = X(0x7FFF, 0x8000000000001234);

// Underflow needs an inexact result that is still below the smallest normal once rounded to 64
// bits with an unbounded exponent. 2^-16382 (1 - 2^-64) fits 64 bits and stays below, so it raises
// UE although the delivered value is the smallest normal; 2^-16382 (1 - 2^-66) rounds up to that
// normal first and raises PE alone.
const Case kCases[] = {
    {kOne, '/', X(0x4000, 0xC000000000000000), X(0x3FFD, 0xAAAAAAAAAAAAAAAB), PE, "1/3 rounds up"},
    {kOne, '+', X(0x3FBF, 0x8000000000000000), kOne, PE, "1 + 2^-64: a tie stays even"},
    {X(0x3FFF, 0x8000000000000001), '+', X(0x3FBF, 0x8000000000000000),
     X(0x3FFF, 0x8000000000000002), PE, "odd + half a unit: up to even"},
    {kOne, '-', X(0x3FBE, 0x8000000000000000), kOne, PE, "1 - 2^-65: after the shift a tie"},
    {kOne, '-', X(0x3FBF, 0x8000000000000000), X(0x3FFE, 0xFFFFFFFFFFFFFFFF), 0, "1 - 2^-64"},
    {kOne, '-', kOne, X(0x0000, 0), 0, "exact cancellation is +0"},
    {X(0x8000, 0), '+', X(0x8000, 0), X(0x8000, 0), 0, "-0 + -0 is -0"},
    {X(0x8000, 0), '-', X(0x0000, 0), X(0x8000, 0), 0, "-0 - 0 is -0"},
    {kMinNormal, '/', X(0x4000, 0x8000000000000000), X(0x0000, 0x4000000000000000), 0,
     "an exact tiny result raises no underflow"},
    {kTrueMin, '/', X(0x4000, 0x8000000000000000), X(0x0000, 0), DE | UE | PE,
     "half the smallest denormal: a tie to 0"},
    {kTrueMin, '*', X(0x3FFF, 0xC000000000000000), X(0x0000, 2), DE | UE | PE,
     "1.5 units: a tie up to 2"},
    {kMinNormal, '*', X(0x3FFE, 0xFFFFFFFFFFFFFFFF), kMinNormal, UE | PE,
     "tiny before rounding, rounds to the smallest normal: underflow all the same"},
    {X(0x0001, 0x8000000040000000), '*', X(0x3FFE, 0xFFFFFFFF80000000), kMinNormal, PE,
     "2^-16382 (1 - 2^-66) rounds to the smallest normal at 64 bits: not tiny"},
    {kMaxNormal, '*', X(0x4000, 0x8000000000000000), kInfinity, OE | PE, "twice the largest"},
    {kMaxNormal, '+', X(0x7FBE, 0x8000000000000000), kInfinity, OE | PE,
     "largest + half a unit: a tie, up, over"},
    {kMaxNormal, '+', X(0x7FBD, 0x8000000000000000), kMaxNormal, PE, "quarter of a unit: stays"},
    {X(0x0000, 0x8000000000000000), '+', X(0x0000, 0), kMinNormal, DE,
     "a pseudo-denormal is read as exponent 1"},
    {X(0x0000, 0), '/', X(0x0000, 0), kDefaultNaN, IE, "0/0"},
    {kInfinity, '-', kInfinity, kDefaultNaN, IE, "inf - inf"},
    {X(0x0000, 0), '*', -kInfinity, kDefaultNaN, IE, "0 * inf"},
    {kOne, '/', X(0x0000, 0), kInfinity, ZE, "1/0"},
    {-kOne, '/', X(0x0000, 0), -kInfinity, ZE, "-1/0"},
    {kTrueMin, '/', X(0x8000, 0), -kInfinity, ZE, "a denormal over 0: no denormal flag"},
    {kTrueMin, '*', kInfinity, kInfinity, DE, "a denormal times inf: the flag"},
    {kQuiet, '+', kOne, kQuiet, 0, "a quiet NaN passes silently"},
    {kOne, '*', kSignalling, X(0x7FFF, 0xC000000000001234), IE, "a signalling one is quieted"},
    {kSignalling, '+', X(0xFFFF, 0xC000000000000001), X(0xFFFF, 0xC000000000000001), IE,
     "the quiet one of two NaNs wins, whatever the payloads"},
    {X(0xFFFF, 0xC000000000000002), '-', X(0x7FFF, 0xC000000000000001),
     X(0xFFFF, 0xC000000000000002), 0, "two quiet NaNs: the larger significand"},
    {X(0xFFFF, 0xC000000000000002), '/', X(0x7FFF, 0xC000000000000002),
     X(0x7FFF, 0xC000000000000002), 0, "equal significands: the positive one"},
    {X(0x3FFF, 0x4000000000000000), '+', kOne, kDefaultNaN, IE, "an unnormal is invalid"},
    {X(0x7FFF, 0), '*', kQuiet, kDefaultNaN, IE, "a pseudo-infinity outranks a NaN"},
};

// Calls the functions that return value and flags together, so each case reads its flags from its
// own result and not from the sticky status of the environment.
TEST(SoftExtended, ResultsAndFlags) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    rtsup::soft::Result r{};
    switch (c.op) {
      case '+':
        r = rtsup::soft::add(c.a, c.b, false);
        break;
      case '-':
        // Subtraction is the addition with its last argument true; there is no separate function
        // for it.
        r = rtsup::soft::add(c.a, c.b, true);
        break;
      case '*':
        r = rtsup::soft::multiply(c.a, c.b);
        break;
      default:
        r = rtsup::soft::divide(c.a, c.b);
        break;
    }
    // Value comparison would not do here: a NaN never equals itself, and +0 equals -0.
    EXPECT_EQ(r.value.sign_exponent(), c.expected.sign_exponent());
    EXPECT_EQ(r.value.significand(), c.expected.significand());
    EXPECT_EQ(r.flags, c.flags);
  }
}

struct StoreCase {
  SoftExtended x;
  std::uint32_t expected;
  std::uint16_t flags;
  const char* why;
};

TEST(SoftExtended, StoreToSingle) {
  // A single keeps the top 24 of the 64 bits, so bit 40 is its last place and bit 39 the half.
  // 0x8000008000000000 is a tie above an even last bit and goes down; 0x8000018000000000 has bits
  // 40 and 39 set, a tie above an odd one, and goes up to 2 units.
  const StoreCase cases[] = {
      {X(0x407E, 0xFFFFFF4000000000), 0x7F7FFFFF, PE, "the largest single and a quarter unit"},
      {X(0x407E, 0xFFFFFF8000000000), 0x7F800000, OE | PE, "and half a unit: a tie, over"},
      {X(0x3F5F, 0x8000000000000000), 0x00000000, UE | PE, "2^-160: below every denormal"},
      {X(0x3F6A, 0x8000000000000000), 0x00000001, 0, "2^-149 is exact"},
      {X(0x3F69, 0x8000000000000000), 0x00000000, UE | PE, "2^-150: a tie to 0"},
      {X(0x3F69, 0xC000000000000000), 0x00000001, UE | PE, "1.5 x 2^-150 rounds to one unit"},
      {X(0x3F80, 0xFFFFFF8000000000), 0x00800000, PE,
       "rounds up to the smallest normal: not tiny after rounding"},
      {X(0x3FFF, 0x8000008000000000), 0x3F800000, PE, "a tie below an even last bit"},
      {X(0x3FFF, 0x8000018000000000), 0x3F800002, PE, "a tie above an odd one"},
      {kTrueMin, 0x00000000, UE | PE, "an extended denormal: no denormal flag"},
      {X(0x8000, 0), 0x80000000, 0, "-0"},
      {-kInfinity, 0xFF800000, 0, "-inf"},
      {kSignalling, 0x7FC00000, IE, "a signalling NaN: quiet, payload below the kept bits"},
      {X(0xFFFF, 0xFFFFFFFFFFFFFFFF), 0xFFFFFFFF, 0, "a quiet NaN keeps its top payload"},
      {X(0x3FFF, 0x4000000000000000), 0xFFC00000, IE, "an unnormal: the default NaN"},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Stores can raise overflow and underflow for ordinary extended values, since the single's
    // range is far narrower.
    const rtsup::soft::Single s = rtsup::soft::to_single(c.x);
    EXPECT_EQ(s.bits, c.expected);
    EXPECT_EQ(s.flags, c.flags);
  }
}

TEST(SoftExtended, LoadOfSingles) {
  struct LoadCase {
    std::uint32_t f;
    SoftExtended expected;
    std::uint16_t flags;
  };
  // A single's denormal becomes a normal extended value. 0x807FFFFF is 23 one bits whose top one
  // is worth 2^-127, hence the field 0x3FFF - 127 = 0x3F80, with the sign 0xBF80, and 23 ones at
  // the top of the significand.
  const LoadCase cases[] = {
      {0x3F800000, kOne, 0},
      {0x00000001, X(0x3F6A, 0x8000000000000000), DE},  // the smallest denormal, normalized
      {0x807FFFFF, X(0xBF80, 0xFFFFFE0000000000), DE},
      {0x7F800001, X(0x7FFF, 0xC000010000000000), IE},  // signalling: quieted
      {0xFFC00000, kDefaultNaN, 0},
      {0x7F7FFFFF, X(0x407E, 0xFFFFFF0000000000), 0},
  };
  for (const LoadCase& c : cases) {
    const rtsup::soft::Result r = rtsup::soft::from_single(c.f);
    EXPECT_TRUE(same_bits(r.value, c.expected)) << std::hex << c.f;
    EXPECT_EQ(r.flags, c.flags) << std::hex << c.f;
  }
}

TEST(SoftExtended, Comparisons) {
  using rtsup::soft::compare;
  using rtsup::soft::Order;
  // The last argument is true for the relations and false for equality; it decides whether a quiet
  // NaN raises invalid.
  EXPECT_EQ(compare(X(0x8000, 0), X(0x0000, 0), true).order, Order::equal);
  EXPECT_EQ(compare(-kTrueMin, X(0x0000, 0), true).order, Order::less);
  EXPECT_EQ(compare(-kTrueMin, X(0x0000, 0), true).flags, DE);
  // A zero exponent field with the integer bit set has the scale of field 1, so two different bit
  // patterns are equal in value.
  EXPECT_EQ(compare(X(0x0000, 0x8000000000000000), kMinNormal, false).order, Order::equal);
  EXPECT_EQ(compare(-kInfinity, -kMaxNormal, true).order, Order::less);
  // The relations raise invalid for every NaN, == and != for signalling ones.
  EXPECT_EQ(compare(kQuiet, kOne, true).flags, IE);
  EXPECT_EQ(compare(kQuiet, kOne, false).flags, 0);
  EXPECT_EQ(compare(kOne, kSignalling, false).flags, IE);
  EXPECT_EQ(compare(kOne, kQuiet, false).order, Order::unordered);
}

// Every operation over a million generated pairs (the sample the x87 test
// digests from the hardware): one digest, the x87's.
TEST(SoftExtended, SampleDigestIsTheX87s) {
  // A mismatch does not tell which pair differs; the pairwise checks against the hardware do that.
  const std::uint64_t d = soft_cases::sample_digest(soft_cases::software);
  EXPECT_EQ(d, soft_cases::kSampleDigest) << std::hex << d;
}

// ---------------------------------------------------------------------------
// The environment: sticky flags, and the trap before the result is used.

class Environment : public ::testing::Test {
 protected:
  // The handler is saved before it is replaced, so that TearDown can put back what was installed.
  // Control word and status are global and must start the same for each test.
  void SetUp() override {
    environment = {x87::kControlWord, 0};
    saved_handler_ = rtsup::soft::trap_handler;
    rtsup::soft::trap_handler = jump_back;
  }
  void TearDown() override {
    environment = {x87::kControlWord, 0};
    rtsup::soft::trap_handler = saved_handler_;
  }

 private:
  rtsup::soft::TrapHandler saved_handler_ = nullptr;
};

// Runs f from clear flags (or, with `keep`, from the flags as they are);
// returns the status the trap received, or 0 when it did not fire. `reached`
// tells whether f went past its operation.
volatile bool reached;
// f runs inside the frame that called setjmp, so the buffer is still valid whenever the trap
// fires. The jump abandons f midway and setjmp returns 1.
template <typename F>
std::uint16_t trapped(F f, bool keep = false) {
  // With `keep` the earlier flags stay in the status, and a trap then reports them beside its own.
  if (!keep) environment.status = 0;
  // Reset before setjmp: if the trap fires, the assignment in f is skipped and this false is what
  // the test sees.
  reached = false;
  trap_status = 0;
  if (setjmp(trap_return) == 0) {
    f();
    return 0;
  }
  return trap_status;
}

// Reading a volatile is not a constant expression, so the operations on these values have to run,
// and can trap, at run time.
volatile long double host_one = 1.0L, host_zero = 0.0L;

TEST_F(Environment, UnmaskedExceptionsTrapBeforeTheResultIsUsed) {
  const SoftExtended one(host_one), zero(host_zero);
  EXPECT_EQ(trapped([&] {
              const SoftExtended q = one / zero;
              reached = q == q;
            }),
            ZE);
  EXPECT_FALSE(reached);
  EXPECT_EQ(trapped([&] { reached = (zero / zero).significand() != 0; }), IE);
  EXPECT_FALSE(reached);
  // Overflow is what traps; the inexact flag raised by the same operation is in the reported
  // status as well.
  EXPECT_EQ(trapped([&] { reached = (kMaxNormal * (one + one)).significand() != 0; }), OE | PE);
  // The product 2^200 is exact in the extended type. The trap comes from the store to single,
  // whose largest value is just below 2^128.
  EXPECT_EQ(trapped([&] { reached = (SoftExtended(0x1p200L) * one).to_float() != 0; }), OE | PE);
  EXPECT_FALSE(reached);
}

TEST_F(Environment, ComparisonsWithANaN) {
  const SoftExtended one(host_one);
  EXPECT_EQ(trapped([&] { reached = kQuiet < one; }), IE) << "a relation is signalling";
  EXPECT_EQ(trapped([&] { reached = kQuiet >= one; }), IE);
  EXPECT_EQ(trapped([&] { reached = kQuiet == one; }), 0) << "equality is quiet";
  // No trap this time: the body ran to its end and stored the false that == gives for a NaN. The
  // zero returned by `trapped` tells the two situations apart.
  EXPECT_FALSE(reached);
  EXPECT_EQ(trapped([&] { reached = kQuiet != one; }), 0);
  EXPECT_TRUE(reached);
  EXPECT_EQ(trapped([&] { reached = kSignalling != one; }), IE);
}

TEST_F(Environment, MaskedFlagsAreStickyAndNeverTrap) {
  const SoftExtended one(host_one);
  // The && chain needs each part to be true for the next to run. 1/3 gives PE, the denormal
  // operand DE, halving the smallest normal is exact and gives nothing, and halving the smallest
  // denormal gives UE and PE with a zero result.
  EXPECT_EQ(trapped([&] {
              reached = (one / 3.0L).significand() != 0 && (kTrueMin * one) == kTrueMin &&
                        (kMinNormal * 0.5L).significand() != 0 &&
                        (kTrueMin / 2.0L).significand() == 0;
            }),
            0);
  EXPECT_TRUE(reached);
  EXPECT_EQ(environment.status, PE | DE | UE);
  // A later trap reports the sticky flags with its own.
  EXPECT_EQ(trapped([&] { reached = (one / 0.0L).significand() != 0; }, true), PE | DE | UE | ZE);
}

TEST_F(Environment, MaskedTrappingExceptionsDeliverTheirResults) {
  // Set after SetUp has loaded the usual control word; TearDown restores it for the next test.
  environment.control = 0x137F;
  const SoftExtended one(host_one);
  SoftExtended q;
  EXPECT_EQ(trapped([&] { q = one / 0.0L; }), 0);
  EXPECT_TRUE(same_bits(q, kInfinity));
  // q is infinity from the step before, so this is inf - inf. The flags are kept, which is why ZE
  // is still there beside IE at the end.
  EXPECT_EQ(trapped([&] { q = q - q; }, true), 0);
  EXPECT_TRUE(same_bits(q, kDefaultNaN));
  EXPECT_EQ(environment.status, ZE | IE);
}

TEST_F(Environment, LoadOfASingle) {
  // This load runs outside `trapped`, with no setjmp of this test behind it. That works because
  // the denormal exception is masked and the handler is not called.
  EXPECT_TRUE(same_bits(SoftExtended::from_float(std::bit_cast<float>(0x00000001u)),
                        X(0x3F6A, 0x8000000000000000)));
  EXPECT_EQ(environment.status, DE);
  EXPECT_EQ(trapped([] {
              reached = SoftExtended::from_float(std::bit_cast<float>(0x7F800001u)) == 0.0L;
            }),
            IE);
  EXPECT_FALSE(reached);
}

// ---------------------------------------------------------------------------
// The host's long double.

#if LDBL_MANT_DIG == 64
TEST(SoftExtendedHost, X87LongDoubleIsTheImage) {
  // A denormal, the largest magnitude with a minus sign, a negative zero and a rounded quotient.
  const long double values[] = {0x1.23456789abcdef01p-16400L, -0x1.fffffffffffffffep16383L, -0.0L,
                                1.0L / 3.0L};
  for (const long double v : values) {
    // The format has 10 bytes of value; the rest of the host's long double is padding with no
    // defined content, so neither the copy nor the comparison below may touch it.
    unsigned char bytes[10];
    std::memcpy(bytes, &v, sizeof bytes);
    const SoftExtended x(v);
    std::uint64_t s = 0;
    // Bytes 0 to 7 hold the significand, lowest first, so the loop starts at byte 7 to build the
    // number from its top.
    for (int i = 7; i >= 0; --i) s = s << 8 | bytes[i];
    EXPECT_EQ(x.significand(), s);
    EXPECT_EQ(x.sign_exponent(), bytes[9] << 8 | bytes[8]);
    const long double back = static_cast<long double>(x);
    EXPECT_EQ(std::memcmp(&back, &v, 10), 0);
  }
}

// The binary128 conversions of hosts such as aarch64, against the
// compiler's own conversions between __float128 and the x87 format, which
// round to nearest even.
using rtsup::wide::U128;

U128 quad_bits(__float128 q) {
  return rtsup::wide::from_host_order(q);
}

TEST(SoftExtendedHost, Binary128RoundsToNearestEven) {
  // Both formats have 15 exponent bits with the same bias, so just the fraction narrows, from 112
  // bits to 63. Of `lo` the top 15 bits are kept: bit 49 is the last place and bit 48 the half.
  // `hi48` must fit in 48 bits or it would run into the exponent.
  const auto q = [](std::uint16_t se, std::uint64_t hi48, std::uint64_t lo) {
    return U128{std::uint64_t{se} << 48 | hi48, lo};
  };
  std::vector<U128> patterns = {
      q(0x3FFF, 0, 0),
      q(0x3FFF, 0, std::uint64_t{1} << 48),          // a tie, even
      q(0x3FFF, 0, std::uint64_t{3} << 48),          // a tie, odd
      q(0x3FFF, 0, (std::uint64_t{1} << 48) + 1),    // above
      q(0x3FFF, 0xFFFFFFFFFFFF, ~std::uint64_t{0}),  // carries out
      q(0x7FFE, 0xFFFFFFFFFFFF, ~std::uint64_t{0}),  // to infinity
      q(0x0000, 0, std::uint64_t{1} << 48),          // denormal: a tie
      q(0x0000, 0, std::uint64_t{3} << 48),          // 1.5 units
      q(0x0000, 0xFFFFFFFFFFFF, ~std::uint64_t{0}),  // to the smallest normal
      q(0x0000, 0, 1),                               // far below: 0
      q(0x8001, 0x123456789ABC, 0xDEF0123456789ABC),
  };
  // The shift-and-xor generator must not start from 0, which it would never leave. A fixed seed
  // gives the same patterns on each run.
  std::uint64_t seed = 88172645463325252u;
  for (int i = 0; i < 200000; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    const std::uint64_t hi = seed;
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    patterns.push_back(U128{hi, seed});
  }
  for (const U128 bits : patterns) {
    const auto v = rtsup::wide::to_host_order<__float128>(bits);
    // Only a NaN differs from itself; the NaNs have a test of their own below.
    if (v != v) continue;  // NaN payloads are not the compiler's to define
    // The compiler rounds to the x87 format, and the constructor then takes over that image. The
    // way back is exact because binary128 holds every finite value of the narrower format.
    const SoftExtended expected(static_cast<long double>(v));
    const SoftExtended got = rtsup::soft::from_binary128(bits);
    ASSERT_TRUE(same_bits(got, expected))
        << std::hex << bits.hi << ":" << bits.lo << " gives " << got.sign_exponent() << ":"
        << got.significand() << ", expected " << expected.sign_exponent() << ":"
        << expected.significand();
    // And back, exactly.
    ASSERT_EQ(rtsup::soft::to_binary128(got),
              quad_bits(static_cast<__float128>(static_cast<long double>(got))));
  }
}

TEST(SoftExtendedHost, Binary128NaNsStayNaNs) {
  // The top fraction bit is set, so the NaN is quiet; its payload of 1 lies below the 63 kept bits
  // and disappears.
  const U128 quiet{std::uint64_t{0x7FFF8} << 44, 1};
  // Here the payload's single bit is all that sets the NaN apart from an infinity. Plain
  // truncation would leave an empty fraction, so the conversion has to keep the result a
  // signalling NaN, with its sign.
  const U128 low_payload_signalling{std::uint64_t{0xFFFF} << 48, 1};
  EXPECT_TRUE(same_bits(rtsup::soft::from_binary128(quiet), X(0x7FFF, 0xC000000000000000)));
  const SoftExtended s = rtsup::soft::from_binary128(low_payload_signalling);
  EXPECT_EQ(rtsup::soft::classify(s), rtsup::soft::Class::signalling_nan);
  EXPECT_TRUE(s.negative());
}
#endif

}  // namespace
