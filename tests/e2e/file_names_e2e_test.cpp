// Unit 1's name through tabfun1, from the command line and from the answer to
// the file-name prompt: the whole name up to the system's path limit, never a
// part of it, and an answer ended by a lone CR.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e_texts.h"
#include "process_harness.h"

namespace rtsup::test {
namespace {

const std::string kTabfun1 = TABFUN1;

constexpr std::size_t kLongestName = 4095;  // the path limit of 4096 bytes, its NUL included
const std::string kTooLong = "file name longer than 4095 bytes";
const std::string kOldContents = "old contents\r\n";

// A temporary folder reached through a descriptor: the paths below it may be
// longer than an absolute path may be.
struct Folder {
  TempDir dir;
  int fd;

  Folder() : fd(::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    remove_below(fd);
    ::close(fd);
  }

  // A relative path of exactly `length` bytes: folders of 200-byte names,
  // made here, and a last name of what is left.
  std::string long_path(std::size_t length) const {
    std::string path;
    while (length - path.size() > 255) {
      path += std::string(200, 'd');
      ::mkdirat(fd, path.c_str(), 0700);
      path += '/';
    }
    return path + std::string(length - path.size(), 'f');
  }

  void write(const std::string& path, const std::string& bytes) const {
    const int f = ::openat(fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(f, 0) << path.size();
    ASSERT_EQ(::write(f, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(f);
  }

  std::optional<std::string> read(const std::string& path) const {
    const int f = ::openat(fd, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) return std::nullopt;
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = ::read(f, buf, sizeof buf)) > 0;)
      all.append(buf, static_cast<std::size_t>(n));
    ::close(f);
    return all;
  }

  // Every file and folder below, as relative paths.
  std::set<std::string> listing() const {
    std::set<std::string> all;
    list(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "", all);
    return all;
  }

 private:
  static void list(int at, const std::string& prefix, std::set<std::string>& into) {
    DIR* d = ::fdopendir(at);
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      into.insert(prefix + name);
      if (e->d_type == DT_DIR)
        list(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), prefix + name + "/",
             into);
    }
    ::closedir(d);
  }

  static void remove_below(int at) {
    // A descriptor of its own: a duplicate would share the position in the folder.
    DIR* d = ::fdopendir(::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (e->d_type == DT_DIR) {
        const int sub = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        remove_below(sub);
        ::close(sub);
        ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
      } else {
        ::unlinkat(at, name.c_str(), 0);
      }
    }
    ::closedir(d);
  }
};

// tabfun1 on three rows, unit 1's name given as the argument or typed at the
// prompt.
RunResult run_named(const Folder& dir, const std::string& name, bool typed) {
  if (typed) return run_piped(kTabfun1, {}, kThreeRowsInput + name + "\n", dir.dir.path);
  return run_piped(kTabfun1, {name}, kThreeRowsInput, dir.dir.path);
}

std::string screen(bool typed) {
  return kTabfun1Screen + "\r\n" + (typed ? kPrompt + "\r\n" : "");
}

// Names longer than the 80 characters the original kept. The name cut to 80
// bytes is an existing file, which must stay as it was.
TEST(FileNames, TheWholeNameUpToThePathLimit) {
  struct Case {
    std::size_t length;
    bool typed;  // answered at the prompt, else the command-line argument
  };
  const Case cases[] = {{81, false}, {255, false}, {1000, false}, {kLongestName, false},
                        {80, true},  {81, true},   {255, true},   {kLongestName, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.typed ? " typed" : " argument"));
    Folder dir;
    const std::string name = dir.long_path(c.length);
    const std::string cut = name.substr(0, 80);
    if (cut != name) dir.write(cut, kOldContents);
    const RunResult r = run_named(dir, name, c.typed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, screen(c.typed));
    EXPECT_EQ(dir.read(name), kThreeRows);
    if (cut != name) {
      EXPECT_EQ(dir.read(cut), kOldContents) << "the name cut to 80 bytes was opened";
    }
  }
}

