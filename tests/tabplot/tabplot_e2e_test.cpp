// tabplot as a real process on a real tabfun1 table: the PNG read back and
// its pixels counted, the SVG parsed, and the failures a user can meet.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "process_harness.h"
#ifdef HAVE_ZLIB
#include <zlib.h>
#endif

namespace rtsup::test {
namespace {

// Runs the two programs in a fresh temporary folder per test and judges tabplot by its exit
// status, its messages and the files it leaves. A PNG goes through read_png, which checks the
// chunk frame and joins the image data, and then, when zlib is there, through colours, which
// undoes the row filters on that joined data. An SVG goes through XmlChecker instead. These
// readers report trouble as text, empty meaning good, so a test looks at the text before it relies
// on the other results. Tests that need a real picture skip when gnuplot is absent, while the
// failure test puts small shell scripts in gnuplot's place.
const std::string kTabfun1 = TABFUN1;
const std::string kTabplot = TABPLOT;
constexpr std::uint32_t kWidth = 800;  // tabplot's picture size
constexpr std::uint32_t kHeight = 600;

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return bool(f);
}

// Names only, without the two dot entries, in a set, so that a test can compare a folder's whole
// content with a literal whatever order readdir gives. A folder that cannot be opened yields an
// empty set.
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

bool gnuplot_on_path() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  // The bound is inclusive so that the last piece, which no colon follows, is still tried. With
  // "a:b" the pieces start at 0 and 2, and the step past the end sets start to 4, beyond the size
  // of 3, which ends the loop.
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string file = dirs.substr(start, colon - start) + "/gnuplot";
    if (access(file.c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it has to
// expand directly in the test's body to leave the test.
#define SKIP_WITHOUT_GNUPLOT()                                                  \
  if (!gnuplot_on_path())                                                       \
  GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox): the " \
                  "pictures are not drawn"

// Big-endian, as PNG stores its numbers: the bytes 00 00 03 20 give 800. The caller makes sure
// that four bytes are there from `at` on.
std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, which
  // would set all the higher bits of the result.
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The frame of a PNG file: its signature, its chunks in order, IHDR first
// and IEND last; the image data joined.
struct Png {
  // The fields keep these zeros when no IHDR is reached, and `error` is then set. The picture's
  // fields mean something only while `error` is empty.
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::string idat;
  std::string error;
};

// Walks the chunks from the signature to IEND and stops at the first thing wrong. It does not
// inflate the image data; that is left to colours.
Png read_png(const std::string& f) {
  Png p;
  if (f.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    p.error = "no PNG signature";
    return p;
  }
  std::size_t at = 8;
  bool first = true, ended = false;
  // Twelve bytes is the smallest chunk: four of length, four of type and four of CRC around no
  // data. The length field counts the data alone, so each step forward is 12 + length.
  while (at + 12 <= f.size() && !ended) {
    const std::uint32_t length = be32(f, at);
    const std::string type = f.substr(at + 4, 4);
    // A chunk that claims more than the file holds ends the walk with `ended` still false, so the
    // check after the loop reports it.
    if (at + 12 + length > f.size()) break;
    const std::string data = f.substr(at + 8, length);
#ifdef HAVE_ZLIB
    // The CRC covers the type and the data but not the length, hence 4 + length bytes from the
    // type on. The stored value follows the data, at at + 8 + length.
    const std::string typed = f.substr(at + 4, 4 + length);
    const auto crc =
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    if (crc != be32(f, at + 8 + length)) {
      p.error = "bad CRC in chunk " + type;
      return p;
    }
#endif
    // One comparison catches two faults: a first chunk that is not IHDR, and an IHDR that comes
    // again later.
    if (first != (type == "IHDR")) {
      p.error = "IHDR is not the first chunk";
      return p;
    }
    if (type == "IHDR") {
      p.width = be32(data, 0);
      p.height = be32(data, 4);
      p.bit_depth = static_cast<unsigned char>(data[8]);
      p.colour_type = static_cast<unsigned char>(data[9]);
    } else if (type == "IDAT") {
      // The chunks cut one zlib stream at arbitrary places, so no piece can be inflated alone;
      // they are joined in file order.
      p.idat += data;
    } else if (type == "IEND") {
      ended = true;
    }
    first = false;
    at += 12 + length;
  }
  // The second condition also refuses bytes after IEND, since `at` then stops short of the file's
  // size.
  if (!ended || at != f.size()) p.error = "the chunks do not end with IEND at the file's end";
  return p;
}

#ifdef HAVE_ZLIB
// The predictor of PNG's filter type 4: the neighbour nearest to a + b - c, where a is left, b
// above and c above left. Ties go to a, then b, then c, and this order must match the encoder's.
// With a = 3, b = 5, c = 2 the estimate is 6, the distances are 3, 1 and 4, and b is chosen.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// The distinct colours of an 8-bit RGB or RGBA image, its filters undone.
std::set<std::uint32_t> colours(const Png& p, std::string& error) {
  std::set<std::uint32_t> seen;
  // Colour type 2 is RGB and 6 is RGBA; another type, such as a palette image, gives 0 channels
  // and is refused below.
  const std::size_t channels = p.colour_type == 2 ? 3 : p.colour_type == 6 ? 4 : 0;
  if (p.bit_depth != 8 || channels == 0) {
    error = "not an 8-bit RGB or RGBA image";
    return seen;
  }
  const std::size_t stride = p.width * channels;
  // Each row is preceded by one byte naming its filter. An 800 by 600 RGB image has a stride of
  // 2400 and so inflates to 2401 * 600 = 1440600 bytes.
  std::vector<unsigned char> raw((stride + 1) * p.height);
  // On entry to uncompress this is the room in the buffer, on return the bytes produced. Too much
  // data makes the call fail, and too little shows in the comparison with raw.size().
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(p.idat.data()),
                 static_cast<uLong>(p.idat.size())) != Z_OK ||
      size != raw.size()) {
    error = "the image data does not inflate to its size";
    return seen;
  }
  // The row above the first one counts as zeros, which the filters that look upwards rely on.
  std::vector<unsigned char> prev(stride, 0), line(stride);
  for (std::size_t y = 0; y < p.height; ++y) {
    const unsigned char* in = &raw[y * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      // The filters work on bytes, not pixels: the left neighbour is the same channel of the pixel
      // before, `channels` bytes back, and zero for the first pixel. It is read from `line`,
      // already decoded, so the bytes must be handled from left to right.
      const int a = i >= channels ? line[i - channels] : 0;
      const int b = prev[i];
      const int c = i >= channels ? prev[i - channels] : 0;
      int v = in[1 + i];
      switch (in[0]) {
        case 0:
          break;
        case 1:
          v += a;
          break;
        case 2:
          v += b;
          break;
        case 3:
          // The sum is taken in int, so it does not wrap before the halving: 200 and 100 give 150.
          v += (a + b) / 2;
          break;
        case 4:
          v += paeth(a, b, c);
          break;
        default:
          error = "unknown filter type";
          return seen;
      }
      // The cast reduces the sum modulo 256, as the filters require: 300 becomes 44.
      line[i] = static_cast<unsigned char>(v);
    }
    for (std::size_t x = 0; x < p.width; ++x) {
      const unsigned char* px = &line[x * channels];
      // Alpha is left out of the key, so pixels that differ only in alpha count as one colour.
      seen.insert((std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2]);
    }
    prev = line;
  }
  return seen;
}
#endif

