// The gnuplot script of a colour map of u over x and y.
#include "script.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "text.h"

namespace tabplot {

namespace {

std::string number(double v) {
  if (v == 0) return "0";
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%.10g", v);
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string colour(unsigned rgb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\"#%06x\"", rgb);
  return buf;
}

std::string tic_list(const std::vector<Tic>& tics) {
  std::string s = "(";
  for (const Tic& t : tics) {
    if (s.size() > 1) s += ", ";
    s += gnuplot_string(t.label) + " " + number(t.position);
  }
  return s + ")";
}

double widest(const std::vector<Tic>& tics) {
  double em = 0;
  for (const Tic& t : tics) em = std::max(em, text_em(t.label));
  return em;
}

std::string at_screen(double x, double y, const PlotOptions& o) {
  return " at screen " + number(x / o.width) + ", " + number(y / o.height);
}

constexpr const char* kEndian = std::endian::native == std::endian::little ? "little" : "big";

}  // namespace

PlotScript::PlotScript(const Grid& grid, const ColourScale& scale, const PlotOptions& o)
    : grid_(grid), scale_(scale) {
  const std::size_t nx = grid.nx(), ny = grid.ny();
  cells_x_ = nx == 1 ? 2 : nx;
  cells_y_ = ny == 1 ? 2 : ny;
  has_mask_ = grid.summary.not_a_number != 0;
  const bool vector_cells = o.format == Format::svg && nx * ny <= kMaxVectorCells;
  embeds_image_ = o.format == Format::svg && !vector_cells;

  // Bands of text from the edges inward; the tics' labels, measured, decide
  // the margins, so that no label is cut at an edge or lost. The frames'
  // lines fall on the middle of a pixel, so that they are drawn sharp.
  constexpr double f = kFontPixels;
  constexpr double pad = 0.5 * f, line = 1.2 * f;
  auto sharp = [](double px) { return std::floor(px) + 0.5; };
  Layout& l = layout_;
  l.title_y = o.height - pad - line / 2;
  l.key_y = l.title_y - 1.4 * f;
  l.top = sharp((has_mask_ ? l.key_y : l.title_y) - line);
  l.x_label_y = pad + line / 2;
  l.bottom = sharp(l.x_label_y + line / 2 + 0.2 * f + 2.8 * f);
  const double height = l.top - l.bottom;
  const std::vector<Tic> y_tics = axis_tics(grid.ys, height / f, false);
  const std::vector<Tic> bar_tics = colour_tics(scale, 2.5 * f / height);
  l.y_label_x = pad + line / 2;
  l.left = sharp(l.y_label_x + line / 2 + 0.4 * f + widest(y_tics) * f + 1.0 * f);
  l.bar_label_x = o.width - pad - line / 2;
  l.bar_right = sharp(l.bar_label_x - line / 2 - 0.3 * f - widest(bar_tics) * f - 1.0 * f);
  l.bar_left = l.bar_right - std::round(1.2 * f);
  l.right = l.bar_left - std::round(1.5 * f);
  const std::vector<Tic> x_tics = axis_tics(grid.xs, (l.right - l.left) / f, true);

  std::string& s = commands_;
  s += "set encoding utf8\n";
  // pngcairo sizes its fonts in points of 1/72 inch at 96 pixels an inch.
  s += o.format == Format::png ? "set terminal pngcairo size " : "set terminal svg size ";
  s += std::to_string(o.width) + "," + std::to_string(o.height) + " noenhanced font \"sans-serif," +
       number(o.format == Format::png ? f * 72 / 96 : f) + "\"\n";
  s += "set lmargin at screen " + number(l.left / o.width) + "\n";
  s += "set rmargin at screen " + number(l.right / o.width) + "\n";
  s += "set bmargin at screen " + number(l.bottom / o.height) + "\n";
  s += "set tmargin at screen " + number(l.top / o.height) + "\n";
  // The cells in their own coordinates, the first cell's centre at 0: the
  // values of x and y appear only in the tics' labels.
  s += "set xrange [-0.5:" + number(static_cast<double>(nx) - 0.5) + "]\n";
  s += "set yrange [-0.5:" + number(static_cast<double>(ny) - 0.5) + "]\n";
  s += "set tics out\n";
  s += "set xtics " + tic_list(x_tics) + "\n";
  s += "set ytics " + tic_list(y_tics) + "\n";
  s += "set cbrange [0:1]\n";
  s += "set cbtics " + tic_list(bar_tics) + "\n";
  s += "set palette defined (";
  constexpr std::size_t kColours = std::size(kPalette);
  for (std::size_t i = 0; i < kColours; ++i) {
    if (i) s += ", ";
    s += number(static_cast<double>(i) / (kColours - 1)) + " " + colour(kPalette[i]);
  }
  s += ")\n";
  s += "set colorbox vertical user origin screen " + number(l.bar_left / o.width) + ", " +
       number(l.bottom / o.height) + " size screen " +
       number((l.bar_right - l.bar_left) / o.width) + ", " + number(height / o.height) + "\n";
  const double middle_x = (l.left + l.right) / 2, middle_y = (l.bottom + l.top) / 2;
  s += "set label 1 " + gnuplot_string(o.title) + at_screen(o.width / 2.0, l.title_y, o) +
       " center\n";
  s += "set label 2 \"x\"" + at_screen(middle_x, l.x_label_y, o) + " center\n";
  s += "set label 3 \"y\"" + at_screen(l.y_label_x, middle_y, o) + " center rotate by 90\n";
  s += "set label 4 " + gnuplot_string(scale_title(scale)) + at_screen(l.bar_label_x, middle_y, o) +
       " center rotate by 90\n";
  if (has_mask_) {
    s += "set key" + at_screen(l.right, l.key_y, o) + " right center samplen 1.5 noautotitle\n";
  } else {
    s += "unset key\n";
  }

  const std::string array = "binary array=(" + std::to_string(cells_x_) + "," +
                            std::to_string(cells_y_) + ") scan=yx endian=" + kEndian;
  const std::string place = " dx=" + number(nx == 1 ? 0.5 : 1) +
                            " dy=" + number(ny == 1 ? 0.5 : 1) + " origin=(" +
                            number(nx == 1 ? -0.25 : 0) + "," + number(ny == 1 ? -0.25 : 0) + ")";
  const char* drawn = vector_cells ? " pixels notitle" : " notitle";
  // Cells whose u is not a number are blank in the map, and coloured by a
  // second image over it, opaque there and clear elsewhere.
  s += "plot '-' " + array + " format='%float64'" + place + " with image" + drawn;
  if (has_mask_) {
    s += ", '-' " + array + " format='%uchar'" + place + " with rgbalpha" + drawn;
    s += ", keyentry with boxes fillstyle solid 1.0 border lc rgb \"black\" fc rgb " +
         colour(kNotANumberColour) + " title \"not a number\"";
  }
  s += "\n";
}

std::size_t PlotScript::read(char* buffer, std::size_t size) {
  std::size_t n = 0;
  while (n < size) {
    if (staged_at_ < staged_size_) {
      const std::size_t got = std::min(size - n, staged_size_ - staged_at_);
      std::memcpy(buffer + n, staged_ + staged_at_, got);
      staged_at_ += got;
      n += got;
      continue;
    }
    if (phase_ == 3) break;
    const std::size_t total = phase_ == 0 ? commands_.size() : cells_x_ * cells_y_;
    if (at_ == total) {
      at_ = 0;
      phase_ = phase_ == 0 ? 1 : phase_ == 1 && has_mask_ ? 2 : 3;
      continue;
    }
    if (phase_ == 0) {
      const std::size_t got = std::min(size - n, commands_.size() - at_);
      std::memcpy(buffer + n, commands_.data() + at_, got);
      at_ += got;
      n += got;
    } else if (const std::size_t got = read_cells(buffer + n, size - n); got != 0) {
      n += got;
    } else {
      staged_size_ = read_cells(staged_, sizeof staged_);
      staged_at_ = 0;
    }
  }
  return n;
}

double PlotScript::cell(std::size_t k) const {
  const std::size_t ix = grid_.nx() == 1 ? 0 : k / cells_y_;
  const std::size_t iy = grid_.ny() == 1 ? 0 : k % cells_y_;
  return grid_.at(ix, iy);
}

// The cells one column of y after another (scan=yx). First their places on
// the colour bar, NaN where there is no number; then the mask: red, green,
// blue and opacity, the grey of "not a number" where u is not one, clear
// elsewhere.
std::size_t PlotScript::read_cells(char* buffer, std::size_t size) {
  constexpr std::size_t kMaskBytes = 4;
  const bool values = phase_ == 1;
  const std::size_t bytes = values ? sizeof(double) : kMaskBytes;
  const std::size_t total = cells_x_ * cells_y_;
  std::size_t n = 0;
  for (; at_ < total && n + bytes <= size; ++at_, n += bytes) {
    const double u = cell(at_);
    if (values) {
      const double p = std::isnan(u) ? u : scale_.position(u);
      std::memcpy(buffer + n, &p, sizeof p);
    } else {
      const bool marked = std::isnan(u) && !is_missing(u);
      const unsigned char rgba[kMaskBytes] = {
          static_cast<unsigned char>(marked ? kNotANumberColour >> 16 : 0),
          static_cast<unsigned char>(marked ? (kNotANumberColour >> 8) & 0xFF : 0),
          static_cast<unsigned char>(marked ? kNotANumberColour & 0xFF : 0),
          static_cast<unsigned char>(marked ? 0xFF : 0)};
      std::memcpy(buffer + n, rgba, kMaskBytes);
    }
  }
  return n;
}

}  // namespace tabplot
