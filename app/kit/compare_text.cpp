/*
 * Makes the small choices and the wording of a comparison: the stop compared by default or by a
 * drag, the glyph for a change and whether it fits its shape, and the texts for a base and a
 * change. A base is a short text such as "36h"; hoursOf reads it and `nearest` maps it to one of
 * three windows. chipsBase and chipsNote both go through these two, so the chosen chip and its
 * note agree.
 */
#include "kit/compare_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "kit/change_part.h"
#include "kit/format.h"

namespace brevane::kit::CompareText {
namespace {

struct Window {
  std::string_view label;
  double hours;
};
constexpr std::array<Window, 3> kWindows{{{"1h", 1}, {"24h", 24}, {"7d", 168}}};

// The number before a base's unit letter ("36" of "36h").
std::optional<double> hoursOf(const std::optional<std::string>& base) {
  // Emptiness is ruled out first, since size() - 1 below would wrap around.
  if (!base || base->empty()) return std::nullopt;
  const std::string_view digits(base->data(), base->size() - 1);
  double value = 0;
  auto [end, err] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // All the digits must be used up, so "3xh" is refused. from_chars also accepts "inf" and "nan",
  // hence the finite test.
  if (err != std::errc() || end != digits.data() + digits.size() ||
      digits.empty() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

const Window& nearest(double hours) {
  const Window* best = &kWindows[0];
  for (const Window& w : kWindows) {
    // Strictly less keeps the shorter window on a tie: 12.5 h is 11.5 h from both 1 and 24 and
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
    // Only edges with ends on different sides of the ray's height count. This skips level edges,
    // so the division below never meets a zero b.y - a.y.
    if ((a.y > p.y) == (b.y > p.y)) continue;
    const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x < p.x) in = !in;
  }
  return in;
}

const DatePattern& weekdayTime() {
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
  // The last but one, which exists because there are at least two labels: four labels give index
  // 2.
  return static_cast<int>(labels.size()) - 2;
}

std::optional<int> dragIndex(double x, double width, int stops) {
  // The negated comparison also turns away a NaN width.
  if (stops < 2 || !(width > 0) || !std::isfinite(x)) return std::nullopt;
  const double i = std::round(x / width * (stops - 1));
  // The last stop cannot be picked: with 5 stops over a width of 200, x = 120 gives 2.4 and so 2,
  // while x = 200 gives 4 and is cut to 3. Clamping before the cast keeps a far drag within int.
  return static_cast<int>(std::clamp(i, 0.0, double(stops - 2)));
}

std::optional<std::string> glyph(double change, double unit, bool unsure) {
  // Negated so that a NaN change gives no glyph.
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
  const double h = side / 2;
  // The average of the corners can lie outside a concave shape, so it is tested along with the
  // four corners of the glyph's square.
  for (Point p : {c, Point{c.x - h, c.y - h}, Point{c.x + h, c.y - h},
                  Point{c.x - h, c.y + h}, Point{c.x + h, c.y + h}}) {
    if (!inside(points, p)) return std::nullopt;
  }
  return c;
}

Legend legend(bool withApproximate) {
  Legend out{{"\u25B2", "grew"},
             {"\u25BC", "shrank"},
             {"\u25A8", "shared with other folders"},
             {"\u25A0", "little or no change"}};
  if (withApproximate) out.insert(out.begin() + 2, approximateLegend);
  return out;
}

std::string window(std::string_view w) {
  if (w.size() < 2) return std::string(w);
  const std::string_view digits = w.substr(0, w.size() - 1);
  long long n = 0;
  const char* first = digits.data();
  // from_chars does not accept a leading plus.
  if (*first == '+') ++first;
  auto [end, err] = std::from_chars(first, digits.data() + digits.size(), n);
  if (err != std::errc() || end != digits.data() + digits.size()) {
    return std::string(w);
  }
  // Days are used from two on and only when whole: "24h" gives "24 h", "48h" gives "2 d" and "50h"
  // gives "50 h".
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
    // 4 is the length of " ago", so "26 h ago" becomes "26 h".
    for (std::size_t p; (p = plain.find(" ago")) != std::string::npos;) {
      plain.erase(p, 4);
    }
    out += " (" + plain + ")";
  }
  return out;
}

std::string chipsBase(const std::optional<std::string>& base) {
  auto hours = hoursOf(base);
  if (!hours) return "24h";
  return std::string(nearest(*hours).label);
}

std::string chipsBase(double ageHours) {
  return std::string(nearest(ageHours).label);
}

std::optional<std::string> chipsNote(const std::optional<std::string>& base) {
  auto hours = hoursOf(base);
  // A base that is itself one of the windows needs no note.
  if (!hours || *hours == 1 || *hours == 24 || *hours == 168) {
    return std::nullopt;
  }
  const Window& near = nearest(*hours);
  // `window` takes its number as hours, so "7d" would come out as "7 h"; "168h" comes out as "7
  // d".
  const std::string nearText =
      near.label == "7d" ? "168h" : std::string(near.label);
  return "Growth " + window(nearText) + ": the nearest to " + window(*base) +
         ". Brevane keeps growth for 1 h, 24 h and 7 d.";
}

}  // namespace brevane::kit::CompareText