// Well-formedness of an XML document, as far as a picture needs: the
// declaration, comments, processing instructions, a document type, CDATA,
// elements with quoted attributes, entity and character references, one
// root, every byte UTF-8. Returns an empty string or what is wrong.
class XmlChecker {
 public:
  // The checker keeps a reference, so the string has to outlive it. It serves for one check()
  // only, since the position and the stack are not reset.
  explicit XmlChecker(const std::string& s) : s_(s) {}

  // One pass over the document, with `stack_` holding the names of the elements still open; an
  // empty stack means the position is outside the root. `root` receives the root's name as soon as
  // its start tag is read, so it may be set even when an error is returned.
  std::string check(std::string& root) {
    if (!valid_utf8()) return "not UTF-8";
    bool seen_root = false;
    while (pos_ < s_.size()) {
      if (s_[pos_] != '<') {
        // Without a further '<' the text runs to the end of the document: substr clamps the
        // oversized count, and the position is then set to the size.
        const std::size_t next = s_.find('<', pos_);
        const std::string text = s_.substr(pos_, next - pos_);
        if (stack_.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos)
          return "text outside the root element";
        if (!references_ok(text)) return "bad reference in text";
        pos_ = next == std::string::npos ? s_.size() : next;
        continue;
      }
      if (starts("<!--")) {
        if (!skip_past("-->")) return "unclosed comment";
      } else if (starts("<![CDATA[")) {
        if (stack_.empty()) return "CDATA outside the root";
        if (!skip_past("]]>")) return "unclosed CDATA";
      } else if (starts("<?")) {
        if (!skip_past("?>")) return "unclosed processing instruction";
      } else if (starts("<!DOCTYPE")) {
        if (seen_root) return "DOCTYPE after the root";
        // A '>' ends the document type only outside its square brackets. In <!DOCTYPE svg
        // [<!ENTITY x "y">]> the first '>' is met at depth 1 and passed over, the second at depth
        // 0 ends it.
        int depth = 0;
        for (; pos_ < s_.size(); ++pos_) {
          if (s_[pos_] == '[') ++depth;
          if (s_[pos_] == ']') --depth;
          if (s_[pos_] == '>' && depth == 0) break;
        }
        // The increment steps over the closing '>' on the good path.
        if (pos_++ >= s_.size()) return "unclosed DOCTYPE";
      } else if (starts("</")) {
        pos_ += 2;
        const std::string name = read_name();
        skip_space();
        if (name.empty() || !starts(">")) return "bad end tag";
        ++pos_;
        // Elements must close in the reverse order of their opening: in <svg><g></svg> the top of
        // the stack is g when the end tag names svg.
        if (stack_.empty() || stack_.back() != name)
          return "end tag </" + name + "> does not match";
        stack_.pop_back();
      } else {
        ++pos_;
        const std::string name = read_name();
        if (name.empty()) return "bad start tag";
        // `seen_root` stays set after the root has closed, so an element that starts on an empty
        // stack is then a second root, as in <svg></svg><svg/>.
        if (stack_.empty()) {
          if (seen_root) return "a second root element";
          seen_root = true;
          root = name;
        }
        std::set<std::string> attributes;
        while (true) {
          // Whether there was a space is remembered, not demanded at once: "/>" and ">" may follow
          // directly, but an attribute may not, so a='1'b='2' is refused.
          const bool spaced = skip_space();
          if (starts("/>")) {
            // An empty element never goes on the stack, as no end tag will come for it.
            pos_ += 2;
            break;
          }
          if (starts(">")) {
            ++pos_;
            stack_.push_back(name);
            break;
          }
          const std::string attribute = read_name();
          // An unfinished tag ends here too: at the end of the document no name can be read, so
          // the loop cannot run on.
          if (attribute.empty() || !spaced) return "bad attribute in <" + name + ">";
          if (!attributes.insert(attribute).second) return "attribute " + attribute + " twice";
          skip_space();
          if (!starts("=")) return "attribute without a value";
          ++pos_;
          skip_space();
          if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return "unquoted value";
          const char quote = s_[pos_++];
          // Only the quote that opened the value closes it, so the other kind may stand inside.
          const std::size_t close = s_.find(quote, pos_);
          if (close == std::string::npos) return "unclosed value";
          const std::string value = s_.substr(pos_, close - pos_);
          if (value.find('<') != std::string::npos || !references_ok(value))
            return "bad attribute value";
          pos_ = close + 1;
        }
      }
    }
    if (!seen_root) return "no root element";
    if (!stack_.empty()) return "<" + stack_.back() + "> is not closed";
    return "";
  }

