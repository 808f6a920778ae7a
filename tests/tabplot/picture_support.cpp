/*
 * Lets tests read pictures back and judge them from their content. PNG bytes go through
 * read_chunks, which checks the chunk structure; decode_png then inflates the joined image data
 * and undoes the row filters, and find_frame locates the plot in the resulting pixels by counting
 * dark grey ones per column and row. SVG text takes a separate path: a one-pass well-formedness
 * check, extraction of text contents, and rendering through a chromium process. Failures come back
 * as a message or an empty optional. Without HAVE_ZLIB the chunk walk still runs, but CRCs are not
 * compared and no pixels are produced.
 */
#include "picture_support.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "process_harness.h"
#ifdef HAVE_ZLIB
#include <zlib.h>
#endif

namespace rtsup::test {

// Tries the entries of PATH in order, so an earlier folder wins. An unset PATH is treated as an
// empty one and gives nullopt.
std::optional<std::string> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  // With "a:b" the pieces start at 0 and 2; start then becomes 4, past the size of 3, and the loop
  // ends.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string file = dirs.substr(start, colon - start) + "/" + name;
    // An empty entry, as in "a::b", is skipped; joined with the name it would wrongly point at the
    // root folder.
    if (colon > start && access(file.c_str(), X_OK) == 0) return file;
    start = colon + 1;
  }
  return std::nullopt;
}

namespace {

// Reads a big-endian number: bytes 00 00 01 02 give 258. The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended over the higher ones.
std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// What read_chunks gathered. An empty `error` means the whole walk succeeded; with an error set,
// the other fields hold whatever was read before it.
struct Chunks {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::string idat;
  std::string error;
};

// Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes
// more than its data. A 13-byte IHDR at offset 8 therefore puts the next chunk at 33.
Chunks read_chunks(const std::string& f) {
  Chunks p;
  // A file shorter than eight bytes compares unequal too, so it is refused here.
  if (f.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    p.error = "no PNG signature";
    return p;
  }
  std::size_t at = 8;
  bool first = true, ended = false;
  while (at + 12 <= f.size() && !ended) {
    const std::uint32_t length = be32(f, at);
    const std::string type = f.substr(at + 4, 4);
    // A chunk that claims more bytes than the file has stops the walk with `ended` still false,
    // which the test after the loop turns into an error.
    if (at + 12 + length > f.size()) break;
    const std::string data = f.substr(at + 8, length);
#ifdef HAVE_ZLIB
    // The CRC covers the type and the data but not the length, hence the start at `at + 4`.
    const std::string typed = f.substr(at + 4, 4 + length);
    const auto crc =
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    if (crc != be32(f, at + 8 + length)) {
      p.error = "bad CRC in chunk " + type;
      return p;
    }
#endif
    // The inequality catches two cases at once: a first chunk that is not IHDR, and an IHDR that
    // comes again later.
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
      // The IDAT chunks are pieces of one zlib stream, cut at arbitrary places, so they must be
      // joined in file order before inflating.
      p.idat += data;
    } else if (type == "IEND") {
      ended = true;
    }
    first = false;
    at += 12 + length;
  }
  // `ended` catches a truncated file; comparing `at` with the size catches extra bytes after IEND.
  if (!ended || at != f.size()) p.error = "the chunks do not end with IEND at the file's end";
  return p;
}

#ifdef HAVE_ZLIB
// PNG's Paeth predictor: the neighbour closest to a + b - c, with ties going to a, then b. For
// a=10, b=20, c=12 the estimate is 18, the distances are 8, 2 and 6, and b is chosen.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}
#endif

// Dark means no channel above 140, grey means the channels lie within 25 of each other. The
// darkest palette colour, 0x440154, is dark enough but spreads over 83, so cells of that colour do
// not count as frame lines.
bool dark_grey(std::uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF),
            b = static_cast<int>(c & 0xFF);
  return std::max({r, g, b}) <= 140 && std::max({r, g, b}) - std::min({r, g, b}) <= 25;
}

// The runs of indices whose count is at least `least`: first and last of each.
std::vector<std::pair<int, int>> long_lines(const std::vector<int>& counts, int least) {
  std::vector<std::pair<int, int>> runs;
  for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
    if (counts[static_cast<std::size_t>(i)] < least) continue;
    // Neighbouring indices merge, so a line several pixels thick is one run: counts 0 9 9 0 9 with
    // `least` 5 give (1,2) and (4,4).
    if (!runs.empty() && runs.back().second == i - 1) {
      runs.back().second = i;
    } else {
      runs.emplace_back(i, i);
    }
  }
  return runs;
}

}  // namespace

