// Format-driven output.
#include "edit_output.h"

#include "diagnostics.h"

namespace rtsup::detail {

namespace {

constexpr int kSignificantDigits = 7;  // a single never shows more
constexpr std::size_t kRunLength = 32;

// Runs of one character, so long fills go out in a few pieces.
struct Run {
  char data[kRunLength];
};
template <char C>
constexpr Run make_run() {
  Run r{};
  for (char& b : r.data) b = C;
  return r;
}
template <char C>
inline constexpr Run kRun = make_run<C>();

template <char C, class Put>
void put_run(std::size_t n, Put& put) {
  while (n > 0) {
    const std::size_t k = n < kRunLength ? n : kRunLength;
    put(kRun<C>.data, k);
    n -= k;
  }
}

// The digits of the form from position `i`, then "0" once they run out.
template <class Put>
void put_digits(const DecimalForm& f, int& i, int count, Put& put) {
  int held = f.count - i;
  if (held < 0) held = 0;
  const int k = count < held ? count : held;
  if (k > 0) put(f.digits + i, static_cast<std::size_t>(k));
  i += count;
  put_run<'0'>(static_cast<std::size_t>(count - k), put);
}

// Writes a laid-out real text (not a special one) from left to right.
template <class Put>
void put_real_text(const RealFieldText& t, Put& put) {
  if (t.negative) put("-", 1);
  if (t.leading_zero) put("0", 1);
  int i = 0;
  put_digits(t.form, i, t.integer_digits, put);
  put(".", 1);
  put_run<'0'>(static_cast<std::size_t>(t.point_zeros), put);
  put_digits(t.form, i, t.fraction_digits, put);
}

// The special text, cut to the width or followed by periods up to it.
template <class Put>
void put_special_text(Special s, std::size_t width, Put& put) {
  const std::size_t k = width < kSpecialTextLength ? width : kSpecialTextLength;
  put(special_text(s), k);
  put_run<'.'>(width - k, put);
}

// Appends to a caller's array.
struct ArrayPut {
  char* p;
  void operator()(const char* t, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) *p++ = t[k];
  }
  void blanks(std::size_t n) { put_run<' '>(n, *this); }
};

// Appends to the current record, after the blanks of the skips before the
// field, which are joined with the field's own leading blanks.
struct RecordPut {
  Connection* c;
  std::size_t pending_blanks;
  void operator()(const char* t, std::size_t n) {
    if (pending_blanks) blanks(0);
    put_record_bytes(*c, t, n);
  }
  void blanks(std::size_t n) {
    put_record_blanks(*c, pending_blanks + n);
    pending_blanks = 0;
  }
};

// The whole field of `width` columns: a special text fills it exactly (never
// asterisks); a text too wide for it gives asterisks; otherwise the text,
// right-justified.
template <class Put>
void put_real_field(const RealFieldText& t, std::size_t width, Put& put) {
  if (t.special != Special::none) {
    put_special_text(t.special, width, put);
  } else if (t.length > width) {
    put_run<'*'>(width, put);
  } else {
    put.blanks(width - t.length);
    put_real_text(t, put);
  }
}

template <class Put>
void put_integer_field(std::int32_t v, std::size_t width, Put& put) {
  char t[kIntegerTextMax];
  const std::size_t n = format_integer_text(v, t);
  if (n > width) {
    put_run<'*'>(width, put);
  } else {
    put.blanks(width - n);
    put(t, n);
  }
}

}  // namespace

