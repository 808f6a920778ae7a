// The gnuplot script that draws a grid: the commands, then the data inline
// after the plot command as native doubles (gnuplot reads text data a
// thousand times slower), the picture on gnuplot's standard output, no name
// of a file anywhere in it.
#pragma once

#include <string>
#include <string_view>

#include "rows.h"

namespace tabplot {

enum class Format { png, svg };

struct PlotOptions {
  Format format = Format::png;
  std::string title;
  int width = 800;
  int height = 600;
};

// `text` as a gnuplot string literal that no byte of it can leave: single
// quotes (inside which only a doubled quote is special), control characters
// and bytes that are not UTF-8 shown as '?'.
std::string gnuplot_string(std::string_view text);

// The whole script, its binary data last. The grid must hold at least one
// number.
std::string plot_script(const Grid& grid, const PlotOptions& options);

}  // namespace tabplot
