// Colour scales, tics and their labels.
#include "scale.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "text.h"

namespace tabplot {

namespace {

// Steps of tics: 1, 2 or 5 times a power of ten.
struct Step {
  double size;
  int exponent;  // of the power of ten
};

// The smallest step of at least `raw`.
Step nice_step(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return {1, 0};
  int k = static_cast<int>(std::floor(std::log10(raw)));
  for (;; ++k) {
    const double p = std::pow(10.0, k);
    for (double m : {1.0, 2.0, 5.0}) {
      if (m * p >= raw * (1 - 1e-9)) return {m * p, k};
    }
  }
}

std::string printed(const char* format, int digits, double v) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, format, digits, v);
  return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
}

// Labels of one axis: fixed with as many decimals as the step needs below a
// million (whole numbers below a billion), else each with the digits down
// to the step's: 1e+30, 9e+29, 1.5e+34.
std::string tic_label(double v, const Step& step, double magnitude) {
  if (v == 0) return "0";
  const int e = static_cast<int>(std::floor(std::log10(magnitude)));
  if ((e < 6 && step.exponent >= -4) || (e < 9 && step.exponent >= 0)) {
    return printed("%.*f", std::max(0, -step.exponent), v);
  }
  const int digits = static_cast<int>(std::floor(std::log10(std::fabs(v)))) - step.exponent + 1;
  return printed("%.*g", std::clamp(digits, 1, 17), v);
}

// Values i * step within [low, high].
std::vector<double> multiples(double low, double high, double step) {
  std::vector<double> out;
  const double first = std::ceil(low / step - 1e-9), last = std::floor(high / step + 1e-9);
  for (double i = first; i <= last; ++i) out.push_back(i * step);
  return out;
}

// A power of ten (or a sign and one) as a label: 0.001 to 1000 as they
// are, beyond in exponent form: 1e+04, -1e-05.
std::string power_label(double v) {
  const double e = std::fabs(std::log10(std::fabs(v)));
  return printed(e <= 3.5 ? "%.*g" : "%.*e", e <= 3.5 ? 6 : 0, v);
}

// Keeps tics at least `gap` apart, `anchor` (an index) first, then outward.
std::vector<Tic> spaced(std::vector<Tic> tics, std::size_t anchor, double gap) {
  std::vector<Tic> kept;
  if (tics.empty()) return kept;
  std::sort(tics.begin(), tics.end(),
            [](const Tic& a, const Tic& b) { return a.position < b.position; });
  kept.push_back(tics[anchor]);
  double last = tics[anchor].position;
  for (std::size_t i = anchor + 1; i < tics.size(); ++i) {
    if (tics[i].position - last >= gap) {
      kept.push_back(tics[i]);
      last = tics[i].position;
    }
  }
  last = tics[anchor].position;
  for (std::size_t i = anchor; i-- > 0;) {
    if (last - tics[i].position >= gap) {
      kept.push_back(tics[i]);
      last = tics[i].position;
    }
  }
  std::sort(kept.begin(), kept.end(),
            [](const Tic& a, const Tic& b) { return a.position < b.position; });
  return kept;
}

std::vector<Tic> linear_colour_tics(const ColourScale& scale, double gap) {
  // Halved: the range of doubles may be wider than the largest double.
  const double count = std::max(1.0, std::floor(1 / gap));
  const Step step = nice_step((scale.high / 2 - scale.low / 2) / count * 2);
  const double magnitude = std::max(std::fabs(scale.low), std::fabs(scale.high));
  std::vector<Tic> tics;
  for (double v : multiples(scale.low, scale.high, step.size))
    tics.push_back({scale.position(v), tic_label(v, step, magnitude)});
  return spaced(tics, 0, gap);
}

// The magnitude below which a fraction `q` of the nonzero numbers lie, to a
// factor of two.
double magnitude_quantile(const Summary& s, double q) {
  std::uint64_t total = 0;
  for (std::uint64_t n : s.exponents) total += n;
  if (total == 0) return 0;
  const auto target = std::max<std::uint64_t>(
      1, static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(total))));
  std::uint64_t seen = 0;
  for (std::size_t e = 0; e < kExponents; ++e) {
    seen += s.exponents[e];
    if (seen >= target) return std::ldexp(1.0, static_cast<int>(e) + kMinExponent);
  }
  return 0;
}

std::string number(double v) {
  return printed("%.*g", 7, v);
}

}  // namespace

