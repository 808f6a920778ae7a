// Free-form output: items laid out by their type alone in 79-column records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decimal.h"
#include "units.h"

namespace rtsup::detail {

inline constexpr int kRecordColumns = 79;  // columns after a record's leading blank
inline constexpr int kRealFieldWidth = 15;
inline constexpr int kIntegerFieldWidth = 11;
inline constexpr std::size_t kNumericTextBuffer = 24;  // a numeric item's text, with copying room
static_assert(kNumericTextBuffer >= kRealTextBuffer);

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
