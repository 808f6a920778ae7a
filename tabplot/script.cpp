// The gnuplot script of a colour map of u over x and y.
#include "script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tabplot {

namespace {

// Length of the UTF-8 sequence that starts `s`, 0 when it is not one.
std::size_t utf8_length(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  unsigned min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  unsigned cp = b0 & (0x7Fu >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void append_number(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%.9g", v);
  out.append(buf, static_cast<std::size_t>(n));
}

// The bytes of a double as gnuplot's binary input reads them by default:
// the machine's own order.
void append_double(std::string& out, double v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}

// Half the spacing of an axis's values, for the cells of the picture: the
// mean step, or `fallback` for an axis with one value.
double half_step(const std::vector<double>& axis, double fallback) {
  if (axis.size() < 2) return fallback;
  return (axis.back() - axis.front()) / static_cast<double>(axis.size() - 1) / 2;
}

void append_range(std::string& out, const char* axis, double low, double high) {
  out += "set ";
  out += axis;
  out += "range [";
  append_number(out, low);
  out += ":";
  append_number(out, high);
  out += "]\n";
}

}  // namespace

std::string gnuplot_string(std::string_view text) {
  std::string out = "'";
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    std::size_t n = 1;
    if (c == '\'') {
      out += "''";
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((n = utf8_length(text)) != 0) {
      out.append(text.substr(0, n));
    } else {
      out += '?';
      n = 1;
    }
    text.remove_prefix(n);
  }
  out += "'";
  return out;
}

std::string plot_script(const Grid& grid, const PlotOptions& options) {
  std::string s;
  s += "set encoding utf8\n";
  s += options.format == Format::png ? "set terminal pngcairo" : "set terminal svg";
  s += " size " + std::to_string(options.width) + "," + std::to_string(options.height);
  s += " noenhanced\n";
  s += "set title " + gnuplot_string(options.title) + "\n";
  s += "set xlabel 'x'\nset ylabel 'y'\nset cblabel 'u'\n";
  s += "set tics out\nset key off\n";

  // Each point is the centre of its cell; an axis with one value gets cells
  // as wide as the other axis's, or of width 1.
  const double hx0 = half_step(grid.xs, 0);
  const double hy0 = half_step(grid.ys, 0);
  const double hx = hx0 > 0 ? hx0 : (hy0 > 0 ? hy0 : 0.5);
  const double hy = hy0 > 0 ? hy0 : hx;
  append_range(s, "x", grid.xs.front() - hx, grid.xs.back() + hx);
  append_range(s, "y", grid.ys.front() - hy, grid.ys.back() + hy);

  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (double v : grid.u) {
    if (std::isnan(v)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  if (!(low < high)) {
    // One value everywhere: a band around it, so the colour bar has a scale.
    const double pad = std::max(1.0, std::fabs(low) / 100);
    low -= pad;
    high += pad;
  }
  append_range(s, "cb", low, high);

  const std::size_t nx = grid.xs.size(), ny = grid.ys.size();
  if (nx >= 2 && ny >= 2) {
    // An image of u, x varying fastest; a NaN is a pixel left blank.
    s += "plot '-' binary array=(" + std::to_string(nx) + "," + std::to_string(ny) +
         ") format='%float64' dx=";
    append_number(s, 2 * hx);
    s += " dy=";
    append_number(s, 2 * hy);
    s += " origin=(";
    append_number(s, grid.xs.front());
    s += ",";
    append_number(s, grid.ys.front());
    s += ") with image\n";
    for (std::size_t iy = 0; iy < ny; ++iy)
      for (std::size_t ix = 0; ix < nx; ++ix) append_double(s, grid.u[ix * ny + iy]);
  } else {
    // An image needs two values on each axis; a single row or column is
    // drawn as boxes of the same cells, from records of x, y and u. A point
    // whose u is NaN is not drawn.
    s += "set style fill solid noborder\n";
    s += "plot '-' binary record=(" + std::to_string(nx * ny) +
         ") format='%float64%float64%float64' using 1:2:(";
    append_number(s, hx);
    s += "):(";
    append_number(s, hy);
    s += "):3 with boxxyerror fillcolor palette\n";
    for (std::size_t ix = 0; ix < nx; ++ix) {
      for (std::size_t iy = 0; iy < ny; ++iy) {
        append_double(s, grid.xs[ix]);
        append_double(s, grid.ys[iy]);
        append_double(s, grid.u[ix * ny + iy]);
      }
    }
  }
  return s;
}

}  // namespace tabplot
