// Free-form input statements over arbitrary standard-input bytes.
//
// Input layout:
//   byte 0  bits 0-1  standard input: 0 a pipe, 1 a terminal sharing the
//                     console with a terminal output, 2 a terminal beside a
//                     piped output, 3 a regular file (seeking back works)
//           bit 2     standard output a terminal (for kinds 0 and 3)
//           bit 3     a prompt record before every statement
//           bit 4     read chunks end at every LF, as a terminal returns them
//           bits 5-6  statements, 1 to 4
//           bit 7     first an output statement on unit 1, whose name the
//                     file-name prompt reads from standard input
//   byte 1  variables per statement, 0 to kMaxVariables
//   byte 2  seed of the chunk lengths; byte 3 the longest chunk less one
//   byte 4  a fault: bits 0-1 0 none, 1 an interrupted read, 2 a failed
//           read, 3 an interrupted write; bits 2-7 the call it hits, from 1
//   rest    the bytes of standard input
//
// Beside crashes: only the diagnostics of input (and of connecting unit 1),
// every value read is finite, and an interrupted call changes nothing.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fake_platform.h"
#include "fuzz_common.h"
#include "rtsup/rtsup.h"

namespace {

constexpr int kMaxVariables = 40;
constexpr int kMaxStatements = 4;
constexpr float kUntouched = 99.0f;

enum StdinKind : unsigned { pipe, shared_terminal, terminal, regular_file };

// What the body reads; static, since the body runs without captures.
int statements;
int variables;
bool prompt;
bool unit_one_first;
float values[kMaxStatements][kMaxVariables];

void body() {
  if (unit_one_first) {
    rtsup::write_begin(rtsup::Unit(1));
    rtsup::write_text(rtsup::Text{"row", 3});
    rtsup::write_end();
  }
  for (int s = 0; s < statements; ++s) {
    if (prompt) {
      rtsup::write_begin(rtsup::console);
      rtsup::write_text(rtsup::Text{"values?", 7});
      rtsup::write_end();
    }
    rtsup::read_begin(rtsup::console);
    for (int i = 0; i < variables; ++i) rtsup::read_real(values[s][i]);
    rtsup::read_end();
  }
}

struct Run {
  int status;
  std::string screen;
  std::string diagnostics;
  float values[kMaxStatements][kMaxVariables];
};

Run run_once(unsigned mode, const rtsup::fuzz::Reader& in, unsigned seed, unsigned longest,
             const rtsup::test::Fault* fault) {
  for (auto& row : values)
    for (float& v : row) v = kUntouched;
  const unsigned kind = mode & 3u;
  const bool stdin_terminal = kind == shared_terminal || kind == terminal;
  const bool stdout_terminal = kind == shared_terminal || (kind != terminal && (mode & 4u));
  rtsup::test::FakePlatform fp(stdin_terminal, stdout_terminal);
  if (kind == regular_file) {
    fp.fds[0].path = "stdin.dat";
    fp.files["stdin.dat"].data.assign(reinterpret_cast<const char*>(in.p), in.n);
  } else {
    fp.fds[0].reads = rtsup::fuzz::split_reads(in.p, in.n, mode & 16u, seed, longest);
  }
  if (fault) fp.faults = {*fault};
  Run r{fp.run(body), fp.output(1), fp.output(2), {}};
  std::memcpy(r.values, values, sizeof values);
  return r;
}

void check(const Run& r, bool read_may_fail) {
  // Only the failures of input, and of connecting unit 1 by a typed name;
  // F6500 only when a read was made to fail.
  const int read_failed = read_may_fail ? 6500 : 6501;
  if (unit_one_first) {
    rtsup::fuzz::check_outcome(
        r.status, r.diagnostics,
        {6100, 6101, 6102, 6103, 6104, 6302, 6303, 6407, 6412, 6413,       6414,
         6415, 6416, 6417, 6419, 6420, 6501, 6502, 6503, 6504, read_failed});
  } else {
    rtsup::fuzz::check_outcome(
        r.status, r.diagnostics,
        {6100, 6101, 6102, 6103, 6104, 6302, 6303, 6407, 6501, 6502, 6503, 6504, read_failed});
  }
  // A value read is always a finite single: the range check comes first.
  for (const auto& row : r.values)
    for (float v : row) FUZZ_CHECK(std::isfinite(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rtsup::fuzz::Reader in{data, size};
  const unsigned mode = in.byte();
  variables = static_cast<int>(in.byte() % (kMaxVariables + 1));
  const unsigned seed = in.byte();
  const unsigned longest = in.byte() + 1u;
  const unsigned fault_byte = in.byte();
  statements = 1 + static_cast<int>((mode >> 5) & 3u);
  prompt = mode & 8u;
  unit_one_first = mode & 0x80u;

  const Run clean = run_once(mode, in, seed, longest, nullptr);
  check(clean, false);
  const unsigned fault_kind = fault_byte & 3u;
  if (fault_kind == 0) return 0;

  const int nth = 1 + static_cast<int>(fault_byte >> 2);
  const rtsup::test::Fault fault{
      fault_kind == 3 ? rtsup::test::Call::write : rtsup::test::Call::read, nth,
      fault_kind == 2 ? -EIO : -EINTR};
  const Run faulty = run_once(mode, in, seed, longest, &fault);
  check(faulty, fault_kind == 2);
  if (fault_kind != 2) {
    // An interrupted call is made again: nothing differs.
    FUZZ_CHECK(faulty.status == clean.status && faulty.diagnostics == clean.diagnostics);
    FUZZ_CHECK(faulty.screen == clean.screen);
    FUZZ_CHECK(std::memcmp(faulty.values, clean.values, sizeof values) == 0);
  }
  return 0;
}
