// The usage text, the version line and the usage errors.
#include "usage.h"

#include "text_out.h"

namespace rtsup::detail {
namespace {

// Builds three texts in the caller's buffer and returns their length; writing them to a stream is
// left to the caller. Each builder appends pieces in reading order through a TextOut bounded by
// kUsageMax. The help text joins the fixed blocks below with the program's own name and
// description, and the number of file names it takes decides which blocks appear. A usage error
// quotes the offending argument through a helper that escapes and shortens it.
constexpr char kOptions[] =
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n";

// Continues the list in kOptions, so it has no line end in front and must directly follow that
// block.
constexpr char kEndOfOptions[] =
    "  --             end the options: a FILE after it may begin with '-'\n";

constexpr char kInput[] =
    "\n"
    "Input: numbers separated by blanks or commas, on as many lines as needed;\n"
    "1,,3 keeps the middle value as it was, 3*2.5 is 2.5 three times, / ends a list.\n";

constexpr char kFiles[] =
    "\n"
    "A FILE, or the name typed at the prompt \"UNIT n?\" when none is given, is\n"
    "emptied when it exists and created when not. Device names: CON or USER the\n"
    "screen, NUL nowhere, ERR standard error, PRN or LPT1 descriptor 4, COM1, AUX\n"
    "or LINE the first serial port.\n";

constexpr char kEnvironment[] =
    "\n"
    "Environment:\n"
    "  NUMCON_CHARSET  the texts on the screen in UTF-8, KOI8-R, KOI8-U, CP1251,\n"
    "                  ISO-8859-5 or CP866 (the raw bytes), also through pipes;\n"
    "                  unset: the set the locale's name gives on a terminal\n"
    "                  (UTF-8 for C or none), raw bytes through pipes and into files\n"
    "  LC_ALL, LC_CTYPE, LANG  the locale, the first of them that is set\n"
    "  NO87            its text, when not blank, is shown before anything else\n";

constexpr char kExitStatus[] =
    "\n"
    "Exit status: 0 normal end; 1 an input or output error (Fnnnn), an error of\n"
    "an elementary function (M620n) or a grid walk that cannot end; 2 a wrong\n"
    "command line; 128+nn a floating-point exception (M61nn); 255 a general error\n"
    "(R60nn). A program whose screen output's reader has gone ends by SIGPIPE.\n";

// Shown of an argument at most, so that the message keeps its second line.
constexpr std::size_t kCulpritShown = 256;

// An argument as typed, its control bytes shown as \xHH so that none of
// them reaches the terminal, and cut after kCulpritShown bytes.
void argument(TextOut& o, const char* s, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Noted before n is lowered, since the dots at the end depend on it. At worst 256 control bytes
  // grow to 1024 characters, well inside kUsageMax.
  const bool cut = n > kCulpritShown;
  if (cut) n = kCulpritShown;
  for (std::size_t i = 0; i < n; ++i) {
    // Where char is signed, a byte from 0x80 up would be negative, pass the test below 0x20 and
    // index kHex out of range. As unsigned it goes out as typed.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) {
      o.text("\\x");
      // High half first: 0x1B gives '1', then 'B', shown as \x1B.
      o.byte(kHex[b >> 4]);
      o.byte(kHex[b & 0xF]);
    } else {
      o.byte(s[i]);
    }
  }
  if (cut) o.text("...");
}

}  // namespace

std::size_t format_usage(char* out, const ProgramAbout& about) {
  TextOut o(out, kUsageMax);
  o.text("Usage: ");
  o.text(about.name);
  o.text(" [OPTION]...");
  // No file names adds nothing, one adds [FILE], more add [FILE]...
  if (about.file_names == 1) o.text(" [FILE]");
  if (about.file_names > 1) o.text(" [FILE]...");
  o.text("\n");
  o.text(about.description);
  o.text(kOptions);
  if (about.file_names > 0) o.text(kEndOfOptions);
  o.text(kInput);
  if (about.file_names > 0) o.text(kFiles);
  o.text(kEnvironment);
  o.text(kExitStatus);
  return o.length();
}

std::size_t format_version(char* out, const ProgramAbout& about) {
  TextOut o(out, kUsageMax);
  o.text(about.name);
  // The package may be null: the line is then "NAME VERSION" instead of "NAME (PACKAGE) VERSION".
  if (about.package) {
    o.text(" (");
    o.text(about.package);
    o.text(")");
  }
  o.text(" ");
  o.text(about.version);
  o.text("\n");
  return o.length();
}

std::size_t format_usage_error(char* out, const ProgramAbout& about, const CommandLine& line) {
  TextOut o(out, kUsageMax);
  o.text(about.name);
  switch (line.action) {
    case CommandLineAction::has_argument:
      o.text(": option '");
      argument(o, line.culprit, line.culprit_length);
      o.text("' takes no argument\n");
      break;
    case CommandLineAction::extra_operand:
      o.text(": extra operand '");
      argument(o, line.culprit, line.culprit_length);
      o.text("'\n");
      break;
    // Every other action lands here, so a new kind of usage error needs its own case or is
    // reported as an unknown option.
    default:
      o.text(": unknown option '");
      argument(o, line.culprit, line.culprit_length);
      o.text("'\n");
      break;
  }
  o.text("Try '");
  o.text(about.name);
  o.text(" --help' for more information.\n");
  return o.length();
}

}  // namespace rtsup::detail
