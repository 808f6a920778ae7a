// Whole-program fault tests. Each program runs a valid session once cleanly
// over the fault platform, which records every system call it makes; then
// every call of a kind is made to fail in turn. Whatever fails, the program
// must end with the exact diagnostic and status 1 (or, when the console's
// reader has gone, quietly by SIGPIPE), never crash or hang, and unit 1's
// file must hold every record handed to it before the failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "process_harness.h"

namespace rtsup::test {
namespace {

struct Session {
  const char* name;
  std::string shipped;  // the program as shipped, over the POSIX table
  std::string faults;   // the same main routine over the fault platform
  std::vector<std::string> args;
  std::string input;
  const char* unit1;                        // unit 1's file, nullptr when not used
  std::optional<std::string> old_contents;  // unit 1's file before the run
  bool name_typed = false;  // the input ends with unit 1's name, answering the prompt
  // The same input with Ctrl-Z and NUL bytes in the rest of each line that
  // ends a statement, where they are discarded with it.
  std::string held_back;
};

// Ctrl-Z and NUL bytes between blanks: never directly before a line end,
// where a Ctrl-Z at the end of a read is the end of the input.
const std::string kHeld = std::string(" \0\x1a\x1a\0\0\x1a ", 9);

// Unit 1 named on the command line, or once typed at the prompt. The grid of tabfun1 gives 63 rows
// of 58 bytes: three whole blocks written while it runs and the rest at close. matrix4's file
// exists and is longer than what replaces it, so it is emptied first.
const Session kSessions[] = {
    {"tabfun1",
     TABFUN1,
     TABFUN1_FAULTS,
     {"out.txt"},
     "0,2,0.1\n0,2,1\n",
     "out.txt",
     std::nullopt,
     false,
     "0,2,0.1" + kHeld + "\n0,2,1" + kHeld + "\n"},
    {"tabfun1, name typed",
     TABFUN1,
     TABFUN1_FAULTS,
     {},
     "0,2,0.1\n0,2,1\nout.txt\n",
     "out.txt",
     std::nullopt,
     true,
     "0,2,0.1" + kHeld + "\n0,2,1" + kHeld + "\nout.txt\n"},
    {"tabfun2",
     TABFUN2,
     TABFUN2_FAULTS,
     {},
     "1,2,0.5\n1,2,1\n",
     nullptr,
     std::nullopt,
     false,
     "1,2,0.5" + kHeld + "\n1,2,1" + kHeld + "\n"},
    {"matrix4",
     MATRIX4,
     MATRIX4_FAULTS,
     {"m.txt"},
     "1 2 3 4\n5 6 7 8\n9 1 2 3\n4 5 6 7\n",
     "m.txt",
     std::string(3000, 'o') + "\r\n",
     false,
     "1 2 3 4\n5 6 7 8\n9 1 2 3\n4 5 6 7" + kHeld + "\n"},
};

struct Call {
  std::string kind;
  int fd;
  long bytes;
  long result;
};

struct Outcome {
  RunResult result;
  std::optional<std::string> unit1;  // nullopt: no such file
  std::vector<Call> trace;
};

std::vector<Call> parse_trace(const std::string& text) {
  std::vector<Call> calls;
  std::istringstream in(text);
  Call c;
  while (in >> c.kind >> c.fd >> c.bytes >> c.result) calls.push_back(c);
  return calls;
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

enum class Input { pipe, file };

Outcome run(const Session& s, const std::string& program, const std::string& input,
            const std::string& plan, Input from = Input::pipe) {
  TempDir dir;
  if (s.old_contents) write_bytes(dir.file(s.unit1), *s.old_contents);
  const std::string trace = dir.file("trace");
  const EnvOverrides env{{"RTSUP_FAULTS", plan}, {"RTSUP_FAULT_TRACE", trace}};
  Outcome r;
  if (from == Input::file) {
    // Standard input a regular file, which the program can seek back in.
    write_bytes(dir.file("input"), input);
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" < input"};
    for (const std::string& w : program_command(program)) args.push_back(w);
    args.insert(args.end(), s.args.begin(), s.args.end());
    r.result = run_piped("/bin/sh", args, "", dir.path, env);
  } else {
    r.result = run_piped(program, s.args, input, dir.path, env);
  }
  if (s.unit1) r.unit1 = read_file(dir.file(s.unit1));
  r.trace = parse_trace(read_file(trace).value_or(""));
  return r;
}

std::string diagnostic(int number, const std::string& context, const std::string& name,
                       const std::string& message) {
  return "\r\nrun-time error F" + std::to_string(number) + ": " + context + "(" + name + ")\r\n- " +
         message + "\r\n";
}

// What a run with one fault must show.
struct Expected {
  bool normal = false;       // the fault is absorbed: the run is the clean run
  bool broken_pipe = false;  // the console's reader has gone: the death by SIGPIPE, quietly
  std::string err;
  std::optional<std::string> unit1;
};

struct Error {
  int number;
  const char* message;
};

constexpr Error kReadFailed{6500, "read failed"};
constexpr Error kEndOfFile{6501, "end of file"};
constexpr Error kWriteDenied{6421, "write refused: access denied"};
constexpr Error kDiskFull{6422, "no space left on device"};
constexpr Error kWriteFailed{6423, "write failed"};

Error write_error(long result) {
  switch (result) {
    case 0:
    case -ENOSPC:
      return kDiskFull;
    case -EACCES:
      return kWriteDenied;
    default:
      return kWriteFailed;
  }
}

// The error of a failed open; `creating` for the exclusive create that
// follows a plain open finding nothing.
Error open_error(long result, bool creating) {
  switch (result) {
    case -EACCES:
      return {6414, "access denied"};
    case -ENOENT:
      return {6416, "file not found"};
    case -EEXIST:
      return creating ? Error{6415, "file already exists"} : Error{6419, "cannot open file"};
    case -EMFILE:
      return {6417, "too many open files"};
    case -EINVAL:
      return {6412, "invalid file name"};
    default:
      return {6419, "cannot open file"};
  }
}

// What the clean run's trace says about unit 1.
struct Unit1Calls {
  std::size_t first_open = SIZE_MAX;  // trace position of the unit's first open
  int fd = -1;
  std::vector<std::size_t> writes;  // trace positions of the writes to it
};

Unit1Calls unit1_calls(const std::vector<Call>& trace) {
  Unit1Calls u;
  for (std::size_t t = 0; t < trace.size(); ++t) {
    if (trace[t].kind != "open") continue;
    if (u.first_open == SIZE_MAX) u.first_open = t;
    if (trace[t].result >= 0) u.fd = static_cast<int>(trace[t].result);
  }
  for (std::size_t t = 0; t < trace.size(); ++t)
    if (trace[t].kind == "write" && trace[t].fd == u.fd && u.fd >= 0) u.writes.push_back(t);
  return u;
}

bool last_write_on(const std::vector<Call>& trace, std::size_t t) {
  for (std::size_t i = t + 1; i < trace.size(); ++i)
    if (trace[i].kind == "write" && trace[i].fd == trace[t].fd) return false;
  return true;
}

// The outcome of making the call at trace position t return `result`.
Expected expect(const Session& s, const Outcome& clean, std::size_t t, long result) {
  const std::vector<Call>& trace = clean.trace;
  const Call& call = trace[t];
  const Unit1Calls u = unit1_calls(trace);
  Expected e;
  // An interrupted call is made again, and so is one that would wait, once
  // the descriptor is ready. A lock that the file system cannot take leaves
  // the file unlocked; a standard stream that cannot be told apart from
  // unit 1's file is not that file.
  const bool retried =
      (result == -EINTR || result == -EAGAIN) && (call.kind == "read" || call.kind == "write");
  const bool unlocked = call.kind == "lock" && result != -EAGAIN;
  const bool stream_unknown = call.kind == "identify" && call.fd != u.fd;
  const bool partial = result > 0;
  if (retried || partial || unlocked || stream_unknown || result == call.result) {
    e.normal = true;
    return e;
  }
  const std::string name = s.unit1 ? s.unit1 : "";
  const bool on_unit1 = call.fd >= 0 && call.fd == u.fd;

  // The error, the statement and the name it shows.
  Error err{};
  std::string context = "WRITE";
  std::string conn = on_unit1 ? name : "CON";
  if (call.kind == "read") {
    err = result == 0 ? kEndOfFile : kReadFailed;
    context = "READ";
  } else if (call.kind == "write") {
    err = write_error(result);
    e.broken_pipe = result == -EPIPE && call.fd == 1;
    // Each descriptor's last write is the close at program end: unit 1's
    // remainder, and the console's owed line end.
    if (last_write_on(trace, t)) context = "CLOSE";
  } else if (call.kind == "open") {
    const bool creating = t > 0 && trace[t - 1].kind == "open" && trace[t - 1].result == -ENOENT;
    context = "OPEN";
    conn = name;
    if (!creating && result == -ENOENT) {
      // The file is then created, which fails where it exists.
      if (!s.old_contents) {
        e.normal = true;
        return e;
      }
      err = open_error(-EEXIST, true);
    } else if (creating && result == -EEXIST) {
      // The name taken, yet no file there, as with a symbolic link whose
      // target is missing: the file is not found.
      err = open_error(-ENOENT, false);
    } else {
      err = open_error(result, creating);
    }
  } else if (call.kind == "identify" || call.kind == "lock") {
    // What unit 1's file is cannot be told, or another run holds it: it is
    // closed again untouched.
    context = "OPEN";
    conn = name;
    err = call.kind == "lock" ? open_error(-EACCES, false) : open_error(result, false);
  } else if (call.kind == "fifo") {
    // The query whether the name is a FIFO failing: it is opened as a file.
    e.normal = true;
    return e;
  } else if (call.kind == "truncate" || call.kind == "seek") {
    err = write_error(result);
  } else if (call.kind == "close") {
    err = write_error(result);
    context = "CLOSE";
  }
  if (!e.broken_pipe) e.err = diagnostic(err.number, context, conn, err.message);

  // Unit 1's file. Before its first write nothing was handed to it; after a
  // failure on one of its writes the buffered records still reach the file at
  // close, so it holds every byte the program handed over before the failing
  // call: whole records, then the interrupted record's head without CR LF.
  if (!s.unit1) return e;
  const std::string& full = *clean.unit1;
  if (t < u.first_open || call.kind == "open" || call.kind == "truncate") {
    e.unit1 = s.old_contents;
  } else if (call.kind == "identify" || call.kind == "lock") {
    e.unit1 = s.old_contents.value_or("");  // as it was, or as created
  } else if (call.kind == "seek") {
    e.unit1 = "";  // emptied, and nothing written
  } else if (u.writes.empty() || t > u.writes.back()) {
    e.unit1 = full;
  } else if (on_unit1) {
    std::size_t handed = 0;
    for (std::size_t w : u.writes) {
      if (w > t) break;
      handed += static_cast<std::size_t>(trace[w].bytes);
    }
    e.unit1 = full.substr(0, handed);
  } else {
    ADD_FAILURE() << "a console call while unit 1 is written: the session cannot tell what was "
                     "handed to unit 1 before it";
  }
  return e;
}

struct Family {
  const char* kind;
  long result;
  const char* why;
};

const Family kFamilies[] = {
    {"read", -EIO, "a read error"},
    {"read", 0, "a read that returns nothing"},
    {"read", -EINTR, "an interrupted read is retried"},
    {"write", 0, "a write that accepts nothing"},
    {"write", -EACCES, "a write refused"},
    {"write", -ENOSPC, "a full disk"},
    {"write", -EIO, "a write error"},
    {"write", -EPIPE, "a pipe whose reader has gone"},
    {"write", 1, "a write that accepts one byte is continued"},
    {"write", -EINTR, "an interrupted write is retried"},
    {"read", -EAGAIN, "a read that would wait waits until there is data"},
    {"write", -EAGAIN, "a write that would wait waits until there is room"},
    {"open", -EACCES, "an open refused"},
    {"open", -ENOENT, "an open that finds nothing"},
    {"open", -EEXIST, "an open that finds the file there"},
    {"open", -EMFILE, "out of descriptors"},
    {"open", -EINVAL, "an open rejected as invalid"},
    {"open", -EIO, "an open failing otherwise"},
    {"truncate", -EIO, "emptying the file fails"},
    {"truncate", -EACCES, "emptying the file is refused"},
    {"seek", -EIO, "positioning the file fails"},
    {"fifo", -EIO, "asking whether the name is a FIFO fails"},
    {"identify", -EIO, "what a file is cannot be told"},
    {"lock", -EAGAIN, "another run holds unit 1's file"},
    {"lock", -ENOLCK, "the file system cannot lock"},
    {"close", -EIO, "the data fails to reach the disk at close"},
    {"close", -ENOSPC, "no space for the data at close"},
};

// Unit 1's file against what it must hold, told by size and the first
// differing byte rather than by two whole tables.
void expect_file(const std::optional<std::string>& got, const std::optional<std::string>& want) {
  if (got == want) return;
  if (!got || !want) {
    ADD_FAILURE() << "unit 1's file " << (got ? "exists" : "is missing") << ", expected "
                  << (want ? "to exist" : "none");
    return;
  }
  std::size_t i = 0;
  while (i < got->size() && i < want->size() && (*got)[i] == (*want)[i]) ++i;
  ADD_FAILURE() << "unit 1's file holds " << got->size() << " bytes, expected " << want->size()
                << "; first difference at byte " << i;
}

void expect_clean_copy(const Outcome& r, const Outcome& clean) {
  EXPECT_EQ(r.result.status, 0);
  EXPECT_EQ(r.result.err, "");
  EXPECT_EQ(r.result.out, clean.result.out);
  expect_file(r.unit1, clean.unit1);
}

void expect_no_crash_or_hang(const Outcome& r, int signal = 0) {
  EXPECT_FALSE(r.result.timed_out);
  EXPECT_EQ(r.result.signal, signal);
}

TEST(FaultTable, EveryCallOfEveryKindFails) {
  int runs = 0;
  for (const Session& s : kSessions) {
    SCOPED_TRACE(s.name);
    const Outcome clean = run(s, s.faults, s.input, "");
    ASSERT_EQ(clean.result.status, 0) << clean.result.err;
    ASSERT_EQ(clean.result.err, "");
    if (s.unit1) {
      ASSERT_TRUE(clean.unit1.has_value());
    }
    // With no plan the fault build is the shipped program.
    const Outcome shipped = run(s, s.shipped, s.input, "");
    ASSERT_EQ(clean.result.out, shipped.result.out);
    ASSERT_TRUE(clean.unit1 == shipped.unit1);

    for (const Family& f : kFamilies) {
      SCOPED_TRACE(f.why);
      std::map<int, int> nth_on_fd;
      int nth = 0;
      for (std::size_t t = 0; t < clean.trace.size(); ++t) {
        const Call& call = clean.trace[t];
        if (call.kind != f.kind) continue;
        ++nth;
        // Writes are counted per descriptor, the other kinds over all of them.
        const std::string plan =
            call.kind == "write"
                ? call.kind + ":" + std::to_string(call.fd) + "@" +
                      std::to_string(++nth_on_fd[call.fd]) + "=" + std::to_string(f.result)
                : call.kind + "@" + std::to_string(nth) + "=" + std::to_string(f.result);
        SCOPED_TRACE(plan);
        const Expected e = expect(s, clean, t, f.result);
        const Outcome r = run(s, s.faults, s.input, plan);
        ++runs;
        expect_no_crash_or_hang(r, e.broken_pipe ? SIGPIPE : 0);
        if (e.normal) {
          expect_clean_copy(r, clean);
          continue;
        }
        EXPECT_EQ(r.result.status, e.broken_pipe ? -1 : 1);
        EXPECT_EQ(r.result.err, e.err);
        if (s.unit1) expect_file(r.unit1, e.unit1);
      }
    }
  }
  RecordProperty("fault_runs", runs);
}

// A pipe may deliver the input in pieces: the first read cut at every byte
// position must change nothing.
TEST(FaultTable, AShortReadIsNotALineEnd) {
  for (const Session& s : kSessions) {
    SCOPED_TRACE(s.name);
    const Outcome clean = run(s, s.faults, s.input, "");
    ASSERT_EQ(clean.result.status, 0);
    for (std::size_t k = 1; k < s.input.size(); ++k) {
      SCOPED_TRACE(k);
      const Outcome r = run(s, s.faults, s.input, "read@1=" + std::to_string(k));
      expect_no_crash_or_hang(r);
      expect_clean_copy(r, clean);
    }
  }
}

// Ctrl-Z and NUL bytes that end a read are held back (a pipe) or sought
// back over (a file) and met again with the next read's bytes: they are data,
// wherever the read boundaries fall. With them in the rest of a statement's
// line, every run is the run of the input without them: from a pipe and from
// a file, the first read cut at every byte, and every read cut to every
// length.
TEST(FaultTable, HeldBackBytesAtEveryBoundary) {
  for (const Session& s : kSessions) {
    SCOPED_TRACE(s.name);
    const Outcome clean = run(s, s.faults, s.input, "");
    ASSERT_EQ(clean.result.status, 0);
    for (const Input from : {Input::pipe, Input::file}) {
      SCOPED_TRACE(from == Input::pipe ? "from a pipe" : "from a file");
      expect_clean_copy(run(s, s.faults, s.held_back, "", from), clean);
      for (std::size_t k = 1; k <= s.held_back.size(); ++k) {
        for (const char* nth : {"1", "*"}) {
          const std::string plan = std::string("read@") + nth + "=" + std::to_string(k);
          SCOPED_TRACE(plan);
          const Outcome r = run(s, s.faults, s.held_back, plan, from);
          expect_no_crash_or_hang(r);
          expect_clean_copy(r, clean);
        }
      }
    }
  }
}

// The input ending at every byte position, with LF and with CR LF line ends:
// a cut before the last value's last character ends with F6501, any later cut
// leaves every value and the run is the normal one.
TEST(FaultTable, EndOfInputAtEveryByte) {
  for (const Session& s : kSessions) {
    for (const char* line_end : {"\n", "\r\n"}) {
      SCOPED_TRACE(s.name);
      SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
      std::string input;
      for (char c : s.input) input += c == '\n' ? std::string(line_end) : std::string(1, c);
      const Outcome clean = run(s, s.shipped, input, "");
      ASSERT_EQ(clean.result.status, 0);
      const std::size_t all_values = input.find_last_not_of("\r\n") + 1;
      const std::size_t name_at = s.name_typed ? input.rfind('\n', all_values - 1) + 1 : SIZE_MAX;
      for (std::size_t p = 0; p <= input.size(); ++p) {
        // A cut inside the typed name names another file.
        if (p > name_at && p < all_values) continue;
        SCOPED_TRACE(p);
        const Outcome r = run(s, s.shipped, input.substr(0, p), "");
        expect_no_crash_or_hang(r);
        if (p >= all_values) {
          expect_clean_copy(r, clean);
          continue;
        }
        EXPECT_EQ(r.result.status, 1);
        EXPECT_EQ(r.result.err, diagnostic(kEndOfFile.number, "READ", "CON", kEndOfFile.message));
        EXPECT_EQ(clean.result.out.substr(0, r.result.out.size()), r.result.out)
            << "the screen up to the failing read";
        if (s.unit1) expect_file(r.unit1, s.old_contents);  // unit 1 never reached
      }
    }
  }
}

}  // namespace
}  // namespace rtsup::test
