/*
 * Supplies the wording and small geometry for comparing against an earlier point in time. Index
 * helpers choose a stop, glyph helpers pick a mark and a place for it inside an outline, and text
 * helpers word dates, changes and windows. The chip functions map a base to the closest of three
 * fixed windows, and the note explains that choice when the base is not itself one of them. No
 * state passes between calls beyond constants and one cached pattern.
 */
#include "app/history/compare_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "app/chart/change_part.h"
#include "app/format/format.h"

namespace brevane::kit::CompareText {
namespace {

struct Window {
  std::string_view label;
  double hours;
};
// Ordered from short to long, which settles ties in nearest(). chipsNote repeats these hours as
// literals, so the two must change together.
constexpr std::array<Window, 3> kWindows{{{"1h", 1}, {"24h", 24}, {"7d", 168}}};

// The number before a base's unit letter ("36" of "36h").
std::optional<double> hoursOf(const std::optional<std::string>& base) {
  // An empty base must leave here, since size() - 1 would wrap below.
  if (!base || base->empty()) return std::nullopt;
  const std::string_view digits(base->data(), base->size() - 1);
  double value = 0;
  auto [end, err] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars also accepts "inf" and "nan", which have no nearest window.
  if (err != std::errc() || end != digits.data() + digits.size() ||
      digits.empty() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

const Window& nearest(double hours) {
  const Window* best = &kWindows[0];
  for (const Window& w : kWindows) {
    // Strictly less, so a tie keeps the shorter window: 12.5 hours is 11.5 from both 1 and 24 and
    // gives "1h".
    if (std::abs(w.hours - hours) < std::abs(best->hours - hours)) best = &w;
  }
  return *best;
}

// Even-odd: a ray to the left crosses the border an odd number of times.
bool inside(const std::vector<Point>& points, Point p) {
  bool in = false;
  for (std::size_t j = 0; j < points.size(); ++j) {
    const Point a = points[j];
    const Point b = points[(j + 1) % points.size()];
    // Counting just one end of an edge as above makes a ray through a shared corner meet it
    // consistently. Horizontal edges are skipped too, so the division below never has a zero
    // height.
    if ((a.y > p.y) == (b.y > p.y)) continue;
    const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x < p.x) in = !in;
  }
  return in;
}

// The side x side square around c lies inside: its centre and corners do.
bool squareInside(const std::vector<Point>& points, Point c, double side) {
  const double h = side / 2;
  for (Point p : {c, Point{c.x - h, c.y - h}, Point{c.x + h, c.y - h},
                  Point{c.x - h, c.y + h}, Point{c.x + h, c.y + h}}) {
    if (!inside(points, p)) return false;
  }
  return true;
}

const DatePattern& weekdayTime() {
  // Built on the first call and kept, so the pattern is translated once.
  static const DatePattern kPattern("EEE HH:mm");
  return kPattern;
}

}  // namespace

std::optional<int> defaultIndex(
    const std::vector<std::optional<std::string>>& labels) {
  if (labels.size() < 2) return std::nullopt;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] == "24h") return static_cast<int>(i);
  }
  // Without a "24h" label the last but one is taken: three labels give index 1.
  return static_cast<int>(labels.size()) - 2;
}

std::optional<int> dragIndex(double x, double width, int stops) {
  if (stops < 2 || !(width > 0) || !std::isfinite(x)) return std::nullopt;
  // With 5 stops over a width of 100, x = 50 gives 2, while x = 100 gives 4 and is held to 3, so
  // the last stop is never returned. The clamp works in doubles, before the cast, so a drag far
  // outside cannot overflow int.
  const double i = std::round(x / width * (stops - 1));
  return static_cast<int>(std::clamp(i, 0.0, double(stops - 2)));
}

std::optional<std::string> glyph(double change, double unit, bool unsure) {
  // Negated so that a NaN change gets no glyph.
  if (!(std::abs(change) * unit >= Instrument::kLeastChange)) {
    return std::nullopt;
  }
  if (unsure) return "\u2248";
  return change > 0 ? "\u25B2" : "\u25BC";
}

std::optional<Point> glyphCenter(const std::vector<Point>& points,
                                 double side) {
  if (points.size() < 3) return std::nullopt;
  Point c;
  for (const Point& p : points) {
    c.x += p.x;
    c.y += p.y;
  }
  c.x /= static_cast<double>(points.size());
  c.y /= static_cast<double>(points.size());
  // The mean of the corners can fall outside a concave outline, or too close to a border for the
  // square.
  if (!squareInside(points, c, side)) return std::nullopt;
  return c;
}