double ColourScale::transformed(double u) const {
  switch (kind) {
    case ScaleKind::linear:
      return u / 2;  // halved, so that no difference of two doubles overflows
    case ScaleKind::log:
      return std::log10(u);
    case ScaleKind::symlog: {
      const double z = u / (2 * width);
      // asinh(z) is ln(2z) where z itself would overflow.
      if (std::isinf(z)) return std::copysign(std::log(std::fabs(u)) - std::log(width), u);
      return std::asinh(z);
    }
  }
  return 0;
}

double ColourScale::position(double u) const {
  if (kind == ScaleKind::log && !(u > 0)) return 0;
  const double p = (transformed(u) - offset) / span;
  return std::clamp(p, 0.0, 1.0);
}

std::optional<ColourScale> choose_scale(const Summary& s, const ScaleRequest& request,
                                        std::string& error, std::string& warning) {
  ColourScale c;
  c.low = request.low.value_or(s.low);
  c.high = request.high.value_or(s.high);
  if (request.low && request.high && !(c.low < c.high)) {
    error =
        "--range: its low end " + number(c.low) + " must lie below its high end " + number(c.high);
    return std::nullopt;
  }
  if (!(c.low <= c.high)) {
    error = "--range: the range " + number(c.low) + " to " + number(c.high) +
            " is empty for this table's values";
    return std::nullopt;
  }
  const double median = magnitude_quantile(s, 0.5);
  const double largest = std::max(std::fabs(c.low), std::fabs(c.high));
  if (request.kind) {
    c.kind = *request.kind;
  } else if (c.low > 0) {
    c.kind = c.high >= c.low * kDecadesForLog ? ScaleKind::log : ScaleKind::linear;
  } else {
    c.kind = largest >= median * kDecadesForLog ? ScaleKind::symlog : ScaleKind::linear;
  }

  if (c.kind == ScaleKind::log) {
    if (request.low && *request.low <= 0) {
      error = "--range: a log scale needs a range above 0, not from " + number(*request.low);
      return std::nullopt;
    }
    if (!(c.high > 0) || !(s.low_positive <= c.high)) {
      error = "a log scale needs values of u above 0; the largest is " + number(s.high);
      return std::nullopt;
    }
    if (!request.low && c.low <= 0) {
      c.low = s.low_positive;
      warning = std::to_string(s.nonpositive) +
                " cells with u at or below 0 are drawn at the bottom of the log scale";
    }
  }
  if (!(c.low < c.high)) {
    // One value everywhere: a band around it, so the bar has a scale.
    const double v = c.low;
    if (c.kind == ScaleKind::log) {
      c.low = v / 10;
      c.high = std::isfinite(v * 10) ? v * 10 : v;
      if (!(c.low < c.high)) c.low = v / 100;
    } else {
      const double pad = v == 0 ? 1 : std::fabs(v) / 100;
      c.low = v - pad;
      c.high = v + pad;
    }
  }
  if (c.kind == ScaleKind::symlog) {
    const double q = magnitude_quantile(s, kLinearShare);
    c.width = q > 0 ? std::pow(10.0, std::floor(std::log10(q))) : 1;
  }
  c.offset = c.transformed(c.low);
  c.span = c.transformed(c.high) - c.offset;
  return c;
}

std::string scale_title(const ColourScale& scale) {
  switch (scale.kind) {
    case ScaleKind::linear:
      return "u (linear scale)";
    case ScaleKind::log:
      return "u (log scale)";
    case ScaleKind::symlog:
      return "u (symmetric log scale, linear within \u00b1" + power_label(scale.width) + ")";
  }
  return "u";
}

std::vector<Tic> colour_tics(const ColourScale& scale, double gap) {
  std::vector<Tic> tics;
  std::size_t anchor = 0;
  if (scale.kind == ScaleKind::log) {
    const double low = std::log10(scale.low), high = std::log10(scale.high);
    const Step every = nice_step(gap * (high - low));
    for (double k : multiples(low, high, std::max(1.0, every.size))) {
      const double v = std::pow(10.0, k);
      tics.push_back({scale.position(v), power_label(v)});
    }
  } else if (scale.kind == ScaleKind::symlog) {
    // Each decade far from 0 takes ln 10 of the transformed span.
    const int every =
        static_cast<int>(std::max(1.0, nice_step(gap * scale.span / std::log(10.0)).size));
    if (scale.low <= 0 && scale.high >= 0) tics.push_back({scale.position(0), "0"});
    for (int j = 0;; j += every) {
      const double v = scale.width * std::pow(10.0, j);
      if (!std::isfinite(v) || (v > scale.high && -v < scale.low)) break;
      if (v <= scale.high && v >= scale.low) tics.push_back({scale.position(v), power_label(v)});
      if (-v >= scale.low && -v <= scale.high)
        tics.push_back({scale.position(-v), power_label(-v)});
    }
    std::sort(tics.begin(), tics.end(),
              [](const Tic& a, const Tic& b) { return a.position < b.position; });
    const auto zero =
        std::find_if(tics.begin(), tics.end(), [](const Tic& t) { return t.label == "0"; });
    anchor = zero == tics.end() ? 0 : static_cast<std::size_t>(zero - tics.begin());
  }
  tics = spaced(tics, std::min(anchor, tics.size()), gap);
  if (tics.size() < 2) return linear_colour_tics(scale, gap);
  return tics;
}

