// tabplot as a real process: tables from files, pipes and tabfun1's own
// stream, tables that are no tables or too big, hostile titles and names,
// long output names, signals and full disks, and every failure's message.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "picture_support.h"
#include "process_harness.h"

// The parallel runs of the fuzz test hand this to posix_spawn, so those children get the test's
// own environment, and with it the PATH on which gnuplot is looked for.
extern char** environ;

namespace rtsup::test {
namespace {

// Before a direct start these go through program_command, which may turn one program into several
// words; a plain exec of the string would miss the words in front.
const std::string kTabfun1 = TABFUN1;
const std::string kTabplot = TABPLOT;
constexpr std::uint32_t kWidth = 800;  // tabplot's picture size
constexpr std::uint32_t kHeight = 600;

#define SKIP_WITHOUT_GNUPLOT() SKIP_WITHOUT("gnuplot", "gnuplot-nox")

bool write_file(const std::string& path, const std::string& bytes) {
  // Opening truncates, so a second write to the same name replaces what was there; the torn-row
  // test relies on it when it writes torn.txt anew in each round.
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return bool(f);
}

// A set makes the comparison independent of the order in which readdir delivers names, so a test
// can state a folder's whole content with one ==. A folder that cannot be opened gives the empty
// set, just as an empty one does.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

// `text` as one word of the shell.
std::string quoted(const std::string& text) {
  // Inside single quotes the shell takes every byte literally except the quote itself. That one is
  // written by closing the word, adding an escaped quote and opening it again: it's becomes
  // 'it'\''s'.
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// The words that start a program of this build, for a shell command line.
std::string shell_words(const std::string& program) {
  // Each word is quoted by itself and the blanks between them stay bare, so the shell splits the
  // result back into exactly the words of program_command. The result can follow a pipe sign or
  // exec, and arguments may be appended after a blank.
  std::string s;
  for (const std::string& w : program_command(program)) {
    if (!s.empty()) s += ' ';
    s += quoted(w);
  }
  return s;
}

// The status is the shell's own, which for a pipeline is that of the last command; the pipelines
// here therefore end in tabplot. Standard input is empty unless the command redirects it.
RunResult run_shell(const std::string& command, const std::string& dir,
                    const EnvOverrides& env = {}) {
  return run_piped("/bin/sh", {"-c", command}, "", dir, env);
}

// A tabfun1 table over all three branches of u: x and y from 0 to 6 in 0.25.
std::string make_table(const TempDir& dir, const std::string& grid = "0 6 0.25\n0 6 0.25\n",
                       const std::string& name = "rows.txt") {
  // The grid goes to tabfun1's standard input, one line for x and one for y, each as start, end
  // and step with both ends included: 0 1 0.5 gives 3 values, so two such lines make 9 rows. The
  // name is relative to the folder, while the returned path is complete. A failure is recorded
  // with EXPECT because ASSERT cannot be used in a function that returns a value.
  const RunResult r = run_piped(kTabfun1, {name}, grid, dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.file(name);
}

// A folder of stand-ins first on PATH: `gnuplot` runs `script`.
std::string stand_in_gnuplot(const TempDir& dir, const std::string& script) {
  const std::string bin = dir.file("bin");
  // The folder must exist before the script is written into it, and the script needs its execute
  // bits, or the search along PATH would pass over it and could reach a real gnuplot in /usr/bin.
  mkdir(bin.c_str(), 0755);
  EXPECT_TRUE(write_file(bin + "/gnuplot", "#!/bin/sh\n" + script));
  EXPECT_EQ(chmod((bin + "/gnuplot").c_str(), 0755), 0);
  return bin + ":/usr/bin:/bin";
}

TEST(Tabplot, PngAndSvgOfATabfun1Table) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  const std::string rows = make_table(dir);
  const RunResult png = run_piped(kTabplot, {rows, "u.png"}, "", dir.path);
  ASSERT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(png.err, "");
  const auto file = read_file(dir.file("u.png"));
  ASSERT_TRUE(file);
  std::uint32_t width = 0, height = 0;
  // The check gives an empty string for a well-formed picture and fills in the two sizes, which
  // start at 0 so that a file it gives up on cannot pass the size checks below.
  EXPECT_EQ(png_frame_error(*file, width, height), "");
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  // No temporary file is left beside the picture.
  EXPECT_EQ(entries(dir.path), (std::set<std::string>{"rows.txt", "u.png"}));

  // A title that would break a careless script or picture: quotes, a line
  // end, markup, bytes that are not UTF-8.
  const RunResult svg = run_piped(
      kTabplot, {"--title", "a'b\"\nset output '/tmp/x' <&> \x82\xa2 \xd0\xb2", rows, "u.svg"}, "",
      dir.path);
  ASSERT_EQ(svg.status, 0) << svg.err;
  const auto doc = read_file(dir.file("u.svg"));
  ASSERT_TRUE(doc);
  std::string root;
  EXPECT_EQ(xml_error(*doc, root), "");
  EXPECT_EQ(root, "svg");
  EXPECT_NE(doc->find("width=\"800\" height=\"600\""), std::string::npos);
  const std::vector<std::string> texts = svg_texts(*doc);
  // Traced through the title above: the line end becomes one ?, the stray bytes 82 and a2 become
  // one ? each, and the valid two-byte letter d0 b2 stays. The quotes and <&> come back as given
  // because the texts are compared after the XML escapes are undone.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "a'b\"?set output '/tmp/x' <&> ?? \xd0\xb2"),
            texts.end())
      << "the title as given, with ? for what is no text";
}

TEST(Tabplot, RowsFromStandardInputAndTabfun1sOwnStream) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  const std::string grid = "0 3 0.25\n0 2 0.25\n";
  make_table(dir, grid);
  // This picture is the reference for the cases below. The title is fixed because the default one
  // contains the input's name, which would differ between rows.txt and standard input and spoil
  // the comparison byte by byte.
  ASSERT_EQ(run_piped(kTabplot, {"--title", "t", "rows.txt", "file.png"}, "", dir.path).status, 0);
  const auto drawn = read_file(dir.file("file.png"));
  ASSERT_TRUE(drawn);
  // The lone dash makes tabplot read standard input. The string ends in a blank so that each case
  // can append its own output name, which keeps a picture of an earlier case from being taken for
  // a later one's.
  const std::string tabplot = shell_words(kTabplot) + " --title t - ";
  struct Case {
    std::string command, out;
    const char* why;
  };
  const Case kCases[] = {
      {"cat rows.txt | " + tabplot + "piped.png", "piped.png", "a pipe"},
      {tabplot + "redirected.png < rows.txt", "redirected.png", "a file as standard input"},
      // The console's prompts and header share the stream with the rows.
      {"printf '0 3 0.25\\n0 2 0.25\\n' | " + shell_words(kTabfun1) + " /dev/stdout | " + tabplot +
           "stream.png",
       "stream.png", "tabfun1 /dev/stdout"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const RunResult r = run_shell(c.command, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto picture = read_file(dir.file(c.out));
    ASSERT_TRUE(picture);
    // The comparison is wrapped in EXPECT_TRUE so that a mismatch prints the message and not two
    // binary pictures.
    EXPECT_TRUE(*picture == *drawn) << "the same picture as of the file itself";
  }
}

// The largest resident size of `words` run with standard input from `input`,
// its children included; -1 when it cannot be measured.
long max_resident_kb(const std::vector<std::string>& words, const std::string& input,
                     const std::string& dir, const std::string& path) {
  // The test forks by itself because wait4 reports the resource use of this one child together
  // with the descendants it has waited for; getrusage for all children would mix in the earlier
  // tabfun1 run.
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    // The input is opened before chdir, so a relative input name refers to the test's folder and
    // not to dir. Failures leave through _exit, which skips the exit handlers and the stream
    // buffers copied from the parent; otherwise the test's output could appear twice.
    if (in < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Set after the fork, so the test's own PATH stays as it is. It serves tabplot's search for
    // gnuplot; execv below does not search PATH, hence words[0] must already be a usable path.
    setenv("PATH", path.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  // Linux counts this field in kilobytes, the unit the caller's limit is written in. It is a peak
  // over the whole run, so memory freed before the end still counts.
  return usage.ru_maxrss;
}

TEST(Tabplot, MemoryFollowsTheGridNotTheText) {
#ifdef TABPLOT_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory hides what tabplot itself takes";
#endif
  if (runs_emulated() && !runs_on_loader()) {
    GTEST_SKIP() << "under an emulator the emulator's memory is measured";
  }
  TempDir dir;
  // The README's big grid: a million rows, 58 MB of text, 8 MB of cells.
  make_table(dir, "0 80 0.08\n0 10 0.01\n");
  const std::string path = stand_in_gnuplot(dir, "exec cat > /dev/null\n");
  std::vector<std::string> words = program_command(kTabplot);
  words.insert(words.end(), {"-", "out.png"});
  const long kb = max_resident_kb(words, dir.file("rows.txt"), dir.path, path);
  ASSERT_GT(kb, 0);
  // The cells and what any small program takes; the text would be 58 MB more.
  constexpr long kCellsKb = 1000 * 1000 * 8 / 1024;
  // In numbers: 1000 * 1000 * 8 / 1024 is 7812 KB of cells, plus 12288 KB of allowance, so the
  // peak must stay below 20100 KB. Holding the 58 MB of text, even for a moment, would go far
  // beyond that.
  EXPECT_LT(kb, kCellsKb + 12 * 1024)
      << "tabplot took " << kb << " KB for " << kCellsKb << " KB of cells";
}

TEST(Tabplot, InputThatIsNoTableEndsAtItsFirstLine) {
  TempDir dir;
  // No gnuplot is needed: the reading fails first.
  const RunResult zero = run_piped(kTabplot, {"/dev/zero", "z.png"}, "", dir.path);
  // /dev/zero has neither a line end nor an end of file. The run can finish because the reader
  // gives up once a line passes 4096 bytes; without that bound it would read on and this call
  // would not return. The message quotes the start of the line with its zero bytes written out as
  // \x00.
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.err.rfind("tabplot: /dev/zero:1: not a row: a line longer than 4096 bytes: "
                           "\\x00\\x00",
                           0),
            0u)
      << zero.err;
  EXPECT_EQ(entries(dir.path), std::set<std::string>{});
}

TEST(Tabplot, ATableTooBigForTheMemoryEndsWithAMessage) {
#ifdef TABPLOT_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  if (runs_emulated() && !runs_on_loader()) GTEST_SKIP() << "the limit would bind the emulator";
  // The ulimit stands inside the parentheses, so it binds tabplot alone and tabfun1 keeps its full
  // address space. The grid has 2001 by 2001 values, 4004001 cells of 8 bytes, about 32 MB against
  // a limit of 25000 KB. tabfun1's own messages are dropped, which leaves tabplot's words in
  // standard error.
  TempDir dir;
  // Four million cells (32 MB) under an address space of 25 MB: out of
  // memory while reading, a message, never an abort.
  const RunResult limited =
      run_shell("printf '0 20 0.01\\n0 20 0.01\\n' | " + shell_words(kTabfun1) +
                    " /dev/stdout 2>/dev/null | (ulimit -v 25000 && exec " + shell_words(kTabplot) +
                    " - big.png)",
                dir.path);
  EXPECT_EQ(limited.status, 1) << limited.err;
  EXPECT_NE(limited.err.find("out of memory for a grid of "), std::string::npos) << limited.err;
  EXPECT_EQ(entries(dir.path), std::set<std::string>{});
}

// What tabplot makes of a title: text as it is, '?' for each byte that is
// a control or not UTF-8.
std::string drawn_title(const std::string& title) {
  std::string out;
  for (std::size_t i = 0; i < title.size();) {
    const auto c = static_cast<unsigned char>(title[i]);
    // The lead byte gives the length of the sequence: C2 to DF two bytes, E0 to EF three, F0 and
    // up four. Everything else counts as one byte, including 80 to C1, which cannot begin a
    // character; the next line then refuses those because they are neither ASCII nor longer than
    // one.
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 ? 4 : 1;
    bool ok = c >= 0x20 && c != 0x7F && (c < 0x80 || n > 1) && i + n <= title.size();
    // Each following byte must have the form 10xxxxxx. The length check above comes first, so a
    // sequence cut off by the end of the title is refused before any byte past the end is looked
    // at.
    for (std::size_t k = 1; ok && k < n; ++k) ok = (title[i + k] & 0xC0) == 0x80;
    // C2 80 to C2 9F are well-formed UTF-8 but encode the control characters U+0080 to U+009F,
    // which a terminal may act on, so they are refused as well.
    if (ok && n == 2 && c == 0xC2 && static_cast<unsigned char>(title[i + 1]) < 0xA0) ok = false;
    // After a refusal the scan moves on by one byte, not by the whole sequence. The piece c2 9b
    // thus gives two question marks: c2 is refused as the start of a control, then 9b as a byte
    // that begins nothing. The escape sequence 1b [31m gives ?[31m.
    if (!ok) n = 1;
    out += ok ? title.substr(i, n) : "?";
    i += n;
  }
  return out;
}

TEST(Tabplot, FuzzedTitlesAreDrawnAsGivenAndRunNothing) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("rows.txt"), " 0 0 1\n 0 1 2\n 1 0 3\n 1 1 4\n"));
  // Pieces that act in gnuplot's script, the shell, XML or a terminal, and
  // commands that would leave a file behind if they ran.
  const std::vector<std::string> pieces = {"'",
                                           "\"",
                                           "`",
                                           "\\",
                                           "@",
                                           "$",
                                           "#",
                                           ";",
                                           "\n",
                                           "\r",
                                           "\t",
                                           "{",
                                           "}",
                                           "^",
                                           "_",
                                           "&",
                                           "<",
                                           ">",
                                           "%s",
                                           "%n",
                                           "\xd0\xb2",
                                           "\xe2\x82\xac",
                                           "\x82",
                                           "\xc2\x9b",
                                           "\x1b[31m",
                                           "\x7f",
                                           "a",
                                           "x y",
                                           "1e+07",
                                           "0",
                                           " ",
                                           "''",
                                           "\\\\",
                                           "\\042",
                                           "`touch MARK1`",
                                           "system(\"touch MARK2\")",
                                           "'; system('touch MARK3'); '",
                                           "\"; system(\"touch MARK4\"); \"",
                                           "\nset output 'MARK5'\n",
                                           "\n!touch MARK6\n",
                                           "@MARK",
                                           "$(touch MARK7)",
                                           "\\`touch MARK8\\`",
                                           "\\\n!touch MARK9"};
  // The fixed seed gives the same titles on every run with the same standard library, so a failing
  // title number can be looked up again. Changing the list of pieces or the order of the draws
  // changes the titles that follow.
  std::mt19937 random(20251225);
  std::vector<std::string> titles;
  for (int i = 0; i < 300; ++i) {
    std::string t;
    // A title is one to ten pieces, repeats allowed, joined with nothing in between. New
    // combinations arise at the seams, such as a backslash in front of a backquoted command.
    for (int k = std::uniform_int_distribution<int>(1, 10)(random); k > 0; --k)
      t += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    titles.push_back(t);
  }
  // Several at a time: each is a whole run of gnuplot.
  constexpr std::size_t kAtOnce = 6;
  // The -1 marks a run that has not been reaped; it is no possible exit status, so it cannot pass
  // for a success in the checks after the loop.
  std::vector<int> status(titles.size(), -1);
  std::vector<std::pair<pid_t, std::size_t>> running;
  // Blocks until some child of the test ends, then files its result under the title it belongs to,
  // since runs may finish in another order than they started. A death by signal is stored as 128
  // plus the signal number, as a shell does, so SIGSEGV shows as 139.
  auto reap_one = [&] {
    int ws = 0;
    const pid_t pid = wait(&ws);
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (it->first != pid) continue;
      status[it->second] = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
      running.erase(it);
      break;
    }
  };
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (running.size() == kAtOnce) reap_one();
    std::vector<std::string> words = program_command(kTabplot);
    // The title travels as one argument with no shell in between, so whatever happens to it
    // happens in tabplot or gnuplot. Each run has its own output name, as several share the folder
    // at the same time.
    words.insert(words.end(), {"--title", titles[i], "rows.txt", std::to_string(i) + ".svg"});
    std::vector<char*> argv;
    // These pointers lead into the strings of words, so words must be complete before the loop and
    // must not change until posix_spawn has returned.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they were added. With the change of folder in
    // place, rows.txt and the output name resolve in the temporary folder, and a marker file made
    // by a title with a relative name would land there too.
    posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
    // Standard error goes to a file per run: with several runs at once, messages on a shared
    // stream could not be told apart, and unread pipes could fill up and stall a child.
    posix_spawn_file_actions_addopen(&actions, 2,
                                     (dir.path + "/" + std::to_string(i) + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    running.emplace_back(pid, i);
  }
  while (!running.empty()) reap_one();

  int failed = 0;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "title " << i << ": " << titles[i]);
    const auto err = read_file(dir.file(std::to_string(i) + ".err"));
    EXPECT_EQ(status[i], 0) << (err ? *err : "");
    const auto svg = read_file(dir.file(std::to_string(i) + ".svg"));
    // A run without a picture is counted and skipped here, because the title check below needs the
    // SVG; the other titles are still examined.
    if (status[i] != 0 || !svg) {
      ++failed;
      continue;
    }
    const std::vector<std::string> texts = svg_texts(*svg);
    EXPECT_NE(std::find(texts.begin(), texts.end(), drawn_title(titles[i])), texts.end());
  }
  EXPECT_EQ(failed, 0);
  // The injected commands touch files whose names contain MARK. The runs' folder is searched
  // first, then the test's own working folder, where a command started without the change of
  // folder would have left its file.
  for (const std::string& name : entries(dir.path))
    EXPECT_EQ(name.find("MARK"), std::string::npos) << name;
  for (const std::string& name : entries("."))
    EXPECT_EQ(name.find("MARK"), std::string::npos) << name;
}

