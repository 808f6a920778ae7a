// Reading the unit 1 file of tabfun1 into the grid of its cells.
#include "rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "text.h"

namespace tabplot {

namespace {

// Turns the bytes of a table into grid cells, one line at a time. feed cuts the input at line
// ends, joining a line split between two calls through held_, and finish hands over a last line
// that has no end. Both go through record, which skips the texts before the first row, splits the
// line into fields, classifies them with read_field and passes x, y and u to the grid. A refusal
// is kept by fail with its line number, and the false it returns travels back to the caller, who
// should stop feeding.
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kFieldsPerRow = 3;
// Fields kept of a record: enough for a header and a row on one line.
constexpr std::size_t kMaxFields = 8;
// Bytes of a bad field or line shown in a message.
constexpr std::size_t kShown = 24;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr std::string_view kSpecialKinds[] = {"INF", "IND", "NAN"};

// 1#INF, 1#IND or 1#NAN, optionally signed, then any number of dots; or,
// with `prefix`, the start of one.
bool is_special_text(std::string_view t, bool prefix) {
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  const std::string_view head = t.substr(0, 2);
  if (head != std::string_view("1#").substr(0, head.size())) return false;
  // Five characters make a whole mark, "1#" and three letters. Anything shorter can only be a
  // start: "1#I" fits INF and IND, and "-" or "1" alone fits them all.
  if (t.size() < 5) {
    if (!prefix) return false;
    const std::string_view part = t.substr(std::min<std::size_t>(2, t.size()));
    return std::any_of(std::begin(kSpecialKinds), std::end(kSpecialKinds),
                       [part](std::string_view k) { return k.substr(0, part.size()) == part; });
  }
  const std::string_view kind = t.substr(2, 3);
  if (std::find(std::begin(kSpecialKinds), std::end(kSpecialKinds), kind) ==
      std::end(kSpecialKinds))
    return false;
  return std::all_of(t.begin() + 5, t.end(), [](char c) { return c == '.'; });
}

// The start of a decimal number: -, digits, a point, digits, E, a sign, digits.
bool is_number_start(std::string_view t) {
  // Each part may be absent, so "", "-", "5." and "5.54E+" all pass; what matters is that nothing
  // is left over at the end.
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  while (i < t.size() && is_digit(t[i])) ++i;
  if (i < t.size() && t[i] == '.') ++i;
  while (i < t.size() && is_digit(t[i])) ++i;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  return i == t.size();
}

std::string shown(std::string_view text) {
  return escaped(text.substr(0, kShown)) + (text.size() > kShown ? "..." : "");
}

}  // namespace

// value is written only when the result is number; otherwise the caller's value stands.
Field read_field(std::string_view text, double& value) {
  if (text.empty()) return Field::invalid;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == '*'; })) {
    return Field::not_a_number;
  }
  // Has to come before from_chars, which would read the 1 of "1#INF", stop at the # and make the
  // field invalid.
  if (is_special_text(text, false)) return Field::not_a_number;
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  // A well-formed number too large for a double, such as 1E+400, is a value that cannot be drawn,
  // not a broken file.
  if (ec == std::errc::result_out_of_range && ptr == end) return Field::not_a_number;
  if (ec != std::errc{} || ptr != end) return Field::invalid;
  if (!std::isfinite(v)) return Field::not_a_number;
  value = v;
  return Field::number;
}

bool is_field_start(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '*'; })) {
    return true;
  }
  return is_special_text(text, true) || is_number_start(text);
}

// Takes the line number from line_, so callers count the line before they fail.
bool RowReader::fail(std::string message) {
  error_line_ = line_;
  error_ = std::move(message);
  return false;
}

bool RowReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    const std::size_t n = lf ? static_cast<std::size_t>(lf - bytes.data()) : bytes.size();
    // Checked before either copy below, so held_ never receives more than kMaxRecord bytes.
    if (held_size_ + n > kMaxRecord) {
      ++line_;
      std::string start(held_, held_size_);
      // One byte more than is shown, so that the message ends in "..." to mark the cut.
      start.append(bytes.substr(0, kShown + 1));
      return fail("not a row: a line longer than " + std::to_string(kMaxRecord) +
                  " bytes: " + shown(start));
    }
    if (lf == nullptr) {
      std::memcpy(held_ + held_size_, bytes.data(), n);
      held_size_ += n;
      return true;
    }
    ++line_;
    std::string_view text = bytes.substr(0, n);
    if (held_size_ != 0) {
      std::memcpy(held_ + held_size_, bytes.data(), n);
      text = std::string_view(held_, held_size_ + n);
      // Only the size is reset: text still points into held_, whose bytes stay until a later piece
      // is copied in, after record has returned.
      held_size_ = 0;
    }
    if (!record(text, true)) return false;
    bytes.remove_prefix(n + 1);
  }
  return true;
}

