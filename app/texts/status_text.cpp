/*
 * Words one forecast for three places through the same small predicates, so banner, title and
 * badge agree on what counts as collecting, full or lacking a window. The order of the checks
 * matters: collecting is settled before full, because a forecast without samples may carry a free
 * space of 0. Rate and time left come into play only after those checks.
 */
#include "app/texts/status_text.h"

#include <fmt/format.h>

#include <cmath>

#include "app/format/format.h"

namespace brevane::kit::StatusText {
namespace {

// A missing severity counts as 0, and values above 3 stay critical.
Tone ToneOf(const Forecast& f) {
  const std::int64_t severity = f.severity.value_or(0);
  if (severity >= 3) return Tone::critical;
  if (severity == 2) return Tone::warn;
  if (severity == 1) return Tone::watch;
  return Tone::ok;
}

bool Collecting(const Forecast& f) { return !f.samples || *f.samples <= 0; }
// Unknown free space isn't a full disk, since an empty optional doesn't equal 0.
bool Full(const Forecast& f) { return f.avail == std::uint64_t{0}; }
bool NoWindow(const Forecast& f) {
  return !f.primaryWindow || f.primaryWindow->empty();
}

// "24h" reads "24 h", "7d" "7 d", "all" "whole-history".
std::string WindowText(std::string_view w) {
  if (w == "all") return "whole-history";
  std::string out;
  for (const char c : w) {
    if (c == 'h' || c == 'd') out += ' ';
    out += c;
  }
  return out;
}

std::string RateText(std::optional<std::string_view> window) {
  if (!window) return "today's rate";
  return "the " + WindowText(*window) + " rate";
}

// "under an hour", "~1 hour", "~5 hours", "~1.5 days".
std::string TimeLeft(double seconds) {
  // The unit follows the rounded hours: 1799 s rounds to 0, 3600 s to 1, and 23.5 h to 24, which
  // moves on to days and reads "~1.0 days". The value stays a double, as a huge estimate wouldn't
  // fit an integer.
  const double h = std::round(seconds / 3600);
  if (h < 1) return "under an hour";
  if (h < 24) return fmt::format("~{:.0f} {}", h, h == 1 ? "hour" : "hours");
  return fmt::format("~{:.1f} days", seconds / 86400);
}

}  // namespace

std::optional<Banner> banner(const std::optional<Forecast>& forecast,
                             std::optional<std::string_view> window) {
  if (!forecast) return std::nullopt;
  const Forecast& f = *forecast;
  if (Collecting(f)) return Banner{"Forecast: collecting history", Tone::ok};
  if (Full(f)) return Banner{"Disk is full", Tone::critical};
  if (NoWindow(f)) return Banner{"Forecast: collecting history", Tone::ok};
  // A filling disk without an estimate falls through to "Not filling", as there is no time to
  // give.
  if (f.filling == true && f.etaFullS) {
    return Banner{
        "Full in " + TimeLeft(*f.etaFullS) + " at " + RateText(window),
        ToneOf(f)};
  }
  if (!window) return Banner{"Not filling", ToneOf(f)};
  return Banner{"Not filling at " + RateText(window), ToneOf(f)};
}

std::optional<std::string> menuBar(MenuBarStyle style,
                                   std::optional<std::uint64_t> avail,
                                   const std::optional<Forecast>& forecast) {
  switch (style) {
    case MenuBarStyle::icon:
      return std::nullopt;
    case MenuBarStyle::free:
      if (!avail) return std::nullopt;
      return Format::compact(*avail);
    case MenuBarStyle::timeToFull:
      break;
  }
  if (!forecast || Collecting(*forecast)) return std::nullopt;
  // Free space comes from the argument here, not from the forecast as in banner.
  if (avail == std::uint64_t{0}) return "full";
  if (NoWindow(*forecast)) return std::nullopt;
  if (forecast->filling != true || !forecast->etaFullS) return "not filling";
  const double seconds = *forecast->etaFullS;
  const double h = std::round(seconds / 3600);
  if (h < 1) return "<1h";
  if (h < 24) return fmt::format("{:.0f}h", h);
  // Whole days: 36 h is 1.5 days and gives "2d", where the banner says "~1.5 days".
  return fmt::format("{:.0f}d", std::round(seconds / 86400));
}

std::optional<Tone> badge(const std::optional<Forecast>& forecast) {
  if (!forecast) return std::nullopt;
  // A full disk is critical even without a severity, so this check has to come before the next
  // one.
  if (Full(*forecast) && !Collecting(*forecast)) return Tone::critical;
  if (!forecast->severity) return std::nullopt;
  const Tone tone = ToneOf(*forecast);
  if (tone == Tone::critical || tone == Tone::warn) return tone;
  return std::nullopt;
}

}  // namespace brevane::kit::StatusText
