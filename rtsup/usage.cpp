// The usage text and the version line.
#include "usage.h"

#include "text_out.h"

namespace rtsup::detail {
namespace {

// Given by the build: the project's name and version.
constexpr char kPackage[] = RTSUP_PACKAGE;
constexpr char kVersion[] = RTSUP_VERSION;

constexpr char kInput[] =
    "\n"
    "Input: numbers separated by blanks or commas, on as many lines as needed;\n"
    "1,,3 keeps the middle value as it was, 3*2.5 is 2.5 three times, / ends a list.\n";

constexpr char kUnitOne[] =
    "\n"
    "Unit 1 is the file FILE or, without it, the file named at the prompt\n"
    "\"UNIT 1?\"; an existing file is emptied, a missing one created. Device names:\n"
    "CON or USER the screen, NUL nowhere, ERR standard error, PRN or LPT1\n"
    "descriptor 4, COM1, AUX or LINE the first serial port.\n";

constexpr char kNoArguments[] =
    "\n"
    "Other arguments are ignored.\n";

constexpr char kEnvironment[] =
    "\n"
    "Environment:\n"
    "  NUMCON_CHARSET  UTF-8: the texts on the screen in UTF-8; CP866: the raw\n"
    "                  code page 866 bytes; unset: UTF-8 on a terminal whose\n"
    "                  locale is UTF-8, raw bytes through pipes and into files\n"
    "  NO87            its text, when not blank, is shown before anything else\n";

constexpr char kExitStatus[] =
    "\n"
    "Exit status: 0 normal end; 1 an input or output error (Fnnnn), an error of\n"
    "an elementary function (M620n) or a grid walk that cannot end; 128+nn a\n"
    "floating-point exception (M61nn); 255 a general error (R60nn).\n";

}  // namespace

std::size_t format_usage(char* out, const ProgramAbout& about) {
  TextOut o(out, kUsageMax);
  o.text("Usage: ");
  o.text(about.name);
  o.text(about.names_unit_1 ? " [FILE]\n       " : "\n       ");
  o.text(about.name);
  o.text(" --help | --version\n\n");
  o.text(about.description);
  o.text(kInput);
  o.text(about.names_unit_1 ? kUnitOne : kNoArguments);
  o.text(kEnvironment);
  o.text(kExitStatus);
  return o.length();
}

std::size_t format_version(char* out, const ProgramAbout& about) {
  TextOut o(out, kUsageMax);
  o.text(about.name);
  o.text(" (");
  o.text(kPackage);
  o.text(") ");
  o.text(kVersion);
  o.text("\n");
  return o.length();
}

}  // namespace rtsup::detail
