// Every EXAMPLES block of the programs' manual pages, run as a user would
// type it: each "$ " line is a command for the shell on a UTF-8 terminal, in
// one fresh folder per page, with the programs of this build first on the
// PATH; the lines after it are what the terminal must show, the bold parts
// being what the user types. An empty line of output is written in a page as
// a no-break space, which man does not squeeze away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_harness.h"

namespace rtsup::test {
namespace {

const std::string kPageDir = MAN_PAGE_DIR;

// One line of a transcript: what the terminal shows before the typed part,
// and the typed part (bold in the page).
struct Line {
  std::string shown;
  std::string typed;
};

struct Command {
  std::string text;
  std::vector<Line> lines;
};

std::string utf8(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The text of a roff line in an example: the escapes the pages use there.
// Anything else is a failure, so that a page stays checkable.
bool unescape(const std::string& roff, Line& line, std::string& why) {
  const struct {
    const char* name;
    const char* text;
  } kNamed[] = {
      {"aq", "'"}, {"ha", "^"}, {"mu", "\xc3\x97"}, {"lq", "\xe2\x80\x9c"}, {"rq", "\xe2\x80\x9d"}};
  bool bold = false;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    std::string piece;
    if (roff[i] != '\\') {
      piece = roff[i];
    } else if (i + 1 < roff.size()) {
      const char e = roff[++i];
      if (e == '-' || e == ' ') {
        piece = e;
      } else if (e == 'e') {
        piece = "\\";
      } else if (e == '&') {
        continue;
      } else if (e == 'f' && i + 1 < roff.size()) {
        const char font = roff[++i];
        bold = font == 'B';
        if (!bold && !line.typed.empty() && i + 1 < roff.size()) {
          why = "typed text must end its line: " + roff;
          return false;
        }
        continue;
      } else if (e == '(' && i + 2 < roff.size()) {
        const std::string name = roff.substr(i + 1, 2);
        i += 2;
        for (const auto& n : kNamed)
          if (name == n.name) piece = n.text;
        if (piece.empty()) {
          why = "unknown escape \\(" + name + " in: " + roff;
          return false;
        }
      } else if (e == '[' && roff.compare(i + 1, 1, "u") == 0) {
        const std::size_t end = roff.find(']', i);
        piece = utf8(static_cast<std::uint32_t>(
            std::strtoul(roff.substr(i + 2, end - i - 2).c_str(), nullptr, 16)));
        i = end;
      } else {
        why = std::string("unknown escape \\") + e + " in: " + roff;
        return false;
      }
    }
    (bold ? line.typed : line.shown) += piece;
  }
  return true;
}

// The commands of every example block of the page's EXAMPLES section, one
// list per block.
std::vector<std::vector<Command>> examples(const std::string& page, std::string& why) {
  std::ifstream in(page);
  std::vector<std::vector<Command>> blocks;
  std::string roff;
  bool in_section = false, in_block = false;
  while (std::getline(in, roff)) {
    if (roff.rfind(".SH", 0) == 0) in_section = roff == ".SH EXAMPLES";
    if (!in_section) continue;
    if (roff == ".EX") {
      in_block = true;
      blocks.emplace_back();
      continue;
    }
    if (roff == ".EE") in_block = false;
    if (!in_block) continue;
    Line line;
    if (!unescape(roff, line, why)) return {};
    if (line.shown.rfind("$ ", 0) == 0) {
      blocks.back().push_back({line.shown.substr(2), {}});
    } else if (blocks.back().empty()) {
      why = "output before the first command: " + roff;
      return {};
    } else {
      blocks.back().back().lines.push_back(line);
    }
  }
  return blocks;
}

// The screen as lines: CR LF as a line end, no trailing blanks, and a line
// of a lone no-break space empty.
std::string screen(const std::string& bytes) {
  std::string out, line;
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line == "\xc2\xa0") line.clear();
    out += line + "\n";
    line.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n') {
      flush();
    } else {
      line += bytes[i];
    }
  }
  if (!line.empty()) out += line;  // no line end: shown as it is
  return out;
}

std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  q += '\'';
  return q;
}

// A folder of scripts that start this build's programs by their names.
struct Programs {
  TempDir bin;
  Programs() {
    const std::pair<const char*, std::string> programs[] = {
        {"tabfun1", TABFUN1}, {"tabfun2", TABFUN2}, {"matrix4", MATRIX4}, {"tabplot", TABPLOT}};
    for (const auto& [name, path] : programs) {
      std::string script = "#!/bin/sh\nexec";
      for (const std::string& w : program_command(path)) {
        script += ' ';
        script += quoted(w);
      }
      script += " \"$@\"\n";
      const std::string file = bin.file(name);
      std::ofstream(file) << script;
      ::chmod(file.c_str(), 0755);
    }
  }
};

bool have_gnuplot() {
  TempDir dir;
  return run_piped("/bin/sh", {"-c", "command -v gnuplot"}, "", dir.path).status == 0;
}

class ManPageExamples : public ::testing::TestWithParam<const char*> {};

TEST_P(ManPageExamples, RunAsShown) {
  std::string why;
  const std::vector<std::vector<Command>> blocks = examples(kPageDir + "/" + GetParam(), why);
  ASSERT_EQ(why, "");
  ASSERT_FALSE(blocks.empty()) << "no example in " << GetParam();
  Programs programs;
  const char* path = std::getenv("PATH");
  const EnvOverrides env{{"PATH", programs.bin.path + ":" + (path ? path : "/usr/bin:/bin")},
                         {"LANG", "C.UTF-8"},
                         {"LC_ALL", std::nullopt},
                         {"LC_CTYPE", std::nullopt},
                         {"NUMCON_CHARSET", std::nullopt}};
  // One folder for the page, as a reader who follows its examples uses.
  TempDir dir;
  for (const std::vector<Command>& block : blocks) {
    for (const Command& c : block) {
      SCOPED_TRACE(c.text);
      if (c.text.find("tabplot") != std::string::npos && !have_gnuplot())
        GTEST_SKIP() << "gnuplot is not installed: the example that draws is not run";
      std::vector<PtyStep> script;
      std::string expected;
      std::string before;  // the program's last line ahead of a typed one
      for (const Line& l : c.lines) {
        if (!l.typed.empty())
          script.push_back({l.shown.empty() ? before + "\r\n" : l.shown, l.typed + "\r"});
        before = l.shown;
        expected += l.shown + l.typed + "\n";
      }
      const RunResult r = run_pty("/bin/sh", {"-c", c.text}, script, dir.path, env);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(screen(r.out), screen(expected));
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageExamples,
                         ::testing::Values("tabfun1.1", "tabfun2.1", "matrix4.1"),
                         [](const ::testing::TestParamInfo<const char*>& page) {
                           const std::string name = page.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace rtsup::test
