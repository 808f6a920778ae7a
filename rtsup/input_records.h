// Input records: reading the console (or a unit's file) a record at a time,
// and taking its bytes one by one. Free-form input and the file-name answer
// read through here, with the same record-end rules.
#pragma once

#include <cstddef>

#include "units.h"

namespace rtsup::detail {

inline constexpr int kConsoleReadMax = kDeviceRecordLength;  // bytes one read asks for

// Whether the connection reads a terminal, which delivers one line per read.
bool reads_terminal(const Connection& c);

// The next byte of the current record, reading a new record when it is used
// up. A terminal line that fills a whole read without its line end is F6407;
// the end of the input is F6501.
char take_byte(Connection& c);

// Gives back the byte just taken, so the next take_byte returns it again.
void put_back_byte(Connection& c);

// The end of a record. A terminal's record is one line: the rest of it is
// discarded. Elsewhere the record runs up to and including the next LF;
// `at_lf` says that LF was the byte just taken. The device's owed line end
// is paid: the line typed ended it.
void end_of_record(Connection& c, bool at_lf);

struct AnswerLine {
  std::size_t length;  // bytes kept
  bool longer;         // a byte other than a blank followed the kept ones
};

// The answer to the file-name prompt: the next record of the console's
// input connection `c`, taken first from the bytes its buffer still holds,
// then by reading. The
// record ends at LF, or at a lone CR, after which the rest of its line up to
// the LF is discarded, as free-form input discards it; the line end is no
// part of the answer. Blanks before the answer are skipped; at most `max`
// bytes of it are kept, and the rest of the record is discarded. The end of
// the input ends the program with F6501.
AnswerLine read_answer_line(Connection& c, char* out, std::size_t max);

}  // namespace rtsup::detail