std::optional<Point> glyphCenter(const std::vector<Point>& points, double side,
                                 const std::function<bool(Point)>& clear) {
  const std::optional<Point> centre = glyphCenter(points, side);
  // No centre means no search. Past this line the outline has at least three points, so points[0]
  // exists.
  if (!centre || clear(*centre)) return centre;
  double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  // Half a side apart, or wider on a large outline: a few thousand points
  // at most.
  constexpr double kMostPoints = 4096;
  // For side 10 in a 1000 by 1000 box, the root is 1000 / 64 = 15.625 and beats 5, giving about 64
  // by 64 points.
  const double step =
      std::max(side / 2, std::sqrt((x1 - x0) * (y1 - y0) / kMostPoints));
  // The step is a divisor below, and its quotients are cast to long.
  if (!std::isfinite(step) || !(step > 0)) return std::nullopt;
  // The whole steps from the centre that keep the square within [lo, hi].
  const auto span = [&](double lo, double hi, double from) {
    // Rounds inward at both ends: for 0 to 100 from 50, with side 20 and step 10, the offsets run
    // from -4 to 4, so the centres run from 10 to 90.
    return std::pair(
        static_cast<long>(std::ceil((lo + side / 2 - from) / step)),
        static_cast<long>(std::floor((hi - side / 2 - from) / step)));
  };
  const auto [i0, i1] = span(x0, x1, centre->x);
  const auto [j0, j1] = span(y0, y1, centre->y);
  std::vector<Point> grid;
  for (long j = j0; j <= j1; ++j) {
    for (long i = i0; i <= i1; ++i) {
      if (i == 0 && j == 0) continue;
      grid.push_back({centre->x + static_cast<double>(i) * step,
                      centre->y + static_cast<double>(j) * step});
    }
  }
  const auto away = [&](const Point& p) {
    return std::hypot(p.x - centre->x, p.y - centre->y);
  };
  // Nearest first, so the first point accepted below is the closest on the grid; the stable sort
  // settles equal distances by loop order, the same way each time.
  std::ranges::stable_sort(grid, {}, away);
  for (const Point& p : grid) {
    // clear() is asked only about points where the square already fits.
    if (squareInside(points, p, side) && clear(p)) return p;
  }
  return std::nullopt;
}

Legend legend(bool withApproximate) {
  Legend out{{"\u25B2", "grew"},
             {"\u25BC", "shrank"},
             {"\u25A8", "shared with other folders"},
             {"\u25A0", "little or no change"}};
  // Goes third, straight after "shrank".
  if (withApproximate) out.insert(out.begin() + 2, approximateLegend);
  return out;
}

std::string window(std::string_view w) {
  if (w.size() < 2) return std::string(w);
  const std::string_view digits = w.substr(0, w.size() - 1);
  long long n = 0;
  const char* first = digits.data();
  // from_chars takes no leading plus. The size check above ensures there is a character to look
  // at.
  if (*first == '+') ++first;
  auto [end, err] = std::from_chars(first, digits.data() + digits.size(), n);
  if (err != std::errc() || end != digits.data() + digits.size()) {
    return std::string(w);
  }
  // "24h" stays "24 h" and "36h" is "36 h", but "168h" is whole days from 48 up and becomes "7 d".
  if (n < 48 || n % 24 != 0) return std::to_string(n) + " h";
  return std::to_string(n / 24) + " d";
}

std::string when(DateTime date, const Calendar& calendar) {
  return calendar.format(date, weekdayTime());
}

std::string item(std::string_view label, std::optional<DateTime> at,
                 const Calendar& calendar) {
  std::string out(label);
  if (at) out += " (" + when(*at, calendar) + ")";
  return out;
}

std::string title(std::string_view label, std::optional<DateTime> at,
                  const Calendar& calendar) {
  return "Compared with " + item(label, at, calendar);
}

std::string since(std::int64_t change, std::optional<DateTime> at,
                  std::optional<std::string_view> label,
                  const Calendar& calendar) {
  std::string out;
  if (change == 0) {
    out = "0 B";
  } else {
    // The magnitude in unsigned arithmetic: -INT64_MIN does not fit.
    const auto bits = static_cast<std::uint64_t>(change);
    const std::uint64_t magnitude = change < 0 ? ~bits + 1 : bits;
    out = (change > 0 ? "+" : "\u2212") + Format::size(magnitude);
  }
  if (at) out += " since " + when(*at, calendar);
  if (label) {
    std::string plain(*label);
    // Removes each " ago", so "24 h ago" after a date reads "(24 h)".
    for (std::size_t p; (p = plain.find(" ago")) != std::string::npos;) {
      plain.erase(p, 4);
    }
    out += " (" + plain + ")";
  }
  return out;
}

std::string chipsBase(const std::optional<std::string>& base) {
  auto hours = hoursOf(base);
  // A missing or unreadable base falls back to a day.
  if (!hours) return "24h";
  return std::string(nearest(*hours).label);
}

std::string chipsBase(double ageHours) {
  return std::string(nearest(ageHours).label);
}

std::optional<std::string> chipsNote(const std::optional<std::string>& base) {
  auto hours = hoursOf(base);
  if (!hours || *hours == 1 || *hours == 24 || *hours == 168) {
    return std::nullopt;
  }
  const Window& near = nearest(*hours);
  // window() takes the number before the last letter as hours, so "7d" would read "7 h"; "168h"
  // gives "7 d".
  const std::string nearText =
      near.label == "7d" ? "168h" : std::string(near.label);
  // For "100h" the distances are 99, 76 and 68, so the note names 7 d as the nearest to 100 h.
  return "Growth " + window(nearText) + ": the nearest to " + window(*base) +
         ". Brevane keeps growth for 1 h, 24 h and 7 d.";
}

}  // namespace brevane::kit::CompareText