TEST(Tabplot, QuotesAndLongNames) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  // A file name with quotes is the default title's end.
  make_table(dir, "0 1 0.5\n0 1 0.5\n", "it''s \"q\".txt");
  const RunResult r = run_piped(kTabplot, {"it''s \"q\".txt", "q.svg"}, "", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto svg = read_file(dir.file("q.svg"));
  ASSERT_TRUE(svg);
  const std::vector<std::string> texts = svg_texts(*svg);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "u(x, y) of it''s \"q\".txt"), texts.end());

  // Output names up to the longest a folder takes: the temporary name is
  // short, whatever the output's.
  for (std::size_t length = 249; length <= 255; ++length) {
    SCOPED_TRACE(length);
    // The four bytes of .png are part of the length: for 255 the name is 251 times p and the
    // suffix. Linux file systems commonly stop at 255 bytes, so a temporary name made by appending
    // seven bytes to the output's would be too long from 249 on.
    const std::string name = std::string(length - 4, 'p') + ".png";
    const RunResult long_name = run_piped(kTabplot, {"it''s \"q\".txt", name}, "", dir.path);
    EXPECT_EQ(long_name.status, 0) << long_name.err;
    EXPECT_TRUE(entries(dir.path).count(name));
    // Removed in every round, so that the folder's content after the loop shows any temporary file
    // a round might have left.
    unlink(dir.file(name).c_str());
  }
  EXPECT_EQ(entries(dir.path), (std::set<std::string>{"it''s \"q\".txt", "q.svg"}));
}

