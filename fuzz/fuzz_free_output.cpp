// Free-form output of arbitrary texts, reals (any bit pattern: not-a-numbers,
// infinities, denormals) and integers, on the console and on a disk file.
//
// Input layout:
//   byte 0  bits 0-1  unit: 0 the console on a pipe, 1 the console on a
//                     terminal, 2 unit 1 as a disk file, 3 statements
//                     taking turns between the console and unit 1
//           bit 2     standard output a terminal (for units 0, 2 and 3)
//           bits 3-5  a write fault: 0 none, 1 a write that accepts one byte,
//                     2 one interrupted, 3 one that accepts nothing, 4 no
//                     space, 5 access denied, 6 an I/O error, 7 none
//   byte 1  when there is a fault: the write it hits, counted from 1
//   then    operations, one kind byte each:
//           0, 1  a text item: a length byte, then that many bytes
//           2, 3  a real item: four bytes, its bit pattern
//           4     an integer item: four bytes
//           5     the statement ends and the next begins
//           6     a real item from a table of hard values, by one byte
//           7     an integer item from a table of hard values, by one byte
//
// Beside crashes: no statement fails unless a write fails; a write taken in
// part or interrupted changes no byte of the output; and when no text holds a
// CR or LF, every record of the file is 1 to 80 bytes and ends with CR LF.
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fake_platform.h"
#include "fuzz_common.h"
#include "rtsup/rtsup.h"

namespace {

constexpr std::size_t kMaxOperations = 2048;
constexpr std::size_t kRecordMax = 80;  // the leading blank and 79 columns

enum class Op : std::uint8_t { text, real, integer, next_statement };

struct Operation {
  Op op;
  std::uint32_t bits;  // a real's bit pattern or an integer
  std::size_t at;      // text: offset in the input
  std::size_t length;
};

const std::uint32_t kHardReals[] = {
    0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x7F7FFFFFu,
    0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x7F800001u,
    0xFFFFFFFFu, 0x3F7FFFFFu, 0xBF7FFFFFu, 0x3F800000u, 0x4B189680u,  // 1E7
    0x4B18967Fu,                                                      // 9999999
    0x497423FFu,                                                      // 999999.94
    0x497423FEu, 0x3DCCCCCDu, 0x38D1B717u, 0x501502F9u,               // 1E10
};
const std::int32_t kHardIntegers[] = {
    0, -1, 1, 9, -9, 10, 2147483647, -2147483647 - 1, 999999999, -999999999, 1000000000,
};

const std::uint8_t* input;
Operation operations[kMaxOperations];
std::size_t operation_count;
unsigned unit_kind;

rtsup::Unit unit_of(int statement) {
  if (unit_kind < 2) return rtsup::console;
  if (unit_kind == 2) return rtsup::Unit(1);
  return statement % 2 ? rtsup::Unit(1) : rtsup::console;
}

void body() {
  int statement = 0;
  rtsup::write_begin(unit_of(statement));
  for (std::size_t i = 0; i < operation_count; ++i) {
    const Operation& o = operations[i];
    switch (o.op) {
      case Op::text:
        rtsup::write_text(rtsup::Text{reinterpret_cast<const char*>(input) + o.at, o.length});
        break;
      case Op::real:
        rtsup::write_real(std::bit_cast<float>(o.bits));
        break;
      case Op::integer:
        rtsup::write_integer(std::bit_cast<std::int32_t>(o.bits));
        break;
      case Op::next_statement:
        rtsup::write_end();
        rtsup::write_begin(unit_of(++statement));
        break;
    }
  }
  rtsup::write_end();
}

// Every record 1 to 80 bytes, each ended by CR LF.
void check_file_records(const std::string& data) {
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t end = data.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(end > at && end - at <= kRecordMax);
    at = end + 2;
  }
}

struct Run {
  int status;
  std::string screen;
  std::string diagnostics;
  std::string file;
};

Run run_once(unsigned mode, const rtsup::test::Fault* fault) {
  const bool terminal = unit_kind == 1 || (mode & 4u);
  rtsup::test::FakePlatform fp(unit_kind == 1, terminal);
  if (unit_kind >= 2) fp.arguments = {"out.dat"};
  if (fault) fp.faults = {*fault};
  const int status = fp.run(body);
  return Run{status, fp.output(1), fp.output(2), fp.files["out.dat"].data};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rtsup::fuzz::Reader in{data, size};
  const unsigned mode = in.byte();
  const unsigned fault_kind = (mode >> 3) & 7u;
  const int nth = fault_kind == 0 || fault_kind == 7 ? 0 : 1 + in.byte();
  unit_kind = mode & 3u;
  input = data;
  operation_count = 0;
  bool line_ends_in_texts = false;
  while (!in.empty() && operation_count < kMaxOperations) {
    Operation o{};
    switch (in.byte() % 8) {
      case 0:
      case 1: {
        const std::uint8_t* bytes;
        o.op = Op::text;
        o.length = in.take(in.byte(), bytes);
        o.at = static_cast<std::size_t>(bytes - data);
        line_ends_in_texts = line_ends_in_texts || std::memchr(bytes, '\r', o.length) ||
                             std::memchr(bytes, '\n', o.length);
        break;
      }
      case 2:
      case 3:
        o.op = Op::real;
        o.bits = in.u32();
        break;
      case 4:
        o.op = Op::integer;
        o.bits = in.u32();
        break;
      case 5:
        o.op = Op::next_statement;
        break;
      case 6:
        o.op = Op::real;
        o.bits = kHardReals[in.byte() % std::size(kHardReals)];
        break;
      case 7:
        o.op = Op::integer;
        o.bits = std::bit_cast<std::uint32_t>(kHardIntegers[in.byte() % std::size(kHardIntegers)]);
        break;
    }
    operations[operation_count++] = o;
  }

  const Run clean = run_once(mode, nullptr);
  rtsup::fuzz::check_outcome(clean.status, clean.diagnostics, {});
  FUZZ_CHECK(clean.status == 0);
  if (unit_kind >= 2) {
    FUZZ_CHECK(rtsup::fuzz::ends_in_record_end(clean.file));
    if (!line_ends_in_texts) check_file_records(clean.file);
  }
  if (nth == 0) return 0;

  static constexpr long kResults[] = {1, -EINTR, 0, -ENOSPC, -EACCES, -EIO};
  const rtsup::test::Fault fault{rtsup::test::Call::write, nth, kResults[fault_kind - 1]};
  const Run faulty = run_once(mode, &fault);
  if (fault_kind <= 2) {
    // Continued or retried: the same bytes reach the screen and the file.
    FUZZ_CHECK(faulty.status == 0 && faulty.diagnostics.empty());
    FUZZ_CHECK(faulty.screen == clean.screen && faulty.file == clean.file);
  } else {
    rtsup::fuzz::check_outcome(faulty.status, faulty.diagnostics, {6421, 6422, 6423});
  }
  return 0;
}
