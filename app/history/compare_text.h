// The texts and small decisions of comparing the present with a history
// stop: the default stop, the stop under a drag, the change mark and where
// it fits, the legend, titles, the "since" line and the note about the
// growth windows the engine keeps (1 h, 24 h and 7 d).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/chart/patch.h"
#include "app/format/calendar.h"

namespace brevane::kit::CompareText {

using Legend = std::vector<std::pair<std::string, std::string>>;

inline const std::pair<std::string, std::string> approximateLegend{
    "\u2248", "approximate"};
inline constexpr std::string_view approximate =
    "approximate until the next full scan";

// The stop labelled "24h", else the one before now; none under 2 labels.
std::optional<int> defaultIndex(
    const std::vector<std::optional<std::string>>& labels);
// The stop under x of a bar `width` wide: any stop but the last (now).
std::optional<int> dragIndex(double x, double width, int stops);
// "▲", "▼", or "≈" when unsure; none under 100 MB.
std::optional<std::string> glyph(double change, double unit, bool unsure);
// The outline's centre when a side x side square around it lies inside.
std::optional<Point> glyphCenter(const std::vector<Point>& points, double side);
// The same where clear holds there (the glyph would cover nothing that must
// stay readable); else the point nearest the centre, on a grid of half a
// side or finer, where the square lies inside and clear holds; none when
// the centre has no room or no point is clear.
std::optional<Point> glyphCenter(const std::vector<Point>& points, double side,
                                 const std::function<bool(Point)>& clear);
Legend legend(bool withApproximate);
// A window of hours as shown: "36h" is "36 h", "48h" is "2 d"; any text
// that is not hours plus one letter is shown as it is.
std::string window(std::string_view w);
// "Wed 14:05" in the calendar's zone.
std::string when(DateTime date, const Calendar& calendar);
// "24h (Wed 14:05)", or the label alone without a date.
std::string item(std::string_view label, std::optional<DateTime> at,
                 const Calendar& calendar);
// "Compared with " and the item.
std::string title(std::string_view label, std::optional<DateTime> at,
                  const Calendar& calendar);
// "+1.5 GB since Wed 14:05 (3 h)".
std::string since(std::int64_t change, std::optional<DateTime> at,
                  std::optional<std::string_view> label,
                  const Calendar& calendar);
// The kept window nearest to a base of hours ("36h"); "24h" without one.
std::string chipsBase(const std::optional<std::string>& base);
std::string chipsBase(double ageHours);
// Why a base that is not a kept window shows the nearest one instead.
std::optional<std::string> chipsNote(const std::optional<std::string>& base);

}  // namespace brevane::kit::CompareText
