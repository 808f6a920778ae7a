// The colour scale of u and the tics of the axes: which scale the data call
// for, where each value falls on it, and the labels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "grid.h"

namespace tabplot {

enum class ScaleKind { linear, log, symlog };

// Values spanning this factor or more call for a logarithmic scale.
inline constexpr double kDecadesForLog = 1e3;
// The symmetric logarithm is linear for about this share of the smallest
// magnitudes, so that values near 0 neither crowd the scale nor vanish.
inline constexpr double kLinearShare = 0.05;

struct ScaleRequest {
  std::optional<ScaleKind> kind;    // --scale; chosen from the data when absent
  std::optional<double> low, high;  // --range; the data's own when absent
};

// u from `low` to `high` onto 0 to 1. The symmetric logarithm is asinh of
// u / (2 width): linear within about ±width, logarithmic beyond it.
struct ColourScale {
  ScaleKind kind = ScaleKind::linear;
  double low = 0, high = 1;
  double width = 1;             // symlog: the linear part's half-width, a power of ten
  double offset = 0, span = 1;  // of the transformed values

  double transformed(double u) const;
  // 0 to 1; values beyond the range at its ends.
  double position(double u) const;
};

// The scale for the cells summed up in `s` (at least one number), or a
// message on what the request asks that cannot be drawn. `warning` tells of
// cells that the scale can show only at an end.
std::optional<ColourScale> choose_scale(const Summary& s, const ScaleRequest& request,
                                        std::string& error, std::string& warning);

// The colour bar's title, naming the scale.
std::string scale_title(const ColourScale& scale);

struct Tic {
  double position;  // colour bar: 0 to 1; axes: in cells, the first cell's centre at 0
  std::string label;
};

// Labels for the colour bar, at least `gap` apart (bar lengths, 0 to 1).
std::vector<Tic> colour_tics(const ColourScale& scale, double gap);

// Tics of an axis whose cells are centred on `values` (ascending), as many
// as fit `length_em` (the axis's length in font sizes) side by side
// (`horizontal`) or one above the other.
std::vector<Tic> axis_tics(const std::vector<double>& values, double length_em, bool horizontal);

// What makes an axis impossible to draw, or empty: values spanning more
// than doubles reach, or closer together than labels can tell apart.
std::string axis_problem(const std::vector<double>& values, char name);

// Width of `text` in the sans-serif font, in font sizes, erring wide.
double text_em(const std::string& text);

}  // namespace tabplot