std::vector<Tic> axis_tics(const std::vector<double>& values, double length_em, bool horizontal) {
  const std::size_t n = values.size();
  if (n == 1) return {{0, number(values[0])}};
  const double first_step = values[1] - values[0], last_step = values[n - 1] - values[n - 2];
  const double low = values[0] - first_step / 2, high = values[n - 1] + last_step / 2;
  const double magnitude = std::max(std::fabs(low), std::fabs(high));
  // Cell index of a value: between the cells' centres, and beyond them at
  // the end cells' width.
  auto index_of = [&](double v) {
    if (v <= values[0]) return (v - values[0]) / first_step;
    if (v >= values[n - 1]) return static_cast<double>(n - 1) + (v - values[n - 1]) / last_step;
    const auto k = static_cast<std::size_t>(std::upper_bound(values.begin(), values.end(), v) -
                                            values.begin()) -
                   1;
    return static_cast<double>(k) + (v - values[k]) / (values[k + 1] - values[k]);
  };
  constexpr double kVerticalEm = 2;   // a label and the space above it
  constexpr double kBetweenEm = 1.5;  // between two labels side by side
  std::vector<Tic> tics;
  // No more tics than cells and one: a tic between every two cells says nothing.
  const int most =
      static_cast<int>(std::min<double>(static_cast<double>(n) + 1, length_em / kVerticalEm));
  for (int count = std::max(2, most); count >= 1; --count) {
    const Step step = nice_step((high - low) / count);
    tics.clear();
    double widest = 0;
    for (double v : multiples(low, high, step.size)) {
      tics.push_back({index_of(v), tic_label(v, step, magnitude)});
      widest = std::max(widest, text_em(tics.back().label));
    }
    const double needed =
        static_cast<double>(tics.size()) * (horizontal ? widest + kBetweenEm : kVerticalEm);
    if (needed <= length_em) break;
  }
  return tics;
}

std::string axis_problem(const std::vector<double>& values, char name) {
  const std::size_t n = values.size();
  if (n < 2) return "";
  const double first = values[0], last = values[n - 1];
  const double low = first - (values[1] - first) / 2;
  const double high = last + (last - values[n - 2]) / 2;
  const std::string axis(1, name);
  if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(high - low)) {
    return "the " + axis + " values span more than numbers reach (from " + number(first) + " to " +
           number(last) + ")";
  }
  // Below this, tics cannot be told apart in labels or are not exact.
  constexpr double kRelative = 1e-12;
  constexpr double kAbsolute = 1e-300;
  if (high - low < kAbsolute ||
      high - low < std::max(std::fabs(low), std::fabs(high)) * kRelative) {
    return "the " + axis + " values lie too close together to draw (" + std::to_string(n) +
           " values from " + number(first) + " to " + number(last) + ")";
  }
  return "";
}

double text_em(const std::string& text) {
  // Advances of a wide sans-serif face, in ems.
  double em = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    std::size_t n = 1;
    if (c >= '0' && c <= '9') {
      em += 0.64;
    } else if (c == '.' || c == ',' || c == ' ' || c == ':' || c == 'i' || c == 'l') {
      em += 0.32;
    } else if (c == '-' || c == '(' || c == ')') {
      em += 0.40;
    } else if (c == '+' || c == 'm' || c == 'w' || c == 'M' || c == 'W') {
      em += 0.9;
    } else if ((c >= 'a' && c <= 'z')) {
      em += 0.64;
    } else if (c >= 'A' && c <= 'Z') {
      em += 0.75;
    } else {
      n = std::max<std::size_t>(1, utf8_length(std::string_view(text).substr(i)));
      em += 0.8;
    }
    i += n;
  }
  return em;
}

}  // namespace tabplot
