// Free-form input: cutting console records into values, repeat counts, null
// values and the slash.
#include "free_input.h"

#include "diagnostics.h"
#include "input_records.h"

namespace rtsup::detail {

void FreeInput::begin() {
  last_separator = ',';
  repeats_left = 0;
  line_end_taken = false;
  slash_seen = false;
  pending_null = true;
  text_length = 0;
}

void FreeInput::real(Connection& c, float& v) {
  if (slash_seen) return;
  if (repeats_left > 0) {
    --repeats_left;
    if (!pending_null) v = pending_value;
    if (repeats_left == 0 && last_separator == '/') slash_seen = true;
    return;
  }
  text_length = 0;
  line_end_taken = false;
  bool count_seen = false;  // a comma after 1* is a null value, not a joined separator
  char separator;
  while (true) {
    const char ch = take_byte(c);
    if (ch == '\r' || ch == '\n') {
      end_of_record(c, ch == '\n');
      if (text_length == 0 && repeats_left == 0) continue;  // an empty line, or after 1*
      // A value, or the null values a repeat count made, ended by the line
      // end itself: the statement's end needs no further line.
      line_end_taken = true;
      separator = ' ';
      break;
    }
    if (ch == ' ' || ch == '\t') {
      if (text_length == 0 && repeats_left == 0) continue;
      separator = ' ';
      break;
    }
    if (ch == ',') {
      // Blanks around a comma, or a line end before it, make one separator.
      if (text_length == 0 && last_separator == ' ' && repeats_left == 0 && !count_seen) {
        last_separator = ',';
        continue;
      }
      separator = ',';
      break;
    }
    if (ch == '/') {
      separator = '/';
      break;
    }
    if (ch == '*') {
      if (repeats_left != 0) report_unit_error(c, Operation::read, IoError::second_repeat_count);
      const RepeatCount r =
          text_length > kValueTextMax ? long_count.result() : scan_repeat_count(text, text_length);
      if (!r.ok) report_unit_error(c, Operation::read, r.error);
      if (r.count < 1) report_unit_error(c, Operation::read, IoError::repeat_count_below_one);
      repeats_left = r.count - 1;
      text_length = 0;
      count_seen = true;
      continue;
    }
    if ((ch == '\'' || ch == '(') && text_length == 0) {
      separator = skip_quoted(c, ch);
      break;
    }
    if (text_length < kValueTextMax) {
      text[text_length] = ch;
    } else {
      if (text_length == kValueTextMax) {
        long_count = RepeatCountScan{};
        for (char kept : text) long_count.add(kept);
      }
      long_count.add(ch);
    }
    ++text_length;
  }
  last_separator = separator;
  pending_null = text_length == 0;
  if (!pending_null) {
    const ScanResult r = scan_real(text, text_length < kValueTextMax ? text_length : kValueTextMax);
    if (!r.ok) report_unit_error(c, Operation::read, r.error);
    pending_value = r.value;
    v = r.value;
  }
  if (separator == '/' && repeats_left == 0) slash_seen = true;
}

// A quoted text or a parenthesised pair, which a real variable does not
// take; an empty one is a null value. Returns the separator that ends it.
char FreeInput::skip_quoted(Connection& c, char open) {
  const char close = open == '(' ? ')' : '\'';
  bool empty = true;
  while (true) {
    char ch = take_byte(c);
    if (ch == close) {
      if (close == '\'') {
        // A doubled apostrophe stands for one inside the text.
        ch = take_byte(c);
        if (ch == '\'') {
          empty = false;
          continue;
        }
        put_back_byte(c);
      }
      break;
    }
    empty = false;
  }
  char ch = take_byte(c);
  char separator;
  if (ch == '\r' || ch == '\n') {
    end_of_record(c, ch == '\n');
    line_end_taken = true;
    separator = ' ';
  } else if (ch == ' ' || ch == '\t' || ch == ',' || ch == '/') {
    separator = ch == '\t' ? ' ' : ch;
  } else {
    report_unit_error(c, Operation::read,
                      empty ? IoError::invalid_real : IoError::quoted_value_for_real);
  }
  if (!empty) report_unit_error(c, Operation::read, IoError::quoted_value_for_real);
  text_length = 0;
  return separator;
}

void FreeInput::end(Connection& c) {
  if (!line_end_taken) end_of_record(c, false);
}

}  // namespace rtsup::detail