bool RowReader::finish() {
  if (held_size_ == 0) return true;
  ++line_;
  const std::string_view text(held_, held_size_);
  held_size_ = 0;
  return record(text, false);
}

bool RowReader::record(std::string_view text, bool ended) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::string_view fields[kMaxFields];
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    // Fields past the eighth are counted but not kept; the count alone is enough to refuse the
    // line.
    if (count < kMaxFields) fields[count] = text.substr(start, i - start);
    ++count;
  }
  if (count == 0) {
    if (!ended) torn_line_ = line_;  // cut short before its first field ended
    return true;
  }
  std::string_view* row = fields;
  if (!seen_row_) {
    // The console's texts before the rows: a prompt, and the header, which
    // the first row follows on the same line when the console still owes
    // its line end.
    if (count == 2 && (fields[1] == "xn,xk,hx" || fields[1] == "yn,yk,hy")) return true;
    if (count >= 3 && fields[0] == "x" && fields[1] == "y" && fields[2] == "u") {
      row += 3;
      count -= 3;
      if (count == 0) return true;
    }
  }
  double value[kFieldsPerRow] = {0, 0, 0};
  Field kind[kFieldsPerRow] = {Field::invalid, Field::invalid, Field::invalid};
  for (std::size_t f = 0; f < std::min(count, kFieldsPerRow); ++f)
    kind[f] = read_field(row[f], value[f]);

  if (!ended && count <= kFieldsPerRow) {
    // Without its line end the record may stop anywhere, even inside a
    // number that still reads as one (5.540622E+3 of 5.540622E+34).
    const std::size_t last = count - 1;
    const bool start_ok =
        std::all_of(kind, kind + last, [](Field k) { return k != Field::invalid; });
    const bool inside_last = !is_blank(text.back());
    // "1.0 2." is torn, and so is "1.0 2.0 5.5E+3", whose u may lack digits. In "1.0 2.0 3.0 " the
    // blank shows that u is complete, so it goes on as a row. An unended line that could not be
    // the start of a row falls through to the errors below.
    if (start_ok && is_field_start(row[last]) && (count < kFieldsPerRow || inside_last)) {
      torn_line_ = line_;
      return true;
    }
  }
  if (count != kFieldsPerRow) return fail("not a row of three fields x, y and u: " + shown(text));
  for (std::size_t f = 0; f < kFieldsPerRow; ++f) {
    if (kind[f] == Field::invalid) {
      return fail("field " + std::to_string(f + 1) + " is not a real value: " + shown(row[f]));
    }
  }
  seen_row_ = true;
  // Such a row has no place in the grid; it is counted and reading goes on.
  if (kind[0] != Field::number || kind[1] != Field::number) {
    ++placeless_;
    return true;
  }
  // value[2] is still 0 when u is not a number, so it must not be stored as read.
  const double u = kind[2] == Field::number ? value[2] : kNotANumber;
  switch (grid_.add(value[0], value[1], u)) {
    case GridBuilder::Added::ok:
      return true;
    case GridBuilder::Added::scattered:
      // The + 1 counts the refused row, which add did not.
      return fail("the rows do not lie on a grid of x and y values (" + std::to_string(grid_.nx()) +
                  " x values and " + std::to_string(grid_.ny()) + " y values by " +
                  std::to_string(grid_.rows() + 1) + " rows)");
    case GridBuilder::Added::out_of_memory:
      break;
  }
  const std::size_t nx = grid_.nx(), ny = grid_.ny();
  // The cells are freed before the message is built, since its strings need memory too.
  grid_.release();
  return fail("out of memory for a grid of " + std::to_string(nx) + " by " + std::to_string(ny) +
              " cells (8 bytes a cell)");
}

}  // namespace tabplot
