/*
 * Computes the explain panel's geometry, draws its ribbons as SVG paths and words its caption.
 * explainLayout() fixes one scale for the folder bar and the shown rows, then walks the places in
 * order, handing each the next stretch of the shared part. ribbonSVG() needs nothing but a row
 * from that layout. explainCaption() works from the same input on its own, without the layout.
 */
#include "app/texts/explain_ribbon.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/format/format.h"
#include "app/format/whole_bytes.h"

namespace brevane::kit::Instrument {

namespace {

// Rows are a bar high with this much room between them.
constexpr double kRowGap = 22;
// The loop keeps at least one character, so "/" stays "/", while "/y/B/" gives "B" and "D" is
// returned whole. The result is a view into path and must not outlive it.
std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return path;
  return path.substr(slash + 1);
}

std::string Size(double value, double unit) {
  return Format::size(wholeBytes(value * unit));
}

}  // namespace

ExplainLayout explainLayout(const ExplainInput& input, double W, double x0,
                            double y0, double bar, double gap) {
  const int count = static_cast<int>(input.places.size());
  const int shown = std::min(count, kExplainRows);
  double widest = input.distinct;
  for (int i = 0; i < shown; ++i) {
    widest = std::max(widest, input.places[i].total);
  }
  ExplainLayout out;
  const double scale = (W - x0) / widest;
  // Nothing with a size (or no width): a division by zero would put NaN
  // into every rectangle and path.
  if (!(widest > 0) || !std::isfinite(scale)) {
    out.folder = out.free = out.shared = {x0, x0, y0, y0 + bar};
    out.more = count;
    out.height = bar;
    return out;
  }
  out.scale = scale;
  out.more = count - shown;
  const double top = y0 + bar;
  const double u = x0 + input.exclusive * scale;
  const double end = x0 + input.distinct * scale;
  out.folder = {x0, end, y0, top};
  out.free = {x0, u, y0, top};
  out.shared = {u, end, y0, top};
  // Left end of the next place's stretch, starting where the exclusive part ends.
  double w = u;
  for (int i = 0; i < shown; ++i) {
    const ExplainInput::Place& place = input.places[i];
    const double rowTop = top + gap + (bar + kRowGap) * i;
    const double width = place.bytes * scale;
    ExplainRow row{.place = place};
    row.whole = {x0, x0 + place.total * scale, rowTop, rowTop + bar};
    // The slice starts under its stretch where it can, but must end within the place's own bar.
    // With w = 141, a bar ending at 71 and a width of 60, it is pushed left to 11.
    const double left = std::min(row.whole.x1 - width, std::max(x0, w));
    row.slice = {left, left + width, rowTop, rowTop + bar};
    row.from = {w, w + width};
    w += width;
    row.ribbonTop = top;
    row.ribbonBottom = rowTop;
    out.rows.push_back(std::move(row));
  }
  out.height = out.rows.empty() ? bar : out.rows.back().whole.y1 - y0;
  return out;
}

std::string ribbonSVG(const ExplainRow& row) {
  const std::string f0 = svgNumber(row.from.first);
  const std::string f1 = svgNumber(row.from.second);
  const std::string sx0 = svgNumber(row.slice.x0);
  const std::string sx1 = svgNumber(row.slice.x1);
  const std::string top = svgNumber(row.ribbonTop);
  const std::string bottom = svgNumber(row.ribbonBottom);
  // The control points share this height and take their x from the curve's ends, which makes both
  // tangents vertical.
  const std::string mid = svgNumber((row.ribbonTop + row.ribbonBottom) * 0.5);
  return "M" + f0 + " " + top + "C" + f0 + " " + mid + " " + sx0 + " " + mid +
         " " + sx0 + " " + bottom + "L" + sx1 + " " + bottom + "C" + sx1 + " " +
         mid + " " + f1 + " " + mid + " " + f1 + " " + top + "Z";
}

std::string explainCaption(const ExplainInput& input, double unit) {
  std::string out = "Deleting frees ≈ " + Size(input.exclusive, unit) + " of " +
                    Size(input.distinct, unit) + ".";
  // Told exactly as the picture draws it: any shared part has its label
  // there, so the sentence never says that nothing else uses it. Where the
  // engine found no place (its search ran out of time) it is still shared.
  const double shared =
      std::max(std::max(input.distinct, 0.0) - std::max(input.exclusive, 0.0),
               0.0) *
      unit;
  const auto& places = input.places;
  // Negative sizes were raised to 0 before subtracting, so -5 and -9 leave nothing shared.
  if (!(shared > 0)) return out + " Nothing else uses its blocks.";
  // shared is in bytes already, so the unit here is 1; passing unit would scale it twice.
  out += " " + Size(shared, 1);
  if (places.empty()) return out + " is also used elsewhere.";
  out += " is shared with ";
  out += LastComponent(places[0].path);
  if (places.size() >= 2) {
    out += " and ";
    out += LastComponent(places[1].path);
  }
  if (places.size() >= 3) {
    out += " and " + std::to_string(places.size() - 2) + " more";
  }
  return out + ".";
}

}  // namespace brevane::kit::Instrument
