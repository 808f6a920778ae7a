// tabplot: draws the rows of a tabfun1 unit 1 file as a colour map of u over
// x and y, to PNG or SVG, through gnuplot.
//
//   tabplot [--format png|svg] [--title TEXT] ROWS OUTPUT
//
// gnuplot runs without a shell and reads the whole script, data included, on
// its standard input; the picture comes back on its standard output and is
// written to a temporary file beside OUTPUT, then renamed over it, so a
// failure never leaves a partial picture.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "rows.h"
#include "script.h"

// Turns a rows file into a picture in one pass: main checks the command line, loads and parses the
// rows, lays them on a grid, has gnuplot draw the resulting script, checks what came back and only
// then touches the output path. The helpers return false and fill an error string, which main
// prints before choosing the exit status. The picture is held in memory until it has passed its
// check.
extern char** environ;

namespace {

using tabplot::Format;

constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;
// TABPLOT_VERSION has to expand to a string literal, since it is joined to the text before it at
// compile time.
constexpr char kVersion[] = "tabplot (numcon) " TABPLOT_VERSION;
constexpr char kUsage[] =
    "usage: tabplot [--format png|svg] [--title TEXT] ROWS OUTPUT\n"
    "Draws the rows x, y, u of a tabfun1 unit 1 file as a colour map of u over\n"
    "x and y, with axes, a colour bar and a title. The format follows OUTPUT's\n"
    "extension (.png or .svg) unless --format names it. Points whose u is not a\n"
    "number (asterisks, 1#INF, 1#IND, 1#NAN) are left blank.\n"
    "Needs gnuplot with its pngcairo and svg terminals (Debian: gnuplot-nox).\n"
    "Exit status: 0 drawn, 1 failure, 2 wrong usage.\n";

// Only prints; it does not end the program. main also uses it for notices after which drawing goes
// on, so a caller that must stop has to return a status itself.
void fail(const std::string& message) {
  std::fprintf(stderr, "tabplot: %s\n", message.c_str());
}

// Only `s` is folded to lower case, and only its ASCII letters, so `tail` must be given in lower
// case: "MAP.PNG" matches ".png".
bool ends_with_ignoring_case(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// Appends to `out`, so the caller passes an empty string; after a failure it may hold the part
// read so far.
bool read_whole_file(const std::string& path, std::string& out, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  char buf[1 << 16];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // The message is built before close, which could change errno.
      error = path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

// Runs gnuplot on `script` and collects its standard output. Writing the
// script and reading the picture go on together, so neither pipe can fill
// up and stall the other side.
bool run_gnuplot(const std::string& script, std::string& picture, std::string& error) {
  int to_child[2], from_child[2];
  // Close-on-exec keeps the original descriptors out of gnuplot; the copies made by dup2 do not
  // carry the flag and stay open. If gnuplot inherited the write end of its own input, it would
  // never see that input end.
  if (pipe2(to_child, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    close(to_child[0]);
    close(to_child[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only input and output are redirected, so gnuplot's error messages go straight to the user's
  // standard error.
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  char name[] = "gnuplot";
  char* argv[] = {name, nullptr};
  // The script is UTF-8 and its numbers have decimal points: gnuplot reads it
  // in the one locale that says so everywhere, whatever the user's is.
  std::vector<char*> env;
  // The user's LC_ALL is dropped, not just followed by ours, because a lookup may stop at the
  // first entry of that name. The vector borrows its strings, which have to last until the spawn
  // call.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.push_back(*e);
  char locale[] = "LC_ALL=C.UTF-8";
  env.push_back(locale);
  env.push_back(nullptr);
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno, hence strerror(spawned) below.
  const int spawned = posix_spawnp(&pid, name, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends. While it held the write end of from_child, reading would
  // never reach end of file; while it held the read end of to_child, a dead gnuplot would not show
  // as a write error.
  close(to_child[0]);
  close(from_child[1]);
  if (spawned != 0) {
    close(to_child[1]);
    close(from_child[0]);
    if (spawned == ENOENT) {
      error =
          "gnuplot not found on PATH: tabplot draws through gnuplot; install it "
          "(Debian package gnuplot-nox: apt-get install gnuplot-nox)";
    } else {
      error = std::string("cannot run gnuplot: ") + std::strerror(spawned);
    }
    return false;
  }

  std::size_t written = 0;
  bool input_open = true, output_open = true, io_failed = false;
  char buf[1 << 16];
  // Ends when gnuplot closes its output, not when the script has been sent, since output may still
  // follow the last byte of input.
  while (output_open) {
    pollfd fds[2];
    nfds_t n = 0;
    // The output pipe is always entry 0. Entry 1 is filled only while the input is open, so
    // input_open must be tested before fds[1] is looked at.
    fds[n++] = {from_child[0], POLLIN, 0};
    if (input_open) fds[n++] = {to_child[1], POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      io_failed = true;
      break;
    }
    if (input_open && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t w = write(to_child[1], script.data() + written, script.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      // gnuplot stopped reading (it failed): its status tells why.
      if ((w < 0 && errno != EINTR && errno != EAGAIN) || written == script.size()) {
        // Closing the pipe is how gnuplot learns that the script is complete.
        close(to_child[1]);
        input_open = false;
      }
    }
    // A hangup may be reported without POLLIN once the pipe is empty; reading then returns 0 and
    // ends the loop, which would otherwise spin.
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      const ssize_t r = read(from_child[0], buf, sizeof buf);
      if (r > 0) {
        picture.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        output_open = false;
      }
    }
  }
  // The input can still be open after a poll failure or when gnuplot closed its output early. Both
  // pipes are closed before waiting, so that a gnuplot still reading sees the end of its input.
  if (input_open) close(to_child[1]);
  close(from_child[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::string("waiting for gnuplot: ") + std::strerror(errno);
      return false;
    }
  }
  // Tested first, because WEXITSTATUS has a meaning only for a process that exited by itself.
  if (WIFSIGNALED(status)) {
    error = std::string("gnuplot was killed by signal ") + std::to_string(WTERMSIG(status));
    return false;
  }
  if (WEXITSTATUS(status) != 0 || io_failed) {
    error = "gnuplot failed (status " + std::to_string(WEXITSTATUS(status)) +
            "); its messages are above";
    return false;
  }
  return true;
}

// Exit status 0 alone does not prove that there is a picture. PNG is known by its eight signature
// bytes at the very start; for SVG the tag may stand anywhere, as an XML prologue can come before
// it. An empty picture fails both tests.
bool looks_like(Format f, const std::string& picture) {
  if (f == Format::png) return picture.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
  return picture.find("<svg") != std::string::npos;
}

// Writes the picture beside `path` and renames it into place.
bool write_picture(const std::string& path, const std::string& picture, std::string& error) {
  // The temporary name shares OUTPUT's directory, so the rename stays within one file system and
  // replaces the target in one step. mkostemp overwrites the six X's in place, so the string must
  // be writable.
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < picture.size()) {
    const ssize_t w = write(fd, picture.data() + done, picture.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      error = path + ": " + std::strerror(errno);
      close(fd);
      // Each failure after the file is made removes it, and an existing picture at `path` stays as
      // it was.
      unlink(temp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  // mkostemp makes the file private; a picture is as readable as any new file.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  umask(mask);
  // The rename comes last, after close has had its chance to report a delayed write error.
  if (fchmod(fd, 0666 & ~mask) != 0 || close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// "runs/a.dat" gives "a.dat"; a path without a slash is returned whole.
std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  // A gnuplot that dies early must show as its status, not kill us.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> operands;
  bool format_given = false, title_given = false;
  tabplot::PlotOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::puts(kVersion);
      return 0;
    }
    if ((a == "--format" || a == "--title") && i + 1 < argc) {
      // The next argument is taken as the value whatever it looks like, so a title may begin with
      // a dash. When an option is repeated, the last value holds.
      const std::string_view v = argv[++i];
      if (a == "--title") {
        options.title = v;
        title_given = true;
      } else if (v == "png" || v == "svg") {
        options.format = v == "png" ? Format::png : Format::svg;
        format_given = true;
      } else {
        fail("--format takes png or svg, not " + std::string(v));
        return kStatusUsage;
      }
      continue;
    }
    // Everything after this is an operand, which allows file names that begin with a dash.
    if (a == "--") {
      for (++i; i < argc; ++i) operands.emplace_back(argv[i]);
      break;
    }
    // A lone "-" is not an option; it passes on as an ordinary file name.
    if (a.size() > 1 && a[0] == '-') {
      fail("unknown option " + std::string(a) + "\n" + kUsage);
      return kStatusUsage;
    }
    operands.emplace_back(a);
  }
  if (operands.size() != 2) {
    std::fputs(kUsage, stderr);
    return kStatusUsage;
  }
  const std::string& rows_path = operands[0];
  const std::string& out_path = operands[1];
  // An explicit format wins over the extension: --format svg with a.png writes SVG under that
  // name.
  if (!format_given) {
    if (ends_with_ignoring_case(out_path, ".png")) {
      options.format = Format::png;
    } else if (ends_with_ignoring_case(out_path, ".svg")) {
      options.format = Format::svg;
    } else {
      fail(out_path + ": name it .png or .svg, or give --format png|svg");
      return kStatusUsage;
    }
  }
  // The flag, not an empty title, decides this, so --title "" really gives a picture without a
  // title.
  if (!title_given) options.title = "u(x, y) of " + base_name(rows_path);

  std::string bytes, error;
  if (!read_whole_file(rows_path, bytes, error)) {
    fail(error);
    return kStatusFailure;
  }
  const tabplot::ParseResult parsed = tabplot::parse_rows(bytes);
  // Lines are counted from 1, so 0 is free to mean that no line was wrong.
  if (parsed.error_line != 0) {
    fail(rows_path + ":" + std::to_string(parsed.error_line) + ": " + parsed.error);
    return kStatusFailure;
  }
  if (parsed.placeless != 0) {
    fail(std::to_string(parsed.placeless) + " rows whose x or y is not a number are left out");
  }
  const tabplot::Grid grid = tabplot::make_grid(parsed.rows);
  // Has to come before the test of numeric: for scattered rows make_grid returns early and leaves
  // numeric at 0, which would give the wrong message.
  if (grid.scattered) {
    fail(rows_path + ": the rows do not lie on a grid of x and y values");
    return kStatusFailure;
  }
  // plot_script needs at least one number to set its ranges. A file without rows also ends here,
  // as its empty grid does not count as scattered.
  if (grid.numeric == 0) {
    fail(rows_path + (parsed.rows.empty() ? ": no rows to draw" : ": no u is a number"));
    return kStatusFailure;
  }
  if (grid.duplicates != 0) {
    fail(std::to_string(grid.duplicates) +
         " rows repeat the x and y of an earlier row; the last is drawn");
  }

  std::string picture;
  if (!run_gnuplot(tabplot::plot_script(grid, options), picture, error)) {
    fail(error);
    return kStatusFailure;
  }
  if (!looks_like(options.format, picture)) {
    fail(std::string("gnuplot wrote no ") + (options.format == Format::png ? "PNG" : "SVG") +
         " picture: are its pngcairo and svg terminals there?");
    return kStatusFailure;
  }
  if (!write_picture(out_path, picture, error)) {
    fail(error);
    return kStatusFailure;
  }
  return 0;
}