 private:
  // compare() throws when the position is past the end, so the code above keeps pos_ at or below
  // the size. A remainder shorter than `t` simply does not match.
  bool starts(const char* t) const {
    return s_.compare(pos_, std::char_traits<char>::length(t), t) == 0;
  }
  bool skip_past(const char* t) {
    const std::size_t at = s_.find(t, pos_);
    if (at == std::string::npos) return false;
    pos_ = at + std::char_traits<char>::length(t);
    return true;
  }
  bool skip_space() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && std::string(" \t\r\n").find(s_[pos_]) != std::string::npos) ++pos_;
    return pos_ > start;
  }
  // Every byte from 0x80 up is accepted, which lets names hold non-ASCII letters without decoding
  // them. The cast comes first because isalpha and isdigit are undefined for negative values.
  static bool name_char(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) || c == '_' || c == ':' || u >= 0x80) return true;
    return !first && (std::isdigit(u) || c == '-' || c == '.');
  }
  // Returns an empty string and does not move when no name starts here; the callers take that as
  // an error. A digit, '-' or '.' is accepted only after the first character.
  std::string read_name() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && name_char(s_[pos_], pos_ == start)) ++pos_;
    return s_.substr(start, pos_ - start);
  }
  // Each '&' needs a ';' after it, with one of the five predefined names or a number between them.
  // "&#38;" and "&#x26;" pass, "&#;" and "&#x;" have no digits and fail, and an entity declared in
  // the document type is not accepted.
  static bool references_ok(const std::string& t) {
    for (std::size_t i = t.find('&'); i != std::string::npos; i = t.find('&', i + 1)) {
      const std::size_t semi = t.find(';', i);
      if (semi == std::string::npos) return false;
      const std::string ref = t.substr(i + 1, semi - i - 1);
      static const std::set<std::string> kNamed = {"amp", "lt", "gt", "quot", "apos"};
      const bool numeric =
          ref.size() > 1 && ref[0] == '#' &&
          (ref[1] == 'x' ? ref.size() > 2 && ref.find_first_not_of("0123456789abcdefABCDEF", 2) ==
                                                 std::string::npos
                         : ref.find_first_not_of("0123456789", 1) == std::string::npos);
      if (!numeric && !kNamed.count(ref)) return false;
    }
    return true;
  }
  bool valid_utf8() const {
    for (std::size_t i = 0; i < s_.size();) {
      const auto b = static_cast<unsigned char>(s_[i]);
      // The sequence length follows from the lead byte. Zero marks bytes that cannot lead:
      // continuation bytes, 0xC0 and 0xC1, and those above 0xF4.
      const std::size_t n = b < 0x80                 ? 1
                            : b >= 0xC2 && b <= 0xDF ? 2
                            : b >= 0xE0 && b <= 0xEF ? 3
                            : b >= 0xF0 && b <= 0xF4 ? 4
                                                     : 0;
      if (n == 0 || i + n > s_.size()) return false;
      for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s_[i + k]) & 0xC0) != 0x80) return false;
      i += n;
    }
    return true;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
  std::vector<std::string> stack_;
};