// A name beyond the limit is the open diagnostic, naming the limit, and no
// file is touched: neither the name cut to 80 bytes nor the one cut to the
// limit, though both exist.
TEST(FileNames, ANameBeyondTheLimitTouchesNoFile) {
  struct Case {
    std::size_t length;
    bool typed;
  };
  const Case cases[] = {
      {kLongestName + 1, false}, {20000, false}, {kLongestName + 1, true}, {20000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.typed ? " typed" : " argument"));
    Folder dir;
    const std::string name = dir.long_path(c.length);
    const std::string at_limit = name.substr(0, kLongestName);
    dir.write(name.substr(0, 80), kOldContents);
    if (at_limit.back() != '/') dir.write(at_limit, kOldContents);
    const std::set<std::string> before = dir.listing();
    const RunResult r = run_named(dir, name, c.typed);
    EXPECT_EQ(r.status, 1);
    // The diagnostic shows the name as far as the limit.
    EXPECT_EQ(r.err, diagnostic(6424, "OPEN", at_limit, kTooLong));
    EXPECT_EQ(r.out, screen(c.typed));
    EXPECT_TRUE(dir.listing() == before) << "a file was made";
    EXPECT_EQ(dir.read(name.substr(0, 80)), kOldContents);
    if (at_limit.back() != '/') {
      EXPECT_EQ(dir.read(at_limit), kOldContents);
    }
  }
}

// Blanks around the name are no part of it, however long it is.
TEST(FileNames, BlanksAroundALongName) {
  Folder dir;
  const std::string name = dir.long_path(kLongestName);
  const RunResult r = run_piped(kTabfun1, {"   " + name + "   "}, kThreeRowsInput, dir.dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read(name), kThreeRows);
}

// A name between two slashes longer than the system takes (255 bytes) is
// refused, whole or in a folder's name: no file is made, not even under the
// name cut to that length.
TEST(FileNames, ANameLongerThanTheSystemTakesMakesNoFile) {
  const std::string over(256, 'n');
  for (const std::string& name : {over, over + "/f", "d/" + over}) {
    SCOPED_TRACE(name.size());
    Folder dir;
    ::mkdirat(dir.fd, "d", 0700);
    const RunResult r = run_named(dir, name, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, diagnostic(6412, "OPEN", name, "invalid file name"));
    EXPECT_TRUE(dir.listing() == std::set<std::string>{"d"}) << "a file was made";
  }
}

// The answer is a console record: a lone CR ends it, and the rest of its
// line up to the LF is discarded, as free-form input discards it.
TEST(FileNames, ALoneCrEndsTheAnswer) {
  const char* const answers[] = {"w.txt\rrest\n", "w.txt\r\r\n", "w.txt\r\n"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    Folder dir;
    const RunResult r = run_piped(kTabfun1, {}, kThreeRowsInput + answer, dir.dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kTabfun1Screen + "\r\n" + kPrompt + "\r\n");
    EXPECT_EQ(dir.read("w.txt"), kThreeRows);
    EXPECT_TRUE(dir.listing() == std::set<std::string>{"w.txt"});
  }
}

// A symbolic link whose target is missing is never created through: that is
// how files are planted in a shared folder. The diagnostic says the file is
// not there; the target is not made. A link to a file that is there is that
// file.
TEST(FileNames, ALinkToNothingIsAFileNotFound) {
  struct Case {
    const char* target;
    bool target_exists;
    const char* why;
  };
  const Case cases[] = {
      {"newtarget.txt", false, "a target in the same folder"},
      {"missing/x.txt", false, "a target in a folder that is not there"},
      {"/nonexistent/x", false, "an absolute target"},
      {"there.txt", true, "a target that is there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Folder dir;
    if (c.target_exists) dir.write(c.target, kOldContents);
    ASSERT_EQ(::symlinkat(c.target, dir.fd, "lnk"), 0);
    const RunResult r = run_named(dir, "lnk", false);
    if (c.target_exists) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(dir.read(c.target), kThreeRows);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, diagnostic(6416, "OPEN", "lnk", "file not found"));
    EXPECT_EQ(r.out, screen(false));
    EXPECT_TRUE(dir.listing() == std::set<std::string>{"lnk"}) << "a file was made";
  }
}

}  // namespace
}  // namespace rtsup::test
