// A driver of the support layer for the end-to-end tests: runs the statements
// given as its arguments, in order, and ends as a program of the system does.
//
// One statement per argument; text and numbers run to the argument's end:
//   t:TEXT       free-form output of one text item on the console
//   r:NUMBER     one real item (strtof syntax, hexadecimal floats included)
//   i:N          one integer item
//   n:           a free-form statement with no items
//   c:BYTES      a record of exactly these bytes, the first one its carriage control
//   u1...        any of the five above on unit 1 instead of the console (u1t:x)
//   read         free-form input of one real variable from the console
//   rv           one real item holding the value last read
//   div0         an integer division by a volatile zero (x86 only: other
//                processors' division gives a result and no trap)
//   fdiv0        an extended division by zero stored to single
//   fatal:N  io:N  fp:N  math:N:NAME   the report operation of that family
// The driver's arguments are its statements, so the file-name queue of the
// units takes its names from DRIVER_FILES instead (separated by newlines).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "connect.h"
#include "diagnostics.h"
#include "rtsup/rtsup.h"
#include "statement.h"
#include "units.h"

namespace {

using namespace rtsup;
namespace d = rtsup::detail;

char** steps;
int step_count;
float last_read;

bool starts(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

Text text_of(const char* s) {
  return Text{s, std::strlen(s)};
}

// Statements that produce one record or statement on unit `u`.
bool output_step(Unit u, const char* s) {
  if (starts(s, "t:")) {
    write_begin(u);
    write_text(text_of(s + 2));
    write_end();
  } else if (starts(s, "r:")) {
    write_begin(u);
    write_real(std::strtof(s + 2, nullptr));
    write_end();
  } else if (starts(s, "i:")) {
    write_begin(u);
    write_integer(static_cast<std::int32_t>(std::strtol(s + 2, nullptr, 10)));
    write_end();
  } else if (starts(s, "n:")) {
    write_begin(u);
    write_end();
  } else if (starts(s, "c:")) {
    d::Connection& c = d::begin_output(u);
    d::put_record_bytes(c, s + 2, std::strlen(s + 2));
    d::end_record(c);
  } else {
    return false;
  }
  return true;
}

void run_step(const char* s) {
  if (starts(s, "u1") && output_step(Unit(1), s + 2)) return;
  if (output_step(console, s)) return;
  if (std::strcmp(s, "read") == 0) {
    read_begin(console);
    read_real(last_read);
    read_end();
  } else if (std::strcmp(s, "rv") == 0) {
    write_begin(console);
    write_real(last_read);
    write_end();
#if defined(__x86_64__)
  } else if (std::strcmp(s, "div0") == 0) {
    // The processor's own divide instruction: in C++ the division would be
    // undefined, and a compiler may turn 1 / x into a comparison.
    std::int32_t quotient = 1;
    const std::int32_t zero = 0;
    asm volatile("cltd\n\tidivl %[d]" : "+a"(quotient) : [d] "r"(zero) : "edx", "cc");
#endif
  } else if (std::strcmp(s, "fdiv0") == 0) {
    volatile float zero = 0.0f;
    volatile float q = store(ext(1.0f) / ext(zero));
    (void)q;
  } else if (starts(s, "fatal:")) {
    d::report_fatal(static_cast<d::FatalError>(std::atoi(s + 6)));
  } else if (starts(s, "io:")) {
    d::report_io_error(static_cast<d::IoError>(std::atoi(s + 3)), d::last_statement_context());
  } else if (starts(s, "fp:")) {
    d::report_fp_exception(static_cast<d::FpKind>(std::atoi(s + 3)));
  } else if (starts(s, "math:")) {
    char* name = nullptr;
    const long type = std::strtol(s + 5, &name, 10);
    d::report_math_error(static_cast<d::MathError>(type), *name == ':' ? name + 1 : name);
  } else {
    // A driver mistake, not a behaviour under test: fail loudly.
    std::abort();
  }
}

int program() {
  for (int i = 0; i < step_count; ++i) run_step(steps[i]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  steps = argv + 1;
  step_count = argc - 1;
  std::vector<std::string> files;
  if (const char* list = std::getenv("DRIVER_FILES")) {
    std::string all = list;
    for (std::size_t at = 0; at <= all.size();) {
      std::size_t end = all.find('\n', at);
      if (end == std::string::npos) end = all.size();
      files.push_back(all.substr(at, end - at));
      at = end + 1;
    }
  }
  std::vector<char*> program_argv{argv[0]};
  for (std::string& f : files) program_argv.push_back(f.data());
  program_argv.push_back(nullptr);
  static constexpr ProgramAbout kAbout{
      .name = "console_driver",
      .package = NUMCON_PACKAGE,
      .version = NUMCON_VERSION,
      .description =
          "Runs the statements given as its arguments, in order; DRIVER_FILES\n"
          "holds the units' file names, one a line.\n",
      .file_names = detail::kUnitSlots};
  return run_program(static_cast<int>(program_argv.size() - 1), program_argv.data(), program,
                     kAbout);
}