TEST(XmlChecker, TellsWellFormedFromBroken) {
  struct Case {
    const char* doc;
    bool ok;
  };
  const Case kCases[] = {
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY x \"y\">]><svg a='1' "
       "b=\"&amp;\"><g/><t>&lt;&#38;&#x26;</t><![CDATA[<]]><!-- c --></svg>\n",
       true},
      {"<svg><g></svg>", false},
      {"<svg></svg><svg/>", false},
      {"<svg a=1/>", false},
      {"<svg a='1' a='2'/>", false},
      {"<svg>a & b</svg>", false},
      {"<svg>\xd0</svg>", false},
      {"text<svg/>", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.doc);
    std::string root;
    // Only whether there is an error is compared, not its wording. The temporary string made from
    // `doc` lives to the end of this full expression, long enough for the reference the checker
    // holds.
    EXPECT_EQ(XmlChecker(c.doc).check(root).empty(), c.ok);
  }
}

// A tabfun1 table over all three branches of u: x and y from 0 to 6 in 0.25.
std::string make_table(const TempDir& dir) {
  // Each input line gives start, end and step. From 0 to 6 in 0.25 makes 25 values, so 25 * 25
  // rows of 58 bytes, line end included: 36250 bytes. The checks are EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  const RunResult r = run_piped(kTabfun1, {"rows.txt"}, "0 6 0.25\n0 6 0.25\n", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto rows = read_file(dir.file("rows.txt"));
  EXPECT_TRUE(rows && rows->size() == 25 * 25 * 58u);
  return dir.file("rows.txt");
}

