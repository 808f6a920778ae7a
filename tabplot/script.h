// The gnuplot script that draws a grid: the commands, then the cells as
// native doubles after the plot command (gnuplot reads text data a thousand
// times slower), the picture on gnuplot's standard output, no name of a file
// anywhere in it. The script is produced piece by piece, so the cells are
// never copied.
#pragma once

#include <cstddef>
#include <string>

#include "grid.h"
#include "scale.h"

namespace tabplot {

enum class Format { png, svg };

struct PlotOptions {
  Format format = Format::png;
  std::string title;
  int width = 800;
  int height = 600;
};

// An SVG draws up to this many cells as shapes of their own, sharp at any
// zoom; a larger grid is one embedded image, drawn pixelated.
inline constexpr std::size_t kMaxVectorCells = std::size_t{1} << 14;

// The colour of cells whose u is not a number: a grey far from every colour
// of the palette, the background and the frame.
inline constexpr unsigned kNotANumberColour = 0xA0A0A0;

// The palette, low to high: evenly spaced colours, blended in between.
inline constexpr unsigned kPalette[] = {0x440154, 0x482878, 0x3E4A89, 0x31688E, 0x26828E,
                                        0x1F9E89, 0x35B779, 0x6DCD59, 0xB4DE2C, 0xFDE725};

// The text sizes of the picture, in pixels.
inline constexpr double kFontPixels = 14;

// Where the parts of the picture go, in pixels from its lower left corner.
struct Layout {
  double left, right, bottom, top;                           // the frame of the cells
  double bar_left, bar_right;                                // the colour bar, as high as the frame
  double title_y, key_y, x_label_y, y_label_x, bar_label_x;  // centres of the texts
};

class PlotScript {
 public:
  PlotScript(const Grid& grid, const ColourScale& scale, const PlotOptions& options);

  // The next bytes of the script; 0 once it has all been given.
  std::size_t read(char* buffer, std::size_t size);

  const std::string& commands() const { return commands_; }
  const Layout& layout() const { return layout_; }
  // Whether the picture has an embedded image that must be drawn pixelated.
  bool embeds_image() const { return embeds_image_; }

 private:
  // Whole cells of the current part into `buffer`.
  std::size_t read_cells(char* buffer, std::size_t size);
  // The k-th cell handed to gnuplot.
  double cell(std::size_t k) const;

  const Grid& grid_;
  const ColourScale& scale_;
  std::string commands_;
  Layout layout_{};
  bool embeds_image_ = false;
  bool has_mask_ = false;
  // Cells handed to gnuplot: an axis of one value is given twice, half as
  // wide, as an image needs two on each axis.
  std::size_t cells_x_ = 0, cells_y_ = 0;
  int phase_ = 0;       // commands, values, mask
  std::size_t at_ = 0;  // bytes of the commands, or cells, given so far
  // A cell for a reader with room for less than one.
  char staged_[sizeof(double)] = {};
  std::size_t staged_size_ = 0, staged_at_ = 0;
};

}  // namespace tabplot
