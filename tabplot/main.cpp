// tabplot: draws the rows of a tabfun1 unit 1 file as a colour map of u over
// x and y, to PNG or SVG, through gnuplot.
//
//   tabplot [--format png|svg] [--title TEXT] [--scale linear|log|symlog]
//           [--range LO:HI] ROWS OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gnuplot.h"
#include "picture.h"
#include "rows.h"
#include "scale.h"
#include "script.h"
#include "text.h"

namespace {

using namespace tabplot;

// Runs the whole job from command line to finished picture. main sets up the signals, answers
// --help and --version, and has read_arguments fill an Arguments, which draw then carries out: it
// picks the format and title, reads the rows into a grid, checks the grid, chooses a colour scale,
// and has gnuplot write a picture that is committed at the end. Each step runs only if the one
// before it succeeded, and a failure becomes a message on standard error and a nonzero status.
// Rows that are left out or repeated, and a scale warning, are reported without stopping.
constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;
constexpr char kVersion[] = "tabplot (numcon) " TABPLOT_VERSION;
constexpr char kUsage[] =
    "usage: tabplot [--format png|svg] [--title TEXT] [--scale linear|log|symlog]\n"
    "               [--range LO:HI] ROWS OUTPUT\n"
    "Draws the rows x, y, u of a tabfun1 unit 1 file (ROWS; - for standard input)\n"
    "as a colour map of u over x and y, with axes, a colour bar and a title. The\n"
    "format follows OUTPUT's extension (.png or .svg) unless --format names it.\n"
    "The colour scale is linear, logarithmic, or a symmetric logarithm for values\n"
    "of both signs, as the values call for, unless --scale names it; --range sets\n"
    "the values at its ends (either may be left out). Cells whose u is not a\n"
    "number (asterisks, 1#INF, 1#IND, 1#NAN) are grey, named in a key.\n"
    "Needs gnuplot with its pngcairo and svg terminals (Debian: gnuplot-nox).\n"
    "Exit status: 0 drawn, 1 failure, 2 wrong usage.\n";
constexpr std::size_t kReadSize = 1 << 16;

void say(const std::string& message) {
  std::fprintf(stderr, "tabplot: %s\n", message.c_str());
}

// Only the letters of s are folded, so tail must be given in lower case: "MAP.PNG" ends with
// ".png", but nothing ends with ".PNG".
bool ends_with_ignoring_case(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// An empty text means the end was left out and does not touch ok. Otherwise ok can only be
// lowered, so one flag serves both ends of a range, and the caller must check it before using the
// value: "5x" returns 5 with ok false. "inf" parses but fails the isfinite test.
std::optional<double> real_or_none(std::string_view text, bool& ok) {
  if (text.empty()) return std::nullopt;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  ok = ok && ec == std::errc{} && ptr == text.data() + text.size() && std::isfinite(v);
  return v;
}

// An empty format or title means the option was not given, and draw derives it from the operands.
// A title given as an empty text is kept as such.
struct Arguments {
  std::vector<std::string> operands;
  std::optional<Format> format;
  std::optional<std::string> title;
  ScaleRequest scale;
};

// Reads the command line; a message and false on wrong usage.
bool read_arguments(int argc, char** argv, Arguments& a, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool takes_value =
        arg == "--format" || arg == "--title" || arg == "--scale" || arg == "--range";
    if (takes_value && i + 1 == argc) {
      error = std::string(arg) + " needs a value\n" + kUsage;
      return false;
    }
    if (takes_value) {
      const std::string_view v = argv[++i];
      // A title may be any text, even one that looks like an option, since the argument after
      // --title is consumed here unseen.
      if (arg == "--title") {
        a.title = v;
      } else if (arg == "--format" && (v == "png" || v == "svg")) {
        a.format = v == "png" ? Format::png : Format::svg;
      } else if (arg == "--scale" && (v == "linear" || v == "log" || v == "symlog")) {
        a.scale.kind = v == "linear" ? ScaleKind::linear
                       : v == "log"  ? ScaleKind::log
                                     : ScaleKind::symlog;
      } else if (arg == "--range" && v.find(':') != std::string_view::npos) {
        // The split is at the first colon: "1:2:3" leaves "2:3" as the high end, which does not
        // parse whole and is refused. ":5" sets only the high end, and ":" sets neither.
        const std::size_t colon = v.find(':');
        bool ok = true;
        a.scale.low = real_or_none(v.substr(0, colon), ok);
        a.scale.high = real_or_none(v.substr(colon + 1), ok);
        if (!ok) {
          error = "--range takes LO:HI, two numbers (either may be left out), not " + escaped(v);
          return false;
        }
        // Equal ends are refused too, as they would span nothing.
        if (a.scale.low && a.scale.high && !(*a.scale.low < *a.scale.high)) {
          error = "--range: LO must be below HI, not " + escaped(v);
          return false;
        }
      } else {
        const char* takes = arg == "--format"  ? "png or svg"
                            : arg == "--scale" ? "linear, log or symlog"
                                               : "LO:HI";
        error = std::string(arg) + " takes " + takes + ", not " + escaped(v);
        return false;
      }
      continue;
    }
    if (arg == "--") {
      for (++i; i < argc; ++i) a.operands.emplace_back(argv[i]);
      break;
    }
    // A lone "-" is an operand, standing for standard input when given as ROWS. An operand that
    // begins with a dash has to follow "--".
    if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + escaped(arg) + "\n" + kUsage;
      return false;
    }
    a.operands.emplace_back(arg);
  }
  return true;
}

