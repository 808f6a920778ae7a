// Free-form output: items laid out by their type alone in 79-column records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "units.h"

namespace rtsup::detail {

inline constexpr int kRecordColumns = 79;  // columns after a record's leading blank
inline constexpr int kIntegerFieldWidth = 11;
inline constexpr std::size_t kNumericTextBuffer = 24;  // a numeric item's text, with copying room

// The state of one free-form output statement.
struct FreeOutput {
  int pending_blanks;  // blanks owed in front of the next bytes
  int columns_left;    // of the record's 79
  bool separator_due;  // a numeric item follows another: one more blank

  void begin();
  void text(Connection& c, const char* bytes, std::size_t length);
  void real(Connection& c, float v);
  void integer(Connection& c, std::int32_t v);
  void end(Connection& c);

 private:
  [[gnu::noinline]] void text_in_pieces(Connection& c, const char* bytes, std::size_t length);
  [[gnu::noinline]] void real_in_pieces(Connection& c, float v);
  // Takes the columns of a numeric item of `field_width`, with the blank that
  // separates it from an item before it, starting a new record when they do
  // not fit; returns the columns taken.
  int place_numeric(Connection& c, int field_width);
  void numeric(Connection& c, const char* t, std::size_t length, int field_width);
};

}  // namespace rtsup::detail