TEST(Tabplot, APictureToADeviceOrAPipeIsWrittenAsItComes) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  make_table(dir, "0 1 0.5\n0 1 0.5\n");
  // Renamed over, /dev/stdout would be replaced by a file (as root).
  const RunResult r =
      run_piped(kTabplot, {"--format", "png", "rows.txt", "/dev/stdout"}, "", dir.path);
  // The picture arrives in r.out, through the pipe the harness put on standard output. The format
  // has to be named with --format, since /dev/stdout has no .png or .svg at its end to tell it
  // from.
  ASSERT_EQ(r.status, 0) << r.err;
  std::uint32_t width = 0, height = 0;
  EXPECT_EQ(png_frame_error(r.out, width, height), "");
  EXPECT_EQ(width, kWidth);
  struct stat st {};
  // lstat looks at the link itself. On Linux /dev/stdout is a symbolic link, and stat would follow
  // it and so not notice that the link had been replaced.
  ASSERT_EQ(lstat("/dev/stdout", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(entries(dir.path), std::set<std::string>{"rows.txt"});
  const RunResult folder = run_piped(kTabplot, {"--format", "png", "rows.txt", "."}, "", dir.path);
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "tabplot: .: Is a directory\n");
}

TEST(Tabplot, ATornLastRowIsDrawnWithAWarning) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  const std::string rows = make_table(dir, "0 1 0.5\n0 1 0.5\n");
  const auto whole = read_file(rows);
  // Three x values by three y values make 9 rows of 58 bytes each, line end included. The offsets
  // below are built on this, so a change in tabfun1's row layout stops the test here and not with
  // a puzzling message later.
  ASSERT_TRUE(whole && whole->size() == 9 * 58u);
  // Cut inside the last row's x, inside its u, and in its trailing blanks.
  for (std::size_t keep : {8u * 58 + 3, 8u * 58 + 50, 8u * 58 + 55}) {
    SCOPED_TRACE(keep);
    ASSERT_TRUE(write_file(dir.file("torn.txt"), whole->substr(0, keep)));
    const RunResult r = run_piped(kTabplot, {"torn.txt", "torn.png"}, "", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // In a 58-byte row the last digit of u is byte 53, followed by three blanks and the line end.
    // Cut after 3 or 50 bytes, the row has no trustworthy u and is dropped with a warning; cut
    // after 55, u is complete and followed by blanks, so the row counts and nothing is said.
    EXPECT_EQ(r.err,
              keep < 8 * 58 + 53
                  ? "tabplot: torn.txt:9: the last row is cut short (no line end): left out\n"
                  : "");
    EXPECT_TRUE(read_file(dir.file("torn.png")));
  }
}