TEST(Tabplot, PngOfATabfun1Table) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  const std::string rows = make_table(dir);
  const RunResult r = run_piped(kTabplot, {rows, "u.png"}, "", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto png = read_file(dir.file("u.png"));
  ASSERT_TRUE(png);
  const Png p = read_png(*png);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.width, kWidth);
  EXPECT_EQ(p.height, kHeight);
#ifdef HAVE_ZLIB
  std::string error;
  const std::set<std::uint32_t> seen = colours(p, error);
  ASSERT_EQ(error, "");
  // Background, frame, text, and the palette's many colours of the map and bar.
  EXPECT_GT(seen.size(), 50u);
#else
  std::cout << "zlib not found: the PNG's pixels are not checked\n";
#endif
  // No temporary file is left beside the picture.
  EXPECT_EQ(entries(dir.path), (std::set<std::string>{"rows.txt", "u.png"}));
}

TEST(Tabplot, SvgOfATabfun1TableIsWellFormed) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  const std::string rows = make_table(dir);
  // A title that would break a careless script or picture: quotes, a line
  // end, markup, bytes that are not UTF-8.
  const RunResult r = run_piped(
      kTabplot, {"--title", "a'b\"\nset output '/tmp/x' <&> \x82\xa2 \xd0\xb2", rows, "u.svg"}, "",
      dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto svg = read_file(dir.file("u.svg"));
  ASSERT_TRUE(svg);
  std::string root;
  EXPECT_EQ(XmlChecker(*svg).check(root), "");
  EXPECT_EQ(root, "svg");
  // The same size as kWidth and kHeight, spelled out as text here; a change of the picture size
  // has to be made in both places.
  EXPECT_NE(svg->find("width=\"800\" height=\"600\""), std::string::npos);
  EXPECT_NE(svg->find("\xd0\xb2"), std::string::npos) << "the UTF-8 part of the title is kept";
}

