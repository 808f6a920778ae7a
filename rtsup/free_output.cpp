// Free-form output.
#include "free_output.h"

#include <cstring>

#include "decimal.h"
#include "real_item.h"

namespace rtsup::detail {
namespace {

// Numeric items are copied in spans of this many bytes: no numeric text and
// no run of pending blanks before one is longer.
constexpr int kNumericSpan = 16;
constexpr char kBlankSpan[kNumericSpan + 1] = "                ";

}  // namespace

void FreeOutput::begin() {
  pending_blanks = 1;
  columns_left = kRecordColumns;
  separator_due = false;
}

void FreeOutput::text(Connection& c, const char* bytes, std::size_t length) {
  // The common case: a short text that fits the record and the buffer, with
  // the room of the leading blank whether it is owed or not; it is copied
  // without a call, so this path saves no registers.
  const Reservation r = reserve_buffer(c, length + 1);
  if (length > kShortCopy || length >= static_cast<std::size_t>(columns_left) || !r.ok)
      [[unlikely]] {
    text_in_pieces(c, bytes, length);
    return;
  }
  // Only the record's leading blank survives into a text item. The state is
  // settled before the bytes are stored, which may alias it.
  const std::size_t pending = pending_blanks == 1 ? 1 : 0;
  pending_blanks = 0;
  columns_left -= static_cast<int>(length);
  separator_due = false;
  char* dst = c.buffer + r.at;
  dst[0] = ' ';
  copy_short(dst + pending, bytes, length);
  commit_buffer(c, r, pending + length);
}

// A text that reaches the record's end or the buffer's, kept out of the
// common path so that path stays small enough to be compiled into the
// program's statement calls.
void FreeOutput::text_in_pieces(Connection& c, const char* bytes, std::size_t length) {
  if (pending_blanks != 1) pending_blanks = 0;
  separator_due = false;
  while (length > 0) {
    const std::size_t left = static_cast<std::size_t>(columns_left);
    if (length < left) {
      put_record_blanks(c, static_cast<std::size_t>(pending_blanks));
      pending_blanks = 0;
      put_record_bytes(c, bytes, length);
      columns_left -= static_cast<int>(length);
      return;
    }
    // The text fills the record: it is split at the last column and goes on
    // in a new record with its own leading blank.
    put_record_blanks(c, static_cast<std::size_t>(pending_blanks));
    put_record_bytes(c, bytes, left);
    end_record(c);
    bytes += left;
    length -= left;
    columns_left = kRecordColumns;
    pending_blanks = 1;
  }
}

int FreeOutput::place_numeric(Connection& c, int field_width) {
  int width = field_width;
  if (separator_due) {
    ++width;
  } else {
    separator_due = true;
  }
  // A numeric item is never split: one that does not fit starts a new record,
  // whose only leading blanks are the item's own.
  if (width >= columns_left) {
    end_record(c);
    columns_left = kRecordColumns;
  }
  columns_left -= width;
  return width;
}

void FreeOutput::numeric(Connection& c, const char* t, std::size_t length, int field_width) {
  const int lead = pending_blanks + place_numeric(c, field_width) - static_cast<int>(length);
  pending_blanks = 0;
  if (lead <= kNumericSpan) {
    // The common case, by fixed-size copies: blanks over the span, then the
    // text (whose buffer has the span's room) after the pending ones.
    if (const Reservation r = reserve_buffer(c, 2 * kNumericSpan); r.ok) {
      char* dst = c.buffer + r.at;
      std::memcpy(dst, kBlankSpan, kNumericSpan);
      std::memcpy(dst + lead, t, kNumericSpan);
      commit_buffer(c, r, static_cast<std::size_t>(lead) + length);
      return;
    }
  }
  put_record_blanks(c, static_cast<std::size_t>(lead));
  put_record_bytes(c, t, length);
}

void FreeOutput::real(Connection& c, float v) {
  // A real item always takes its whole field, so its place is known before
  // its text: the field goes straight into the record, justification
  // blanks and all. The common case is decided in one test, before any
  // state changes: the item fits the record, its blanks the span, and both
  // the buffer.
  const int width = kRealItemColumns + (separator_due ? 1 : 0);
  const int lead = pending_blanks + width - kRealItemColumns;  // blanks before the field
  const Reservation r = reserve_buffer(c, kNumericSpan + kRealItemStore);
  if (width < columns_left && lead <= kNumericSpan && r.ok) [[likely]] {
    columns_left -= width;
    separator_due = true;
    pending_blanks = 0;
    char* dst = c.buffer + r.at;
    std::memcpy(dst, kBlankSpan, kNumericSpan);
    format_real_item(v, dst + lead);
    commit_buffer(c, r, static_cast<std::size_t>(lead + kRealItemColumns));
    return;
  }
  real_in_pieces(c, v);
}

// A real item that starts a record, or meets the buffer's end.
void FreeOutput::real_in_pieces(Connection& c, float v) {
  const int width = place_numeric(c, kRealItemColumns);
  const int lead = pending_blanks + width - kRealItemColumns;
  pending_blanks = 0;
  char field[kRealItemStore];
  format_real_item(v, field);
  put_record_blanks(c, static_cast<std::size_t>(lead));
  put_record_bytes(c, field, static_cast<std::size_t>(kRealItemColumns));
}

void FreeOutput::integer(Connection& c, std::int32_t v) {
  char t[kNumericTextBuffer];
  numeric(c, t, format_integer_text(v, t), kIntegerFieldWidth);
}

void FreeOutput::end(Connection& c) {
  // A record that got no item, or whose text item ended it, keeps its leading blank.
  if (pending_blanks != 0) put_record_blanks(c, static_cast<std::size_t>(pending_blanks));
  end_record(c);
}

}  // namespace rtsup::detail