TEST(Tabplot, ASignalLeavesNoTemporaryFileAndTheOldPicture) {
  TempDir dir;
  make_table(dir, "0 1 0.5\n0 1 0.5\n");
  ASSERT_TRUE(write_file(dir.file("out.png"), "the old picture"));
  // gnuplot takes the script, says it has started, and takes its time.
  const std::string path = stand_in_gnuplot(
      dir, "cat > /dev/null\necho $$ > started.tmp && mv started.tmp started\nexec sleep 20\n");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    ChildSetup setup;
    setup.env["PATH"] = path;
    Child child(kTabplot, {"rows.txt", "out.png"}, dir.path, setup);
    std::optional<std::string> started;
    for (int i = 0; i < 2000 && !(started = read_file(dir.file("started"))); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(started) << "the stand-in never started";
    std::set<std::string> during = entries(dir.path);
    EXPECT_EQ(during.size(), 5u) << "rows, old picture, bin, started and the temporary file";
    child.send_signal(sig);
    const RunResult r = child.finish();
    // tabplot must end by the signal itself, not by an ordinary exit after cleaning up, so that a
    // calling shell can see it was interrupted.
    EXPECT_EQ(r.signal, sig);
    kill(std::atoi(started->c_str()), SIGKILL);
    unlink(dir.file("started").c_str());
    EXPECT_EQ(entries(dir.path), (std::set<std::string>{"rows.txt", "out.png", "bin"}));
    EXPECT_EQ(read_file(dir.file("out.png")), "the old picture");
  }
}