RealFieldText lay_out_real_field(float v, int w, int d) {
  RealFieldText t{};
  t.form = to_decimal(v);
  t.special = t.form.special;
  if (t.special != Special::none) {
    t.length = static_cast<std::size_t>(w);
    return t;
  }
  const int e = t.form.exponent;
  if (e + d < 0) {
    // Below one unit of the (d+1)-th decimal: zero, and no sign.
    t.negative = false;
    t.leading_zero = d == 0;
    t.point_zeros = d;
    t.length = (t.leading_zero ? 2u : 1u) + static_cast<std::size_t>(d);
    return t;
  }
  int integer = e;
  int significant = e + d;
  if (round_decimal(t.form, significant < kSignificantDigits ? significant : kSignificantDigits)) {
    ++integer;
    ++significant;
  }
  t.negative = t.form.negative;
  t.leading_zero = integer == 0 && significant == 0;
  if (integer > 0) {
    t.integer_digits = integer;
    t.fraction_digits = significant - integer;
  } else {
    t.point_zeros = -integer;
    t.fraction_digits = significant;
  }
  t.length = (t.negative ? 1u : 0u) + (t.leading_zero ? 1u : 0u) +
             static_cast<std::size_t>(t.integer_digits) + 1 +
             static_cast<std::size_t>(t.point_zeros) + static_cast<std::size_t>(t.fraction_digits);
  return t;
}

void format_real_field(float v, int w, int d, char* out) {
  ArrayPut put{out};
  put_real_field(lay_out_real_field(v, w, d), static_cast<std::size_t>(w), put);
}

void format_integer_field(std::int32_t v, int w, char* out) {
  ArrayPut put{out};
  put_integer_field(v, static_cast<std::size_t>(w), put);
}

void EditOutput::begin(const EditList& l) {
  list = &l;
  position = 0;
  depth = 0;
  pending_blanks = 0;
}

bool EditOutput::take(Connection& c, const EditItem& it) {
  switch (it.kind) {
    case EditKind::text:
      put_record_blanks(c, pending_blanks);
      pending_blanks = 0;
      put_record_bytes(c, it.bytes.bytes, it.bytes.length);
      break;
    case EditKind::skip:
      pending_blanks += it.count;
      break;
    case EditKind::record_end:
      pending_blanks = 0;
      end_record(c);
      break;
    case EditKind::group_begin:
      groups[depth++] = OpenGroup{position + 1, it.count};
      break;
    case EditKind::group_end: {
      OpenGroup& g = groups[depth - 1];
      if (--g.left > 0) {
        position = g.first;
        return true;
      }
      --depth;
      break;
    }
    case EditKind::real_field:
    case EditKind::integer_field:
    case EditKind::list_end:
      return false;
  }
  ++position;
  return true;
}

const EditItem& EditOutput::next_field(Connection& c, IoError mismatch) {
  // A walk that comes back to the list end without meeting a value field
  // would never find one: the part after the reversion point has none.
  bool reverted = false;
  while (true) {
    const EditItem& it = list->items[position];
    if (take(c, it)) continue;
    if (it.kind != EditKind::list_end) {
      ++position;
      return it;
    }
    if (!list->has_value_field || reverted) report_unit_error(c, Operation::write, mismatch);
    pending_blanks = 0;
    end_record(c);
    position = list->reversion;
    reverted = true;
  }
}

void EditOutput::finish(Connection& c) {
  while (take(c, list->items[position])) {
  }
  pending_blanks = 0;
}

void EditOutput::real(Connection& c, float v) {
  const EditItem& field = next_field(c, IoError::real_item_mismatch);
  if (field.kind != EditKind::real_field)
    report_unit_error(c, Operation::write, IoError::real_item_mismatch);
  RecordPut put{&c, pending_blanks};
  put_real_field(lay_out_real_field(v, field.width, field.decimals), field.width, put);
  pending_blanks = 0;
}

void EditOutput::integer(Connection& c, std::int32_t v) {
  const EditItem& field = next_field(c, IoError::integer_item_mismatch);
  if (field.kind != EditKind::integer_field)
    report_unit_error(c, Operation::write, IoError::integer_item_mismatch);
  RecordPut put{&c, pending_blanks};
  put_integer_field(v, field.width, put);
  pending_blanks = 0;
}

void EditOutput::end(Connection& c) {
  finish(c);
  end_record(c);
}

}  // namespace rtsup::detail
