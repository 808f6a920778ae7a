// Free-form output: items laid out by their type alone in 79-column records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "units.h"

namespace rtsup::detail {

inline constexpr int kRecordColumns = 79;  // columns after a record's leading blank
inline constexpr int kRealFieldWidth = 15;
inline constexpr int kIntegerFieldWidth = 11;
inline constexpr std::size_t kRealTextMax = 15;
inline constexpr std::size_t kRealTextBuffer = 24;     // room format_real_text writes into
inline constexpr std::size_t kNumericTextBuffer = 24;  // a numeric item's text, with copying room
inline constexpr std::size_t kIntegerTextMax = 11;

// The text of a real item before right-justification: fixed form with six
// decimals for 1 <= |v| < 10^7, exponent form otherwise, the special texts
// followed by periods. At most 15 characters, written into `out`, which needs
// kRealTextBuffer bytes: whole words are stored past the text's end.
std::size_t format_real_text(float v, char* out);

// "-" for a negative value, then the digits without leading zeros.
std::size_t format_integer_text(std::int32_t v, char* out);

// The state of one free-form output statement.
struct FreeOutput {
  Connection* connection;
  int pending_blanks;
  int columns_left;
  bool separator_due;

  void begin(Connection& c);
  void text(const char* bytes, std::size_t length);
  void real(float v);
  void integer(std::int32_t v);
  void end();

 private:
  void numeric(const char* t, std::size_t length, int field_width);
};

}  // namespace rtsup::detail