TEST(Tabplot, APictureThatCannotBeWrittenLeavesTheOldOne) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  make_table(dir);
  ASSERT_TRUE(write_file(dir.file("out.png"), "the old picture"));
  // A file-size limit of a few blocks: the picture cannot grow.
  const RunResult r =
      run_shell("ulimit -f 4 && exec " + shell_words(kTabplot) + " rows.txt out.png", dir.path);
  // Going past a file-size limit raises SIGXFSZ, whose default action kills the process, so an
  // ordinary status of 1 shows that the failure was turned into a message. The limit is inherited
  // by gnuplot as well. Because of exec, the status is tabplot's and not a shell's.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tabplot: out.png: File too large\n");
  EXPECT_EQ(entries(dir.path), (std::set<std::string>{"rows.txt", "out.png"}));
  EXPECT_EQ(read_file(dir.file("out.png")), "the old picture");
}

// One command line that must fail, run in a fresh folder. The cases below fill the fields by
// position, so a new field has to go at the end or be added to each of them.
struct Failure {
  std::vector<std::string> args;
  std::string rows;     // the file rows.txt holds
  std::string path;     // PATH for the run; empty: the test's own
  std::string gnuplot;  // a stand-in gnuplot script put first on PATH; empty: none
  // 2 for a command line that is wrong in itself, 1 for a run that fails on its input, on gnuplot
  // or on the output.
  int status;
  std::string message;  // a part of standard error
  const char* why;
};

