// Shared pieces of the fuzz targets: a reader over the input bytes, the read
// chunks of standard input, and checks that stop the run on a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace rtsup::fuzz {

// A failed check is a finding like a crash: libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// Takes bytes from the front of the input; past its end every read is 0.
struct Reader {
  const std::uint8_t* p;
  std::size_t n;

  bool empty() const { return n == 0; }
  std::uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | std::uint32_t{u16()} << 16; }
  // A value in [lo, hi], from one byte when the range is that small.
  unsigned range(unsigned lo, unsigned hi) {
    const unsigned span = hi - lo + 1;
    const unsigned raw = span <= 256 ? byte() : u16();
    return lo + raw % span;
  }
  // Up to `max` bytes, fewer at the end of the input.
  std::size_t take(std::size_t max, const std::uint8_t*& out) {
    const std::size_t k = max < n ? max : n;
    out = p;
    p += k;
    n -= k;
    return k;
  }
};

// Cuts `data` into read chunks: at every LF (a terminal's lines) when
// `lines`, otherwise into pieces of 1 to `longest` bytes chosen by `seed`.
inline std::vector<std::string> split_reads(const std::uint8_t* data, std::size_t size, bool lines,
                                            unsigned seed, unsigned longest) {
  std::vector<std::string> chunks;
  const char* s = reinterpret_cast<const char*>(data);
  std::size_t at = 0;
  std::uint32_t state = seed * 2654435761u + 1;
  while (at < size) {
    std::size_t k;
    if (lines) {
      const void* lf = std::memchr(s + at, '\n', size - at);
      k = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - (s + at)) + 1 : size - at;
    } else {
      state = state * 1664525u + 1013904223u;
      k = 1 + (state >> 8) % longest;
      if (k > size - at) k = size - at;
    }
    chunks.emplace_back(s + at, k);
    at += k;
  }
  return chunks;
}

// Status 0 with nothing on standard error, or status 1 after one diagnostic
// of an input or output failure whose number is among `allowed`.
inline void check_outcome(int status, const std::string& diagnostics,
                          std::initializer_list<int> allowed) {
  static constexpr char kLead[] = "\r\nrun-time error F";
  if (status == 0) {
    FUZZ_CHECK(diagnostics.empty());
    return;
  }
  FUZZ_CHECK(status == 1);
  FUZZ_CHECK(diagnostics.compare(0, sizeof kLead - 1, kLead) == 0);
  const int number = std::atoi(diagnostics.c_str() + sizeof kLead - 1);
  bool known = false;
  for (int a : allowed) known = known || a == number;
  if (!known) std::fprintf(stderr, "unexpected diagnostic F%d\n", number);
  FUZZ_CHECK(known);
}

// A disk file of records: empty, or its last record ended with CR LF.
inline bool ends_in_record_end(const std::string& data) {
  return data.empty() || (data.size() >= 2 && data.compare(data.size() - 2, 2, "\r\n") == 0);
}

}  // namespace rtsup::fuzz
