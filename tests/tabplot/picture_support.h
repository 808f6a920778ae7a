// What the tests of tabplot need to look at its pictures: PNG files decoded
// to their pixels, SVG files checked as XML and rendered by a real browser,
// the frame of the cells found in a picture, and the programs on PATH.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rtsup::test {

// The first executable file `name` in a folder of PATH.
std::optional<std::string> on_path(const std::string& name);

#define SKIP_WITHOUT(program, package)                                 \
  if (!on_path(program))                                               \
  GTEST_SKIP() << program " is not installed (Debian package " package \
                          "): the test "                               \
                          "needs it"

// An 8-bit RGB picture, alpha dropped (tabplot's pictures are opaque).
struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row from the top
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

// The frame of a PNG file: its signature, its chunks in order, IHDR first,
// IEND last, each chunk's CRC when zlib is there; an empty string when right.
std::string png_frame_error(const std::string& file, std::uint32_t& width, std::uint32_t& height);

// Whether PNG pixels can be decoded here (zlib was found).
bool can_decode_png();
// The pixels of an 8-bit RGB or RGBA PNG file; nullopt and `error` otherwise.
std::optional<Image> decode_png(const std::string& file, std::string& error);

// Greatest difference of one channel between two colours.
int colour_distance(std::uint32_t a, std::uint32_t b);

// The frame around the cells: the first two long dark vertical lines from
// the left and the two long dark horizontal ones, found in the pixels, not
// taken from tabplot; the next two vertical ones are the colour bar's. The
// cells fill the inside.
struct Frame {
  int left = -1, right = -1, top = -1, bottom = -1;
  int bar_left = -1, bar_right = -1;  // the colour bar's frame, when found
  // The centre of cell (ix, iy) of an nx by ny grid, y upward.
  std::uint32_t x_of(std::size_t ix, std::size_t nx) const;
  std::uint32_t y_of(std::size_t iy, std::size_t ny) const;
};
std::optional<Frame> find_frame(const Image& image);

// Well-formedness of an XML document, as far as a picture needs; an empty
// string or what is wrong. `root` gets the root element's name.
std::string xml_error(const std::string& document, std::string& root);

// The contents of the <text> elements of an SVG, their references undone.
std::vector<std::string> svg_texts(const std::string& svg);

// Renders `svg_file` in headless chromium into `png_file` at `scale` device
// pixels a pixel of the picture (4: a zoom of 400 %); what went wrong, or
// an empty string.
std::string render_in_chromium(const std::string& svg_file, const std::string& png_file, int width,
                               int height, int scale, const std::string& dir);

// The viridis colour at `t` (0 to 1), blended between its ten evenly spaced
// samples.
std::uint32_t palette_colour(double t);

}  // namespace rtsup::test