TEST(Tabplot, FailuresSayWhatIsWrongAndWriteNothing) {
  const std::string row = "        1.000000          1.000000           1.000000   \r\n";
  const std::string rows = row + "        2.000000          1.000000           3.000000   \r\n";
  const Failure kCases[] = {
      {{"rows.txt", "out.png"},
       row,
       "/nonexistent",
       "",
       1,
       "Debian package gnuplot-nox",
       "no gnuplot: the package to install is named"},
      {{"rows.txt", "out.png"},
       row,
       "",
       "cat >/dev/null; echo broken >&2; exit 3\n",
       1,
       "gnuplot: broken\ntabplot: gnuplot failed (status 3)",
       "gnuplot fails: its words, then ours"},
      {{"rows.txt", "out.png"},
       row,
       "",
       "exit 4\n",
       1,
       "gnuplot failed (status 4)",
       "gnuplot reads nothing: the broken pipe is its failure, not ours"},
      {{"rows.txt", "out.png"},
       row,
       "",
       "cat >/dev/null; echo text\n",
       1,
       "gnuplot wrote no PNG picture",
       "gnuplot writes something else"},
      {{"rows.txt", "out.svg"},
       row,
       "",
       "cat >/dev/null; echo 'set terminal svg' >&2; echo ' unknown or ambiguous terminal type' "
       ">&2\n",
       1,
       "gnuplot has no svg terminal",
       "gnuplot without the terminal"},
      {{"rows.txt", "out.gif"}, row, "", "", 2, "name it .png or .svg", "unknown format"},
      {{"rows.txt"}, row, "", "", 2, "usage: tabplot", "one operand"},
      {{"--size", "rows.txt", "out.png"},
       row,
       "",
       "",
       2,
       "unknown option --size",
       "unknown option"},
      {{"--scale", "cubic", "rows.txt", "out.png"},
       row,
       "",
       "",
       2,
       "--scale takes linear, log or symlog, not cubic",
       "unknown scale"},
      {{"--range", "5:1", "rows.txt", "out.png"},
       row,
       "",
       "",
       2,
       "--range: LO must be below HI",
       "an empty range"},
      {{"--range", "a:\x1b", "rows.txt", "out.png"},
       row,
       "",
       "",
       2,
       "--range takes LO:HI, two numbers (either may be left out), not a:\\x1b",
       "not numbers"},
      {{"--title"}, row, "", "", 2, "--title needs a value", "an option without its value"},
      {{"missing.txt", "out.png"}, row, "", "", 1, "missing.txt: No such file", "no such file"},
      {{".", "out.png"}, row, "", "", 1, ".: Is a directory", "a folder"},
      {{"rows.txt", "out.png"},
       row + " 1 2\r\n",
       "",
       "",
       1,
       "rows.txt:2: not a row of three fields x, y and u:  1 2",
       "a bad record"},
      {{"rows.txt", "out.png"},
       row + " 1 \x1b]0;pwned\x07 3\r\n",
       "",
       "",
       1,
       "rows.txt:2: field 2 is not a real value: \\x1b]0;pwned\\x07",
       "a bad field is shown with its control bytes escaped"},
      {{"rows.txt", "out.png"}, "", "", "", 1, "rows.txt: no rows to draw", "an empty file"},
      {{"rows.txt", "out.png"},
       "  1.0  1.0  ***\r\n  2.0 1.0 1#NAN\r\n",
       "",
       "",
       1,
       "rows.txt: no u is a number",
       "only cells without a number"},
      {{"rows.txt", "out.png"},
       " 0 0 1\n 1e-320 0 2\n",
       "",
       "",
       1,
       "rows.txt: the x values lie too close together to draw (2 values from 0 to 9.999889e-321)",
       "x values 1e-320 apart"},
      {{"rows.txt", "out.png"},
       " 0 -1e308 1\n 0 1e308 2\n",
       "",
       "",
       1,
       "rows.txt: the y values span more than numbers reach (from -1e+308 to 1e+308)",
       "y values at both ends of the doubles"},
      {{"--scale", "log", "rows.txt", "out.png"},
       " 0 0 -1\n 0 1 -2\n",
       "",
       "",
       1,
       "rows.txt: a log scale needs values of u above 0; the largest is -1",
       "log of no value above 0"},
      {{"rows.txt", "out.png"},
       " 0 0 1\n 1 1 1\n 2 2 1\n 3 3 1\n 4 4 1\n 5 5 1\n 6 6 1\n 7 7 1\n"
       " 8 8 1\n 9 9 1\n 10 10 1\n 11 11 1\n 12 12 1\n 13 13 1\n",
       "",
       "",
       1,
       "rows.txt:13: the rows do not lie on a grid of x and y values",
       "scattered points"},
  };
  for (const Failure& c : kCases) {
    SCOPED_TRACE(c.why);
    // Under an emulator a spawn whose exec fails looks like a child that
    // exited with 127 (see runs_emulated): the missing program is not named.
    if (runs_emulated() && !c.path.empty()) continue;
    if (!c.gnuplot.empty() && !on_path("sh")) continue;
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("rows.txt"), c.rows));
    EnvOverrides env;
    if (!c.path.empty()) env["PATH"] = c.path;
    if (!c.gnuplot.empty()) env["PATH"] = stand_in_gnuplot(dir, c.gnuplot);
    const RunResult r = run_piped(kTabplot, c.args, "", dir.path, env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "no control byte reaches the terminal";
    std::set<std::string> left = entries(dir.path);
    left.erase("bin");
    EXPECT_EQ(left, std::set<std::string>{"rows.txt"}) << "nothing written";
  }
}

TEST(Tabplot, HelpAndVersion) {
  TempDir dir;
  const RunResult help = run_piped(kTabplot, {"--help"}, "", dir.path);
  EXPECT_EQ(help.status, 0);
  // Asked for, the usage text goes to standard output with status 0; in the failure cases above
  // the same words go to standard error with status 2.
  EXPECT_EQ(help.out.rfind("usage: tabplot", 0), 0u);
  const RunResult version = run_piped(kTabplot, {"--version"}, "", dir.path);
  EXPECT_EQ(version.status, 0);
  // Compared in full, so a new version number has to be changed here as well.
  EXPECT_EQ(version.out, "tabplot (numcon) 1.0.0\n");
}

}  // namespace
}  // namespace rtsup::test