// The size is handed out even when an error is returned; it stays 0 by 0 if no IHDR was read.
std::string png_frame_error(const std::string& file, std::uint32_t& width, std::uint32_t& height) {
  const Chunks c = read_chunks(file);
  width = c.width;
  height = c.height;
  return c.error;
}

bool can_decode_png() {
#ifdef HAVE_ZLIB
  return true;
#else
  return false;
#endif
}

std::optional<Image> decode_png(const std::string& file, std::string& error) {
  const Chunks p = read_chunks(file);
  error = p.error;
  if (!error.empty()) return std::nullopt;
#ifdef HAVE_ZLIB
  // Colour type 2 is RGB and 6 is RGBA; the others get 0 channels and are refused below.
  const std::size_t channels = p.colour_type == 2 ? 3 : p.colour_type == 6 ? 4 : 0;
  if (p.bit_depth != 8 || channels == 0) {
    error = "not an 8-bit RGB or RGBA image";
    return std::nullopt;
  }
  const std::size_t stride = p.width * channels;
  // Every row is stored with one filter-type byte in front. A 2 by 2 RGB picture has a stride of 6
  // and inflates to 14 bytes.
  std::vector<unsigned char> raw((stride + 1) * p.height);
  uLongf size = static_cast<uLongf>(raw.size());
  // uncompress fails when the output does not fit and otherwise sets `size` to the bytes written,
  // so the second comparison catches data that is too short.
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(p.idat.data()),
                 static_cast<uLong>(p.idat.size())) != Z_OK ||
      size != raw.size()) {
    error = "the image data does not inflate to its size";
    return std::nullopt;
  }
  Image image;
  image.width = p.width;
  image.height = p.height;
  image.pixels.reserve(std::size_t{p.width} * p.height);
  // The filters treat the row above the first one as all zeros.
  std::vector<unsigned char> prev(stride, 0), line(stride);
  for (std::size_t y = 0; y < p.height; ++y) {
    const unsigned char* in = &raw[y * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      // The neighbours are a to the left, b above and c above left, taken one whole pixel back so
      // that red is predicted from red. They are already reconstructed bytes, and count as 0 left
      // of the first pixel.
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
          // The sum is formed in int, so it does not wrap before halving: 200 and 100 average to
          // 150.
          v += (a + b) / 2;
          break;
        case 4:
          v += paeth(a, b, c);
          break;
        default:
          error = "unknown filter type";
          return std::nullopt;
      }
      // The cast gives the modulo 256 addition the filters rely on: 250 plus a left neighbour of
      // 10 becomes 4.
      line[i] = static_cast<unsigned char>(v);
    }
    for (std::size_t x = 0; x < p.width; ++x) {
      const unsigned char* px = &line[x * channels];
      image.pixels.push_back((std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2]);
    }
    prev = line;
  }
  return image;
#else
  error = "zlib not found: PNG pixels cannot be decoded";
  return std::nullopt;
#endif
}

// The channels are compared separately and the largest difference counts: 0x102030 and 0x112540
// differ by 1, 5 and 16, giving 16.
int colour_distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift : {16, 8, 0}) {
    d = std::max(
        d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return d;
}

// The half steps to the middle of the cell. With left 100, right 200 and nx 5, cell 0 is centred
// at 110. `nx` must not be 0.
std::uint32_t Frame::x_of(std::size_t ix, std::size_t nx) const {
  return static_cast<std::uint32_t>(std::lround(
      left + (static_cast<double>(ix) + 0.5) * (right - left) / static_cast<double>(nx)));
}

// Pixel rows grow downward while iy grows upward, so the distance is taken off the bottom: with
// top 100, bottom 200 and ny 5, cell 0 is at 190.
std::uint32_t Frame::y_of(std::size_t iy, std::size_t ny) const {
  return static_cast<std::uint32_t>(std::lround(
      bottom - (static_cast<double>(iy) + 0.5) * (bottom - top) / static_cast<double>(ny)));
}

std::optional<Frame> find_frame(const Image& image) {
  std::vector<int> columns(image.width, 0), rows(image.height, 0);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (dark_grey(image.at(x, y))) {
        ++columns[x];
        ++rows[y];
      }
    }
  }
  // A column is a line when at least half the picture's height is dark grey in it, which keeps
  // labels and ticks shorter than that out; rows are held to half the width.
  const auto vertical = long_lines(columns, static_cast<int>(image.height / 2));
  const auto horizontal = long_lines(rows, static_cast<int>(image.width / 2));
  if (vertical.size() < 2 || horizontal.size() < 2) return std::nullopt;
  // Inside the lines: the cells begin after the first and end before the second.
  Frame f{vertical[0].second, vertical[1].first, horizontal[0].second, horizontal[1].first};
  // With fewer than four vertical lines the bar's fields keep their -1, which tells the caller
  // that no bar was found.
  if (vertical.size() >= 4) {
    f.bar_left = vertical[2].second;
    f.bar_right = vertical[3].first;
  }
  return f;
}

