// Free-form output.
#include "free_output.h"

#include "decimal.h"

namespace rtsup::detail {

namespace {

FreeOutput statement;

// Copies digits of the form from position `i`, writing "0" once they run out.
char* put_digits(const DecimalForm& f, int& i, int count, char* p) {
  for (int k = 0; k < count; ++k, ++i) *p++ = i < f.count ? f.digits[i] : '0';
  return p;
}

}  // namespace

std::size_t format_real_text(float v, char* out) {
  DecimalForm f = to_decimal(v);
  char* p = out;
  if (f.special != Special::none) {
    const char* s = special_text(f.special);
    for (int k = 0; k < 5; ++k) *p++ = s[k];
    for (int k = 0; k < 8; ++k) *p++ = '.';
    return static_cast<std::size_t>(p - out);
  }
  const bool zero = f.digits[0] == '0';
  const int e = f.exponent;
  const bool fixed = e >= 1 && e <= 7;
  // Never more than seven significant digits of a single.
  round_decimal(f, fixed ? (6 + e < 7 ? 6 + e : 7) : 7);
  if (f.negative) *p++ = '-';
  int i = 0;
  if (fixed) {
    p = put_digits(f, i, f.exponent, p);
    *p++ = '.';
    p = put_digits(f, i, 6, p);
  } else {
    p = put_digits(f, i, 1, p);
    *p++ = '.';
    p = put_digits(f, i, 6, p);
    const int shown = zero ? 0 : f.exponent - 1;
    *p++ = 'E';
    *p++ = shown < 0 ? '-' : '+';
    const int a = shown < 0 ? -shown : shown;
    *p++ = static_cast<char>('0' + a / 10);
    *p++ = static_cast<char>('0' + a % 10);
  }
  return static_cast<std::size_t>(p - out);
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
  put_blanks(c, static_cast<std::size_t>(pending_blanks));
  pending_blanks = 0;
  put_bytes(c, t, length);
  columns_left -= width;
}

void FreeOutput::real(float v) {
  char t[kRealTextMax];
  numeric(t, format_real_text(v, t), kRealFieldWidth);
}

void FreeOutput::integer(std::int32_t v) {
  char t[kIntegerTextMax];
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

void write_begin(Unit u) { statement.begin(detail::begin_output(u)); }
void write_text(Text t) { statement.text(t.bytes, t.length); }
void write_real(float v) { statement.real(v); }
void write_integer(std::int32_t v) { statement.integer(v); }
void write_end() { statement.end(); }

}  // namespace rtsup
