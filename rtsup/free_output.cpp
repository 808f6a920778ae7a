// Free-form output.
#include "free_output.h"

#include <cstring>

#include "decimal.h"

namespace rtsup::detail {

namespace {

FreeOutput statement;

constexpr std::uint64_t kTen8 = 100000000;
constexpr std::uint64_t kTen9 = 10 * kTen8;
constexpr std::uint32_t kTen6 = 1000000;
constexpr std::uint32_t kTen7 = 10 * kTen6;

// Numeric items are copied in spans of this many bytes: no numeric text and
// no run of pending blanks before one is longer.
constexpr int kNumericSpan = 16;
constexpr char kBlankSpan[kNumericSpan + 1] = "                ";

void put_pair(std::uint32_t v, char* out) {
  std::memcpy(out, kDigitPairs + 2 * v, 2);
}

}  // namespace

std::size_t format_real_text(float v, char* out) {
  const DecimalDigits d = decimal_digits(v);
  char* p = out;
  if (d.special != Special::none) {
    std::memcpy(p, special_text(d.special), 5);
    std::memcpy(p + 5, "........", 8);
    return 13;
  }
  // The layout is chosen by E before rounding. Rounding to seven digits goes
  // half away from zero on the exact value: the cut-off expansion still holds
  // the eighth digit exactly, so it decides.
  int e = d.exponent;
  const bool fixed = e >= 1 && e <= 7;
  auto q = static_cast<std::uint32_t>(d.digits / kTen9);
  if (d.digits % kTen9 >= 5 * kTen8 && ++q == kTen7) {
    q = kTen6;
    ++e;
  }
  // The seven digits a single ever shows, then zeros for every further
  // digit position.
  char digits[16];
  digits[0] = static_cast<char>('0' + q / kTen6);
  q %= kTen6;
  put_pair(q / 10000, digits + 1);
  put_pair(q / 100 % 100, digits + 3);
  put_pair(q % 100, digits + 5);
  std::memcpy(digits + 7, "000000000", 9);

  *p = '-';
  p += d.negative;
  if (fixed) {
    // E digits, the point and six digits, by fixed-size copies: the first
    // eight digits, the point over digit E's place, then digits E on after it.
    std::memcpy(p, digits, 8);
    p[e] = '.';
    std::memcpy(p + e + 1, digits + e, 8);
    return static_cast<std::size_t>(p - out) + static_cast<std::size_t>(e) + 7;
  }
  const int shown = d.digits == 0 ? 0 : e - 1;  // zero shows E+00
  const int a = shown < 0 ? -shown : shown;
  p[0] = digits[0];
  p[1] = '.';
  std::memcpy(p + 2, digits + 1, 6);
  p[8] = 'E';
  p[9] = shown < 0 ? '-' : '+';
  put_pair(static_cast<std::uint32_t>(a), p + 10);
  return static_cast<std::size_t>(p - out) + 12;
}

std::size_t format_integer_text(std::int32_t v, char* out) {
  char digits[10];
  int n = 0;
  // Work on the magnitude as unsigned, so the most negative value has one.
  std::uint32_t m = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  char* p = out;
  if (v < 0) *p++ = '-';
  while (n) *p++ = digits[--n];
  return static_cast<std::size_t>(p - out);
}

void FreeOutput::begin(Connection& c) {
  connection = &c;
  pending_blanks = 1;
  columns_left = kRecordColumns;
  separator_due = false;
}

void FreeOutput::text(const char* bytes, std::size_t length) {
  // Only the record's leading blank survives into a text item.
  if (pending_blanks != 1) pending_blanks = 0;
  separator_due = false;
  Connection& c = *connection;
  if (length < static_cast<std::size_t>(columns_left) &&
      static_cast<std::size_t>(c.fill + 1) + length <= static_cast<std::size_t>(c.record_length)) {
    // The common case: the whole text fits the record and the buffer.
    char* dst = c.buffer + c.fill;
    dst[0] = ' ';
    std::memcpy(dst + pending_blanks, bytes, length);
    c.fill += pending_blanks + static_cast<int>(length);
    c.pending_data = true;
    columns_left -= static_cast<int>(length);
    pending_blanks = 0;
    return;
  }
  while (length > 0) {
    const std::size_t left = static_cast<std::size_t>(columns_left);
    if (length < left) {
      put_blanks(c, static_cast<std::size_t>(pending_blanks));
      pending_blanks = 0;
      put_bytes(c, bytes, length);
      columns_left -= static_cast<int>(length);
      return;
    }
    // The text fills the record: it is split at the last column and goes on
    // in a new record with its own leading blank.
    put_blanks(c, static_cast<std::size_t>(pending_blanks));
    put_bytes(c, bytes, left);
    end_record(c);
    bytes += left;
    length -= left;
    columns_left = kRecordColumns;
    pending_blanks = 1;
  }
}

void FreeOutput::numeric(const char* t, std::size_t length, int field_width) {
  int width = field_width;
  if (separator_due) {
    ++width;
  } else {
    separator_due = true;
  }
  pending_blanks += width - static_cast<int>(length);
  Connection& c = *connection;
  // A numeric item is never split: one that does not fit starts a new record,
  // whose only leading blanks are the item's own.
  if (width >= columns_left) {
    end_record(c);
    columns_left = kRecordColumns;
  }
  columns_left -= width;
  const int total = pending_blanks + static_cast<int>(length);
  if (pending_blanks <= kNumericSpan && c.fill + 2 * kNumericSpan <= c.record_length) {
    // The common case, by fixed-size copies: blanks over the span, then the
    // text (whose buffer has the span's room) after the pending ones.
    char* dst = c.buffer + c.fill;
    std::memcpy(dst, kBlankSpan, kNumericSpan);
    std::memcpy(dst + pending_blanks, t, kNumericSpan);
    c.fill += total;
    c.pending_data = true;
  } else {
    put_blanks(c, static_cast<std::size_t>(pending_blanks));
    put_bytes(c, t, length);
  }
  pending_blanks = 0;
}

void FreeOutput::real(float v) {
  char t[kNumericTextBuffer];
  numeric(t, format_real_text(v, t), kRealFieldWidth);
}

void FreeOutput::integer(std::int32_t v) {
  char t[kNumericTextBuffer];
  numeric(t, format_integer_text(v, t), kIntegerFieldWidth);
}

void FreeOutput::end() {
  // A record that got no item, or whose text item ended it, keeps its leading blank.
  put_blanks(*connection, static_cast<std::size_t>(pending_blanks));
  end_record(*connection);
}

}  // namespace rtsup::detail

namespace rtsup {

using detail::statement;

void write_begin(Unit u) {
  statement.begin(detail::begin_output(u));
}
void write_text(Text t) {
  statement.text(t.bytes, t.length);
}
void write_real(float v) {
  statement.real(v);
}
void write_integer(std::int32_t v) {
  statement.integer(v);
}
void write_end() {
  statement.end();
}

}  // namespace rtsup