namespace {

// Well-formedness of an XML document, as far as a picture needs: the
// declaration, comments, processing instructions, a document type, CDATA,
// elements with quoted attributes, entity and character references, one
// root, every byte UTF-8. Returns an empty string or what is wrong.
class XmlChecker {
 public:
  explicit XmlChecker(const std::string& s) : s_(s) {}

  // Each turn of the loop consumes one run of text or one piece of markup at pos_. `root` is set
  // as soon as the root's start tag is named, so it can be filled even when an error follows.
  std::string check(std::string& root) {
    if (!valid_utf8()) return "not UTF-8";
    bool seen_root = false;
    while (pos_ < s_.size()) {
      if (s_[pos_] != '<') {
        const std::size_t next = s_.find('<', pos_);
        const std::string text = s_.substr(pos_, next - pos_);
        if (stack_.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos)
          return "text outside the root element";
        if (!references_ok(text)) return "bad reference in text";
        pos_ = next == std::string::npos ? s_.size() : next;
        continue;
      }
      // The specific openings are tested before the plain start tag, since all begin with '<'.
      // Other markup starting with "<!" ends up there and fails, as '!' cannot begin a name.
      if (starts("<!--")) {
        if (!skip_past("-->")) return "unclosed comment";
      } else if (starts("<![CDATA[")) {
        if (stack_.empty()) return "CDATA outside the root";
        if (!skip_past("]]>")) return "unclosed CDATA";
      } else if (starts("<?")) {
        if (!skip_past("?>")) return "unclosed processing instruction";
      } else if (starts("<!DOCTYPE")) {
        if (seen_root) return "DOCTYPE after the root";
        // Declarations inside the brackets of a DOCTYPE have their own '>', so only one at depth 0
        // closes it.
        int depth = 0;
        for (; pos_ < s_.size(); ++pos_) {
          if (s_[pos_] == '[') ++depth;
          if (s_[pos_] == ']') --depth;
          if (s_[pos_] == '>' && depth == 0) break;
        }
        if (pos_++ >= s_.size()) return "unclosed DOCTYPE";
      } else if (starts("</")) {
        pos_ += 2;
        const std::string name = read_name();
        skip_space();
        if (name.empty() || !starts(">")) return "bad end tag";
        ++pos_;
        // Only the innermost open element may be closed: in <a><b></a> the top of the stack is b,
        // and the end tag is refused.
        if (stack_.empty() || stack_.back() != name)
          return "end tag </" + name + "> does not match";
        stack_.pop_back();
      } else {
        ++pos_;
        const std::string name = read_name();
        if (name.empty()) return "bad start tag";
        if (stack_.empty()) {
          if (seen_root) return "a second root element";
          seen_root = true;
          root = name;
        }
        std::set<std::string> attributes;
        while (true) {
          // Space is required before an attribute but not before the closing of the tag, so the
          // result is kept and used only once an attribute name has been read.
          const bool spaced = skip_space();
          // A self-closing element has no end tag and so is not pushed on the stack.
          if (starts("/>")) {
            pos_ += 2;
            break;
          }
          if (starts(">")) {
            ++pos_;
            stack_.push_back(name);
            break;
          }
          const std::string attribute = read_name();
          if (attribute.empty() || !spaced) return "bad attribute in <" + name + ">";
          if (!attributes.insert(attribute).second) return "attribute " + attribute + " twice";
          skip_space();
          if (!starts("=")) return "attribute without a value";
          ++pos_;
          skip_space();
          if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return "unquoted value";
          // Only the same kind of quote ends the value; the other kind may appear inside it.
          const char quote = s_[pos_++];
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
  static bool name_char(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of multi-byte characters are accepted in names without decoding them; valid_utf8 has
    // already checked their form.
    if (std::isalpha(u) || c == '_' || c == ':' || u >= 0x80) return true;
    return !first && (std::isdigit(u) || c == '-' || c == '.');
  }
  std::string read_name() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && name_char(s_[pos_], pos_ == start)) ++pos_;
    return s_.substr(start, pos_ - start);
  }
  // Every '&' must start one of the five predefined names or a number, such as &#65; or &#x41;,
  // and end in ';'. A name declared in a DOCTYPE is therefore refused.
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
      // The lead byte gives the length of the sequence. 0x80 to 0xBF are continuation bytes, 0xC0
      // and 0xC1 could only start overlong forms, and those above 0xF4 lie beyond Unicode, so all
      // get 0.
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

  // Held by reference, so the document must outlive the checker; xml_error uses it within a single
  // expression.
  const std::string& s_;
  std::size_t pos_ = 0;
  // Names of the open elements, innermost last; empty means the position is outside the root.
  std::vector<std::string> stack_;
};

}  // namespace

std::string xml_error(const std::string& document, std::string& root) {
  return XmlChecker(document).check(root);
}

// Drops nested tags first and resolves references second, so that an escaped '<' is not mistaken
// for a tag: a&lt;<tspan>b</tspan> gives a<b.
std::vector<std::string> svg_texts(const std::string& svg) {
  std::vector<std::string> texts;
  for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at)) {
    const std::size_t end = svg.find("</text>", at);
    if (end == std::string::npos) break;
    std::string inner;
    bool in_tag = false;
    for (std::size_t i = svg.find('>', at) + 1; i < end; ++i) {
      // '<' sets the flag before the copy and '>' clears it after, so neither bracket reaches
      // `inner`.
      if (svg[i] == '<') in_tag = true;
      if (!in_tag) inner += svg[i];
      if (svg[i] == '>') in_tag = false;
    }
    std::string text;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      const std::size_t semi = inner[i] == '&' ? inner.find(';', i) : std::string::npos;
      // An '&' with no ';' after it is kept as an ordinary character.
      if (semi == std::string::npos) {
        text += inner[i];
        continue;
      }
      const std::string ref = inner.substr(i + 1, semi - i - 1);
      if (ref == "amp") text += '&';
      if (ref == "lt") text += '<';
      if (ref == "gt") text += '>';
      if (ref == "quot") text += '"';
      if (ref == "apos") text += '\'';
      if (!ref.empty() && ref[0] == '#') {
        const long cp = ref[1] == 'x' ? std::strtol(ref.c_str() + 2, nullptr, 16)
                                      : std::strtol(ref.c_str() + 1, nullptr, 10);
        if (cp < 0x80) text += static_cast<char>(cp);  // the pictures have no others
      }
      i = semi;
    }
    texts.push_back(text);
    at = end;
  }
  return texts;
}

