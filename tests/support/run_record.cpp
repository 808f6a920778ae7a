#include "run_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace rtsup::test {
namespace {

// A run whose folder holds more than this is not kept: a record is read
// whole by the replay, and its snapshot is held in the test's memory, where
// a test may measure the memory its children start with. The million-row
// grids have tests of their own.
constexpr std::size_t kLargestRecord = std::size_t{4} << 20;

// Reads everything below the folder `at` into `snapshot`, names relative to
// `prefix`. Walks by descriptor, so that paths longer than an absolute path
// may be are read too.
void walk(int at, const std::string& prefix, FolderSnapshot& snapshot, std::size_t& total) {
  DIR* d = ::fdopendir(at);
  if (!d) {
    ::close(at);
    snapshot.complete = false;
    return;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = prefix + name;
    struct stat st;
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      snapshot.complete = false;
      continue;
    }
    FolderEntry entry;
    entry.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      entry.is_folder = true;
      snapshot.entries[path] = entry;
      const int sub = ::openat(::dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) {
        snapshot.complete = false;
        continue;
      }
      walk(sub, path + "/", snapshot, total);
    } else if (S_ISREG(st.st_mode)) {
      total += static_cast<std::size_t>(st.st_size);
      if (total > kLargestRecord) {
        snapshot.complete = false;
        continue;
      }
      const int fd = ::openat(::dirfd(d), name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        snapshot.complete = false;
        continue;
      }
      char buf[65536];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0)
        entry.bytes.append(buf, static_cast<std::size_t>(n));
      if (n < 0) snapshot.complete = false;
      ::close(fd);
      snapshot.entries[path] = std::move(entry);
    } else {
      snapshot.complete = false;
    }
  }
  ::closedir(d);
}

// `s` with every occurrence of `dir` written as "@DIR@".
std::string relative_to(std::string s, const std::string& dir) {
  for (std::size_t at = s.find(dir); at != std::string::npos; at = s.find(dir, at + 5)) {
    s.replace(at, dir.size(), "@DIR@");
  }
  return s;
}

// A record written straight into its file, a byte at a time through stdio:
// no copy of a run's bytes is made. What went into the run is hashed as it
// is written (FNV-1a), so that the same run always gets the same name.
class RecordFile {
 public:
  explicit RecordFile(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
  ~RecordFile() {
    if (f_) std::fclose(f_);
  }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  bool open() const { return f_ != nullptr; }
  void stop_hashing() { hashing_ = false; }
  std::uint64_t hash() const { return hash_; }
  // Closes the file; false when any write failed.
  bool close() {
    const bool ok = f_ && !std::ferror(f_);
    const bool closed = f_ && std::fclose(f_) == 0;
    f_ = nullptr;
    return ok && closed;
  }

  void put(char c) {
    std::fputc(c, f_);
    if (hashing_) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3u;
    }
  }
  void put(const char* text) {
    while (*text) put(*text++);
  }
  void put_number(long n) { put(std::to_string(n).c_str()); }
  // Bytes as a JSON string of code points 0 to 255.
  void put_string(const std::string& bytes) {
    put('"');
    for (const char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        put('\\');
        put(ch);
      } else if (c >= 0x20 && c < 0x7F) {
        put(ch);
      } else {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", c);
        put(esc);
      }
    }
    put('"');
  }
  void put_folder(const FolderSnapshot& s) {
    put('{');
    bool first = true;
    for (const auto& [path, entry] : s.entries) {
      if (!first) put(',');
      first = false;
      put_string(path);
      put(":{\"folder\":");
      put(entry.is_folder ? "true" : "false");
      put(",\"mode\":");
      put_number(entry.mode);
      put(",\"bytes\":");
      put_string(entry.bytes);
      put('}');
    }
    put('}');
  }

 private:
  std::FILE* f_;
  bool hashing_ = true;
  std::uint64_t hash_ = 0xcbf29ce484222325u;
};

}  // namespace

FolderSnapshot snapshot_folder(const std::string& dir) {
  FolderSnapshot s;
  std::size_t total = 0;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    s.complete = false;
    return s;
  }
  walk(fd, "", s, total);
  return s;
}

bool keeps_run_records() {
#ifdef RTSUP_TEST_RECORD_DIR
  return true;
#else
  return false;
#endif
}

void record_run(const std::string& program, const std::vector<std::string>& args,
                const RunInput& input, const std::string& dir,
                const std::map<std::string, std::string>& environment, const FolderSnapshot& before,
                const RunResult& result) {
#if defined(RTSUP_TEST_RECORD_DIR) && defined(RTSUP_TEST_BUILD_DIR)
  const std::string build = RTSUP_TEST_BUILD_DIR;
  if (program.compare(0, build.size(), build) != 0) return;
  const FolderSnapshot after = snapshot_folder(dir);
  // A run whose folder a record cannot hold whole, or that met another run,
  // is of no use to a replay.
  if (input.beside_another || !before.complete || !after.complete || result.timed_out) return;

  const std::string folder = RTSUP_TEST_RECORD_DIR;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Written under a name of its own and renamed once whole, so that a replay
  // never reads half a record.
  const std::string partial = folder + "/partial." + std::to_string(::getpid()) + ".json";
  RecordFile out(partial);
  if (!out.open()) return;

  // What went in, then what came out.
  out.put("{\"program\":");
  out.put_string(program.substr(build.size()));
  out.put(",\"args\":[");
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out.put(',');
    out.put_string(relative_to(args[i], dir));
  }
  out.put("],\"environment\":{");
  bool first = true;
  for (const auto& [name, value] : environment) {
    if (!first) out.put(',');
    first = false;
    out.put_string(name);
    out.put(':');
    out.put_string(relative_to(value, dir));
  }
  out.put('}');
  if (input.steps) {
    out.put(",\"terminal\":[");
    for (std::size_t i = 0; i < input.steps->size(); ++i) {
      const PtyStep& step = (*input.steps)[i];
      out.put(i ? ",{\"wait\":" : "{\"wait\":");
      out.put_string(relative_to(step.wait_for, dir));
      out.put(",\"type\":");
      out.put_string(relative_to(step.type, dir));
      out.put('}');
    }
    out.put(']');
  } else {
    out.put(",\"stdin\":");
    out.put_string(relative_to(input.stdin_bytes ? *input.stdin_bytes : std::string(), dir));
  }
  out.put(",\"before\":");
  out.put_folder(before);

  out.stop_hashing();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  out.put(",\"test\":");
  out.put_string(test ? std::string(test->test_suite_name()) + "." + test->name() : "");
  out.put(",\"out\":");
  out.put_string(relative_to(result.out, dir));
  out.put(",\"err\":");
  out.put_string(relative_to(result.err, dir));
  out.put(",\"status\":");
  out.put_number(result.status);
  out.put(",\"signal\":");
  out.put_number(result.signal);
  out.put(",\"after\":");
  out.put_folder(after);
  out.put("}\n");

  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.json", static_cast<unsigned long long>(out.hash()));
  if (out.close()) {
    std::rename(partial.c_str(), (folder + name).c_str());
  } else {
    std::remove(partial.c_str());
  }
#else
  (void)program, (void)args, (void)input, (void)dir, (void)environment, (void)before, (void)result;
#endif
}

}  // namespace rtsup::test
