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
// whole by the replay.
constexpr std::size_t kLargestRecord = std::size_t{64} << 20;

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

void put_string(std::string& json, const std::string& bytes) {
  json += '"';
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      json += ch;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      json += esc;
    }
  }
  json += '"';
}

void put_folder(std::string& json, const FolderSnapshot& s, const std::string& dir) {
  json += '{';
  bool first = true;
  for (const auto& [path, entry] : s.entries) {
    if (!first) json += ',';
    first = false;
    put_string(json, relative_to(path, dir));
    json += ":{\"folder\":";
    json += entry.is_folder ? "true" : "false";
    json += ",\"mode\":" + std::to_string(entry.mode) + ",\"bytes\":";
    put_string(json, entry.bytes);
    json += '}';
  }
  json += '}';
}

// FNV-1a over what went into the run: the same run always gets the same name.
std::uint64_t hash(const std::string& s) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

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

  // What went in, then what came out.
  std::string in = "{\"program\":";
  put_string(in, program.substr(build.size()));
  in += ",\"args\":[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) in += ',';
    put_string(in, relative_to(args[i], dir));
  }
  in += "],\"environment\":{";
  bool first = true;
  for (const auto& [name, value] : environment) {
    if (!first) in += ',';
    first = false;
    put_string(in, name);
    in += ':';
    put_string(in, relative_to(value, dir));
  }
  in += '}';
  if (input.steps) {
    in += ",\"terminal\":[";
    for (std::size_t i = 0; i < input.steps->size(); ++i) {
      const PtyStep& step = (*input.steps)[i];
      in += i ? ",{\"wait\":" : "{\"wait\":";
      put_string(in, relative_to(step.wait_for, dir));
      in += ",\"type\":";
      put_string(in, relative_to(step.type, dir));
      in += '}';
    }
    in += ']';
  } else {
    in += ",\"stdin\":";
    put_string(in, relative_to(input.stdin_bytes ? *input.stdin_bytes : std::string(), dir));
  }
  in += ",\"before\":";
  put_folder(in, before, dir);

  std::string json = in;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  json += ",\"test\":";
  put_string(json, test ? std::string(test->test_suite_name()) + "." + test->name() : "");
  json += ",\"complete\":";
  json += before.complete && after.complete && !result.timed_out ? "true" : "false";
  json += ",\"out\":";
  put_string(json, relative_to(result.out, dir));
  json += ",\"err\":";
  put_string(json, relative_to(result.err, dir));
  json += ",\"status\":" + std::to_string(result.status);
  json += ",\"signal\":" + std::to_string(result.signal);
  json += ",\"after\":";
  put_folder(json, after, dir);
  json += "}\n";

  const std::string folder = RTSUP_TEST_RECORD_DIR;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.json", static_cast<unsigned long long>(hash(in)));
  // Written under a name of its own and renamed, so that a replay never reads
  // half a record.
  const std::string path = folder + "/" + name;
  const std::string partial = path + ".part" + std::to_string(::getpid());
  if (FILE* f = std::fopen(partial.c_str(), "wb")) {
    const bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
    if (std::fclose(f) == 0 && ok)
      std::rename(partial.c_str(), path.c_str());
    else
      std::remove(partial.c_str());
  }
#else
  (void)program, (void)args, (void)input, (void)dir, (void)environment, (void)before, (void)result;
#endif
}

}  // namespace rtsup::test