std::string render_in_chromium(const std::string& svg_file, const std::string& png_file, int width,
                               int height, int scale, const std::string& dir) {
  const auto chromium = on_path("chromium");
  if (!chromium) return "chromium is not on PATH";
  TempDir profile;
  // A fresh profile and no traffic of its own; as root it runs only
  // without its sandbox.
  std::vector<std::string> args = {
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + profile.path,
      "--hide-scrollbars",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--force-device-scale-factor=" + std::to_string(scale),
      "--screenshot=" + png_file,
      "file://" + svg_file};
  // Inserted after the first argument, leaving --headless in front.
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  const RunResult r = run_piped(*chromium, args, "", dir);
  // A zero status alone is not enough: the screenshot must also be readable.
  if (r.status != 0 || !read_file(png_file)) {
    return "chromium ended with status " + std::to_string(r.status) + ": " + r.err;
  }
  return "";
}

// Ten samples leave nine intervals: t = 0.5 gives 4.5, halfway between samples 4 and 5, where red
// 38 and 31 blend to 34.5 and round to 35.
std::uint32_t palette_colour(double t) {
  static constexpr std::uint32_t kViridis[] = {0x440154, 0x482878, 0x3E4A89, 0x31688E, 0x26828E,
                                               0x1F9E89, 0x35B779, 0x6DCD59, 0xB4DE2C, 0xFDE725};
  const double at = std::clamp(t, 0.0, 1.0) * 9;
  // The cap at 8 makes t = 1 the far end of the last interval, with f = 1, so that i + 1 stays
  // inside the table.
  const auto i = static_cast<std::size_t>(std::min(8.0, std::floor(at)));
  const double f = at - static_cast<double>(i);
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const double a = (kViridis[i] >> shift) & 0xFF, b = (kViridis[i + 1] >> shift) & 0xFF;
    out |= static_cast<std::uint32_t>(std::lround(a + (b - a) * f)) << shift;
  }
  return out;
}

}  // namespace rtsup::test