// Reads the rows into the grid; the file's name and the line in `error`.
bool read_rows(const std::string& path, const std::string& shown_name, GridBuilder& builder,
               RowReader& reader, std::string& error) {
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = shown_name + ": " + std::strerror(errno);
    return false;
  }
  static char buf[kReadSize];
  bool ok = true;
  while (ok) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // An interrupted read has consumed nothing, so it is simply tried again.
      if (errno == EINTR) continue;
      error = shown_name + ": " + std::strerror(errno);
      builder.release();
      ok = false;
      break;
    }
    ok = reader.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  if (fd != STDIN_FILENO) close(fd);
  // Only at a true end of input: finish takes whatever bytes are still held as a last record
  // without its line end, which would be wrong after a failed read.
  if (ok) ok = reader.finish();
  // A read error has already set its own text; an empty one means the reader refused a line, and
  // it knows which. error must therefore be empty on entry.
  if (!ok && error.empty()) {
    error = shown_name + ":" + std::to_string(reader.error_line()) + ": " + reader.error();
  }
  return ok;
}

int draw(const Arguments& a) {
  const std::string& rows_path = a.operands[0];
  const std::string& out_path = a.operands[1];
  PlotOptions options;
  // Settled before any row is read, so that a badly named output fails at once. --format wins over
  // the extension.
  if (a.format) {
    options.format = *a.format;
  } else if (ends_with_ignoring_case(out_path, ".png") ||
             ends_with_ignoring_case(out_path, ".svg")) {
    options.format = ends_with_ignoring_case(out_path, ".png") ? Format::png : Format::svg;
  } else {
    say(escaped(out_path) + ": name it .png or .svg, or give --format png|svg");
    return kStatusUsage;
  }
  const bool from_input = rows_path == "-";
  const std::string name = from_input ? "standard input" : escaped(rows_path);
  // The title shows only the last part of the path: "runs/a.dat" becomes "u(x, y) of a.dat".
  const std::size_t slash = rows_path.find_last_of('/');
  options.title =
      a.title ? *a.title
      : from_input
          ? "u(x, y)"
          : "u(x, y) of " + (slash == std::string::npos ? rows_path : rows_path.substr(slash + 1));

  GridBuilder builder;
  RowReader reader(builder);
  std::string error;
  if (!read_rows(rows_path, name, builder, reader, error)) {
    say(error);
    return kStatusFailure;
  }
  if (reader.torn_line() != 0) {
    say(name + ":" + std::to_string(reader.torn_line()) +
        ": the last row is cut short (no line end): left out");
  }
  if (reader.placeless() != 0) {
    say(std::to_string(reader.placeless()) + " rows whose x or y is not a number are left out");
  }
  const Grid grid = builder.finish();
  if (grid.duplicates != 0) {
    say(std::to_string(grid.duplicates) +
        " rows repeat the x and y of an earlier row; the last is drawn");
  }
  // Checked before the count of numbers, which is also 0 for an empty grid and would give the less
  // fitting message.
  if (grid.rows == 0) {
    say(name + ": no rows to draw");
    return kStatusFailure;
  }
  if (grid.summary.numbers == 0) {
    say(name + ": no u is a number");
    return kStatusFailure;
  }
  for (const auto& [values, axis] : {std::pair{&grid.xs, 'x'}, std::pair{&grid.ys, 'y'}}) {
    const std::string problem = axis_problem(*values, axis);
    if (!problem.empty()) {
      say(name + ": " + problem);
      return kStatusFailure;
    }
  }
  std::string warning;
  const std::optional<ColourScale> scale = choose_scale(grid.summary, a.scale, error, warning);
  if (!scale) {
    say(name + ": " + error);
    return kStatusFailure;
  }
  if (!warning.empty()) say(warning);

  // Opened only once the table and the scale have passed, so bad input never creates a temporary
  // file or opens an output device.
  PictureFile picture;
  if (!picture.open(out_path, error)) {
    // The error holds the path as it was typed, so it is escaped here; name was escaped when it
    // was made.
    say(escaped(error));
    return kStatusFailure;
  }
  PlotScript script(grid, *scale, options);
  const GnuplotRun run = run_gnuplot(script, options.format, picture);
  if (!run.ok) {
    picture.discard();
    std::fputs(shown_messages(run.messages).c_str(), stderr);
    say(run.error);
    return kStatusFailure;
  }
  // Until this succeeds, a regular file already at out_path keeps its old contents, because the
  // picture is still under its temporary name.
  if (!picture.commit(error)) {
    say(escaped(error));
    return kStatusFailure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A gnuplot that dies early, or a picture file that cannot grow, must show
  // as the failure of a write, not kill tabplot.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  remove_picture_on_signals();

  // A pass of its own, so that --help and --version work even beside wrong arguments. It does not
  // know which options take values: "--title --help" prints the usage.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts(kVersion);
      return 0;
    }
  }
  Arguments a;
  std::string error;
  if (!read_arguments(argc, argv, a, error)) {
    say(error);
    return kStatusUsage;
  }
  if (a.operands.size() != 2) {
    std::fputs(kUsage, stderr);
    return kStatusUsage;
  }
  // By the time the message is printed, unwinding has freed the grid and the destructor of the
  // picture has removed its temporary file.
  try {
    return draw(a);
  } catch (const std::bad_alloc&) {
    say("out of memory");
    return kStatusFailure;
  }
}