TEST(Tabplot, GapsAreNotZerosInASingleColumn) {
  SKIP_WITHOUT_GNUPLOT();
  TempDir dir;
  // A column of four points, the middle two without a number; and the same
  // column with zeros there. Were gaps drawn as zeros, the pictures would
  // be the same.
  auto column = [](const char* u1, const char* u2) {
    // Both replacements must be 15 characters wide, so that each record keeps the 58 bytes of a
    // tabfun1 row.
    return std::string("    0.000000E+00      0.000000E+00           1.000000   \r\n") +
           "    0.000000E+00          1.000000    " + u1 + "   \r\n" +
           "    0.000000E+00          2.000000    " + u2 + "   \r\n" +
           "    0.000000E+00          3.000000           2.000000   \r\n";
  };
  ASSERT_TRUE(write_file(dir.file("gaps.txt"), column("  1#INF........", "***************")));
  ASSERT_TRUE(write_file(dir.file("zeros.txt"), column("   0.000000E+00", "   0.000000E+00")));
  // Both runs get the same title, so the middle two values are the only difference in what is
  // drawn. The format is given as an option because the name .out does not tell it.
  for (const char* name : {"gaps", "zeros"}) {
    const std::string n = name;
    const RunResult r = run_piped(
        kTabplot, {n + ".txt", "--format", "png", "--title", "t", n + ".out"}, "", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const auto gaps = read_file(dir.file("gaps.out"));
  const auto zeros = read_file(dir.file("zeros.out"));
  ASSERT_TRUE(gaps && zeros);
  EXPECT_EQ(read_png(*gaps).error, "");
  EXPECT_NE(*gaps, *zeros);
}

struct Failure {
  std::vector<std::string> args;
  std::string rows;     // the file rows.txt holds
  std::string path;     // PATH for the run; empty: the test's own
  std::string gnuplot;  // a stand-in gnuplot script put first on PATH; empty: none
  // The expected exit status: in the cases below 2 stands for a bad command line and 1 for a run
  // that failed.
  int status;
  std::string message;  // a part of standard error
  const char* why;
};

// No skip without gnuplot here: no case expects a picture.
TEST(Tabplot, FailuresSayWhatIsWrongAndWriteNothing) {
  const std::string row = "        1.000000          1.000000           1.000000   \r\n";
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
       "#!/bin/sh\ncat >/dev/null; echo broken >&2; exit 3\n",
       1,
       "gnuplot failed (status 3)",
       "gnuplot fails"},
      {{"rows.txt", "out.png"},
       row,
       "",
       "#!/bin/sh\nexit 4\n",
       1,
       "gnuplot failed (status 4)",
       "gnuplot reads nothing: the broken pipe is its failure, not ours"},
      {{"rows.txt", "out.png"},
       row,
       "",
       "#!/bin/sh\ncat >/dev/null; echo text\n",
       1,
       "gnuplot wrote no PNG picture",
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
      {{"missing.txt", "out.png"}, row, "", "", 1, "missing.txt: No such file", "no such file"},
      {{"rows.txt", "out.png"},
       row + " 1 2\r\n",
       "",
       "",
       1,
       "rows.txt:2: not a row",
       "a bad record"},
      {{"rows.txt", "out.png"}, "", "", "", 1, "no rows to draw", "an empty file"},
      {{"rows.txt", "out.png"},
       "  1.0  1.0  ***\r\n  2.0 1.0 1#NAN\r\n",
       "",
       "",
       1,
       "no u is a number",
       "only gaps"},
  };
  for (const Failure& c : kCases) {
    SCOPED_TRACE(c.why);
    // Under an emulator a spawn whose exec fails looks like a child that
    // exited with 127 (see runs_emulated): the missing program is not named.
    if (runs_emulated() && !c.path.empty()) continue;
    // A new folder for each case, so a file left behind by one cannot show up in the next.
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("rows.txt"), c.rows));
    EnvOverrides env;
    if (!c.path.empty()) env["PATH"] = c.path;
    if (!c.gnuplot.empty()) {
      const std::string bin = dir.file("bin");
      ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
      ASSERT_TRUE(write_file(bin + "/gnuplot", c.gnuplot));
      // write_file makes an ordinary file; without the execute bit the script would not be run as
      // gnuplot.
      ASSERT_EQ(chmod((bin + "/gnuplot").c_str(), 0755), 0);
      env["PATH"] = bin + ":/usr/bin:/bin";
    }
    const RunResult r = run_piped(kTabplot, c.args, "", dir.path, env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    std::set<std::string> left = entries(dir.path);
    // The test made this folder itself. What remains must be the input alone, so neither an output
    // nor a temporary file has survived the failure.
    left.erase("bin");
    EXPECT_EQ(left, std::set<std::string>{"rows.txt"}) << "nothing written";
  }
}

TEST(Tabplot, HelpAndVersion) {
  TempDir dir;
  const RunResult help = run_piped(kTabplot, {"--help"}, "", dir.path);
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 looks only at the start of the text: the help has to begin with the
  // usage line, on standard output.
  EXPECT_EQ(help.out.rfind("usage: tabplot", 0), 0u);
  const RunResult version = run_piped(kTabplot, {"--version"}, "", dir.path);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tabplot (numcon) 1.0.0\n");
}

}  // namespace
}  // namespace rtsup::test
