// gnuplot as a child process, fed and drained at once.
#include "gnuplot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "text.h"

// Streams a plot script into a gnuplot child and its picture into a PictureFile, keeping the first
// part of its messages. run_gnuplot sets up three pipes, starts the child and serves the pipes
// from one poll loop; after that it reaps the child and judges the exit status and the picture's
// start. An SVG with an embedded image passes through ImageStyler, which carries a half-seen tag
// from one piece to the next. shown_messages turns message text into lines for display.
extern char** environ;

namespace tabplot {

namespace {

constexpr std::string_view kImageTag = "<image ";
constexpr std::string_view kPixelated =
    "style='image-rendering:pixelated' image-rendering='optimizeSpeed' ";
// What is kept of gnuplot's messages.
constexpr std::size_t kMaxMessages = 16384;
// drain reads up to this many bytes whatever buffer it is given, so no buffer passed to it may be
// smaller. As the limit for one picture piece it also ensures that no picture byte is cut.
constexpr std::size_t kBuffer = 1 << 16;

std::string system_failure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Reads what is there into `out`; false at the end or on an error.
bool drain(int fd, char* buf, std::string& out, std::size_t limit) {
  const ssize_t r = read(fd, buf, kBuffer);
  if (r < 0) return errno == EINTR || errno == EAGAIN;
  if (r == 0) return false;
  // Past the limit, bytes are read and dropped, so the pipe still empties: with 16000 of 16384
  // held, a read of 1000 keeps 384.
  out.append(buf, std::min(static_cast<std::size_t>(r), limit - std::min(limit, out.size())));
  return true;
}

}  // namespace

void ImageStyler::feed(std::string_view bytes, std::string& out) {
  while (!bytes.empty()) {
    if (held_.empty()) {
      const std::size_t lt = bytes.find('<');
      out.append(bytes.substr(0, lt));
      if (lt == std::string_view::npos) return;
      bytes.remove_prefix(lt);
    }
    // held_ + bytes starts with '<': take bytes until it is or is not the tag.
    const std::size_t take = std::min(bytes.size(), kImageTag.size() - held_.size());
    // The tag may be split between calls: "<ima" stays in held_ and a following "ge " completes
    // it.
    held_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (kImageTag.substr(0, held_.size()) != held_) {
      // Not the tag: give out its '<' and look again at what followed it.
      out += '<';
      // A copy, since held_ is emptied before the recursion. Given "<<image x", held_ takes
      // "<<image"; one '<' goes out, and "<image" is fed again and waits for the blank.
      const std::string rest = held_.substr(1);
      held_.clear();
      feed(rest, out);
    } else if (held_.size() == kImageTag.size()) {
      out += held_;
      out += kPixelated;
      held_.clear();
    }
  }
}

// Must follow the last feed, or output ending in a partial tag loses those bytes.
void ImageStyler::finish(std::string& out) {
  out += held_;
  held_.clear();
}

GnuplotRun run_gnuplot(PlotScript& script, Format format, PictureFile& picture) {
  GnuplotRun run;
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's ends out of gnuplot: holding a copy of in[1], it would never
  // see its input end. The copies dup2 makes lack the flag.
  if (pipe2(in, O_CLOEXEC) != 0) {
    run.error = system_failure("pipe");
    return run;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    run.error = system_failure("pipe");
    close(in[0]);
    close(in[1]);
    return run;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    run.error = system_failure("pipe");
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // What tabplot ignores, gnuplot meets as any program does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, unlike handlers, so they are reset explicitly.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char name[] = "gnuplot";
  char* argv[] = {name, nullptr};
  // The script is UTF-8 and its numbers have decimal points: gnuplot reads it
  // in the one locale that says so everywhere, whatever the user's is.
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.push_back(*e);
  char locale[] = "LC_ALL=C.UTF-8";
  env.push_back(locale);
  env.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, name, &actions, &attributes, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop the child's ends: while it held out[1] or err[1], those pipes would never
  // report their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    for (int fd : {in[1], out[0], err[0]}) close(fd);
    // posix_spawnp returns the error number, so errno is not consulted here.
    run.error = spawned == ENOENT
                    ? "gnuplot not found on PATH: tabplot draws through gnuplot; install it "
                      "(Debian package gnuplot-nox: apt-get install gnuplot-nox)"
                    : "cannot run gnuplot: " + std::string(std::strerror(spawned));
    return run;
  }

  std::vector<char> to_gnuplot(kBuffer), from_gnuplot(kBuffer);
  std::size_t pending = 0, sent = 0;
  bool input_open = true, output_open = true, errors_open = true, failed = false;
  ImageStyler styler;
  std::string styled;
  while ((output_open || errors_open) && !failed) {
    // The next chunk is fetched only when the last is fully sent: if 60 of 100 bytes go out, the
    // other 40 wait for a later round. Closing at the script's end gives gnuplot its end of input.
    if (input_open && sent == pending) {
      pending = script.read(to_gnuplot.data(), to_gnuplot.size());
      sent = 0;
      if (pending == 0) {
        close(in[1]);
        input_open = false;
      }
    }
    // poll skips a negative descriptor and leaves its revents 0, so closed pipes keep their places
    // in the array.
    pollfd fds[3] = {{output_open ? out[0] : -1, POLLIN, 0},
                     {errors_open ? err[0] : -1, POLLIN, 0},
                     {input_open ? in[1] : -1, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      run.error = system_failure("poll");
      failed = true;
      break;
    }
    if (fds[2].revents) {
      const ssize_t w = write(in[1], to_gnuplot.data() + sent, pending - sent);
      if (w > 0) sent += static_cast<std::size_t>(w);
      // gnuplot stopped reading (it failed): its status tells why.
      if (w < 0 && errno != EINTR && errno != EAGAIN) {
        // The loop goes on without input, to collect the remaining messages.
        close(in[1]);
        input_open = false;
      }
    }
    if (fds[1].revents)
      errors_open = drain(err[0], from_gnuplot.data(), run.messages, kMaxMessages);
    if (fds[0].revents) {
      std::string piece;
      output_open = drain(out[0], from_gnuplot.data(), piece, kBuffer);
      if (format == Format::svg && script.embeds_image()) {
        styled.clear();
        styler.feed(piece, styled);
        // At the end of output no further piece can complete a held tag.
        if (!output_open) styler.finish(styled);
        piece.swap(styled);
      }
      if (!picture.write(piece, run.error)) failed = true;
    }
  }
  if (input_open) close(in[1]);
  close(out[0]);
  close(err[0]);
  // The child is still reaped below, so a failed run leaves no zombie.
  if (failed) kill(pid, SIGTERM);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      run.error = system_failure("waiting for gnuplot");
      return run;
    }
  }
  // Keeps the error already recorded; otherwise the SIGTERM sent above would be reported as the
  // cause.
  if (failed) return run;
  if (WIFSIGNALED(status)) {
    run.error = "gnuplot was killed by signal " + std::to_string(WTERMSIG(status));
    return run;
  }
  if (WEXITSTATUS(status) != 0) {
    run.error = "gnuplot failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
    return run;
  }
  // Exit status 0 is not proof of a picture, so its start is checked too: the eight signature
  // bytes for PNG, an svg tag for SVG. An empty picture fails either test.
  const bool png = format == Format::png;
  if (png ? picture.start().compare(0, 8, "\x89PNG\r\n\x1a\n") != 0
          : picture.start().find("<svg") == std::string::npos) {
    run.error = run.messages.find("unknown or ambiguous terminal") != std::string::npos
                    ? std::string("gnuplot has no ") + (png ? "pngcairo" : "svg") +
                          " terminal: install one that has (Debian package gnuplot-nox)"
                    : std::string("gnuplot wrote no ") + (png ? "PNG" : "SVG") + " picture";
    return run;
  }
  run.ok = true;
  return run;
}

std::string shown_messages(std::string_view messages) {
  std::string out;
  while (!messages.empty()) {
    // Without a final newline find gives npos, and the minimum makes the rest one line; the same
    // bound below stops the removal from passing the end.
    const std::size_t lf = std::min(messages.find('\n'), messages.size());
    const std::string_view line = messages.substr(0, lf);
    // gnuplot points at a place in the script with a line of blanks and ^.
    if (line.find_first_not_of(" \t\r^") != std::string_view::npos) {
      out += "gnuplot: " + escaped(line) + "\n";
    }
    messages.remove_prefix(std::min(lf + 1, messages.size()));
  }
  return out;
}

}  // namespace tabplot
