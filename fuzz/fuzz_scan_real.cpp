// The conversion of a value's text to single precision, and the repeat count
// before an asterisk, over arbitrary bytes.
//
// The whole input is the text. scan_real sees at most kValueTextMax bytes of
// it, as the statement keeps no more; scan_repeat_count sees all of it.
// Beside crashes, a converted value is checked against the C library's
// conversion of the same number (one unit in the last place apart at most:
// the products are rounded in extended precision first), and a decimal count
// against strtoll; and the conversion gives the same result whatever the
// precision and rounding fields of the caller's control word.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "arith.h"
#include "fuzz_common.h"
#include "scan_real.h"

namespace {

using rtsup::detail::IoError;
using rtsup::detail::kValueTextMax;

constexpr std::uint16_t kDefaultControlWord = 0x037F;  // all masked, as the process starts
constexpr std::uint16_t kPrecisionRoundingMask = 0x0F00;

bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// The text of an accepted value in the C library's syntax: the exponent
// letter E, inserted before an exponent sign that stands alone. Returns false
// when the significand has no non-zero digit, which reads as +0.0.
bool c_syntax(const char* t, std::size_t n, std::string& out) {
  bool nonzero = false;
  bool in_significand = true;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = t[i];
    if (in_significand && i > 0 && (c == '+' || c == '-')) {
      out += 'e';
      in_significand = false;
    } else if (is_exponent_letter(c)) {
      out += 'e';
      in_significand = false;
      continue;
    } else if (in_significand && c >= '1' && c <= '9') {
      nonzero = true;
    }
    out += c;
  }
  return nonzero;
}

// Singles in the order of their values, -0.0 and +0.0 together.
std::int64_t ordinal(float f) {
  const auto bits = std::bit_cast<std::uint32_t>(f);
  const std::int64_t magnitude = bits & 0x7FFFFFFFu;
  return bits >> 31 ? -magnitude : magnitude;
}

void check_real(const char* text, std::size_t length) {
  const std::size_t kept = length < kValueTextMax ? length : kValueTextMax;
  // The programs' control word, as the statements meet it: an unmasked
  // exception inside the conversion traps here as it would in a program.
  rtsup::detail::load_control_word(rtsup::x87::kControlWord);
  const rtsup::detail::ScanResult r = rtsup::detail::scan_real(text, kept);
  // Any other precision (bits 8-9) and rounding (bits 10-11), picked by the text.
  const std::uint16_t other =
      static_cast<std::uint16_t>((rtsup::x87::kControlWord & ~kPrecisionRoundingMask) |
                                 (((length * 0x0100u) + 0x0400u) & kPrecisionRoundingMask));
  rtsup::detail::load_control_word(other);
  const std::uint16_t before = rtsup::detail::read_control_word();  // as the unit holds it
  const rtsup::detail::ScanResult again = rtsup::detail::scan_real(text, kept);
  const std::uint16_t restored = rtsup::detail::read_control_word();
  rtsup::detail::load_control_word(kDefaultControlWord);
  FUZZ_CHECK(restored == before);
  FUZZ_CHECK(again.ok == r.ok && again.error == r.error &&
             std::bit_cast<std::uint32_t>(again.value) == std::bit_cast<std::uint32_t>(r.value));
  if (!r.ok) {
    FUZZ_CHECK(r.error == IoError::second_point_before_digit || r.error == IoError::invalid_real ||
               r.error == IoError::real_out_of_range);
    return;
  }
  FUZZ_CHECK(kept <= 100);
  FUZZ_CHECK(std::isfinite(r.value));
  std::string c_text;
  if (!c_syntax(text, kept, c_text)) {
    FUZZ_CHECK(std::bit_cast<std::uint32_t>(r.value) == 0);
    return;
  }
  // An accepted text is a sign, digits and points and an exponent only.
  FUZZ_CHECK(c_text.find('\0') == std::string::npos);
  char* end = nullptr;
  const double d = std::strtod(c_text.c_str(), &end);
  FUZZ_CHECK(end == c_text.c_str() + c_text.size());
  const auto reference = static_cast<float>(d);
  const std::int64_t apart = ordinal(r.value) - ordinal(reference);
  if (apart > 1 || apart < -1) {
    std::fprintf(stderr, "text %s: %a, C library %a\n", c_text.c_str(),
                 static_cast<double>(r.value), static_cast<double>(reference));
  }
  FUZZ_CHECK(apart <= 1 && apart >= -1);
}

void check_count(const char* text, std::size_t length) {
  const rtsup::detail::RepeatCount r = rtsup::detail::scan_repeat_count(text, length);
  if (!r.ok) {
    FUZZ_CHECK(
        r.error == IoError::repeat_count_too_large || r.error == IoError::repeat_count_bad_digit ||
        r.error == IoError::repeat_count_second_hash || r.error == IoError::repeat_count_bad_base);
    return;
  }
  const std::string t(text, length);
  if (t.find('#') != std::string::npos) return;
  // A decimal count: a sign and digits, or nothing; strtoll agrees.
  if (t.empty() || t == "+" || t == "-") {
    FUZZ_CHECK(r.count == 0);
    return;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  FUZZ_CHECK(errno == 0 && end == t.c_str() + t.size());
  FUZZ_CHECK(v == r.count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  check_real(text, size);
  check_count(text, size);
  return 0;
}
