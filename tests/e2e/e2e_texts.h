// What the programs write, as the end-to-end tests of their environment
// expect it: the dialogue texts, the rows of unit 1 and the diagnostics.
#pragma once

#include <string>

#include "program_texts.h"

namespace rtsup::test {

inline const std::string kAskX = kTabfun1AskX.cp866;
inline const std::string kAskY = kTabfun1AskY.cp866;
inline const std::string kHeader = "x   y   u";
inline const std::string kPrompt =
    "File name missing or blank - please enter file name\r\nUNIT 1? ";
inline const std::string kWalkStopY =
    "\r\nrun-time error: grid walk cannot end\r\n- step hy does not advance y toward yk\r\n";
// tabfun1's screen up to its header record, whose line end is still owed.
inline const std::string kTabfun1Screen = kAskX + "\r\n" + kAskY + "\r\n" + kHeader;

inline std::string field15(const std::string& text) {
  return std::string(15 - text.size(), ' ') + text;
}

// One row of tabfun1 in unit 1's file: a blank, x, 3 blanks, y, 4 blanks, u,
// 3 blanks, CR LF.
inline std::string tabfun1_row(const std::string& x, const std::string& y, const std::string& u) {
  std::string row(1, ' ');
  row += field15(x);
  row += "   ";
  row += field15(y);
  row += "    ";
  row += field15(u);
  row += "   \r\n";
  return row;
}

// tabfun1 on "0 1 0.5" and "0 0 1": three rows.
inline const std::string kThreeRowsInput = "0 1 0.5\n0 0 1\n";
inline const std::string kThreeRows = tabfun1_row("0.000000E+00", "0.000000E+00", "1.000000") +
                                      tabfun1_row("5.000000E-01", "0.000000E+00", "1.500000") +
                                      tabfun1_row("1.000000", "0.000000E+00", "2.000000");

// tabfun1 on "0 0 1" and "16777000 1e8 1": y counts up in whole numbers to
// 2^24, where a step of 1 is lost in rounding and the walk stops with its
// diagnostic. u = exp(0) + cos(0) = 2 throughout. The rows make 12 whole
// blocks of unit 1 and 298 bytes more, still buffered when the diagnostic is
// written.
// tabfun1 on "0 2 0.01" and "0 0 1": 201 rows, 11658 bytes, more than a FIFO
// of one page holds.
inline const std::string kBlocksInput = "0 2 0.01\n0 0 1\n";
// The program's standard descriptors are 0 to 2 and the harness's child
// inherits no other: unit 1's file is the first it opens.
inline constexpr int kUnit1Fd = 3;

inline const std::string kGuardInput = "0 0 1\n16777000 1e8 1\n";
inline constexpr std::size_t kGuardRowCount = 16777216 - 16777000 + 1;
inline std::string guard_rows() {
  std::string rows;
  for (long k = 16777000; k <= 16777216; ++k) {
    // Eight digits shown as seven, the eighth rounding half away from zero.
    const std::string d = std::to_string((k + 5) / 10);
    rows += tabfun1_row("0.000000E+00", d.substr(0, 1) + "." + d.substr(1) + "E+07", "2.000000");
  }
  return rows;
}

inline std::string diagnostic(int number, const std::string& context, const std::string& name,
                              const std::string& message) {
  return "\r\nrun-time error F" + std::to_string(number) + ": " + context + "(" + name + ")\r\n- " +
         message + "\r\n";
}

inline std::string write_failed(const std::string& context, const std::string& name) {
  return diagnostic(6423, context, name, "write failed");
}

}  // namespace rtsup::test
