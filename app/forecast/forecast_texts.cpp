/*
 * Words the forecast for people: durations, window names, headlines and crossing labels. Headline,
 * outlook and crossing label all take their durations from span, so they agree on rounding. The
 * badge's window is decided by comparing finished headlines rather than numbers.
 */
#include <cmath>
#include <string>

#include "app/forecast/forecast_chart.h"
#include "app/format/finite_seconds.h"

namespace brevane::kit::ForecastChart {
namespace {

// Callers dereference `fullAt` only after this holds; filling without a known time reads as not
// filling.
bool FullKnown(const Projection& p) { return p.filling && p.fullAt; }

}  // namespace

// Puts a space before the unit, so "24h" becomes "24 h".
std::string windowLabel(std::string_view window) {
  if (window == "all") return "whole-history";
  std::string label;
  for (char c : window) {
    if (c == 'h' || c == 'd') label += ' ';
    label += c;
  }
  return label;
}

int historyDays(const ForecastSeries& series) {
  if (series.samples.empty()) return 1;
  const double seconds =
      FiniteSeconds(series.samples.back().t - series.samples.front().t);
  // Rounds to the nearest day with a minimum of 1: 1.4 days gives 1, 2.5 gives 3.
  const long long days = std::llround(seconds / 86400);
  return days < 2 ? 1 : static_cast<int>(days);
}

std::string headline(const Projection& projection, double now,
                     std::optional<std::string_view> window) {
  const std::string rate =
      window ? "the " + windowLabel(*window) + " rate" : "this rate";
  if (FullKnown(projection)) {
    return "Full in " + span(*projection.fullAt - now) + " at " + rate;
  }
  return "Not filling at " + rate;
}

std::string outlook(const Projection& projection, double now) {
  if (FullKnown(projection)) {
    return "full in " + span(*projection.fullAt - now);
  }
  return "not filling";
}

std::optional<std::string> badgeWindow(const ForecastSeries& series,
                                       std::string_view shown, double now) {
  const std::string& primary = series.fit.window;
  const Trend t = trend(series, shown);
  if (t.window == primary || primary.empty()) return std::nullopt;
  const std::string graph = headline(projection(series, t), now);
  // Both headlines omit the window name, so they differ only when the outlook a reader sees
  // differs.
  const std::string badged =
      headline(projection(series, badge(series, shown)), now);
  if (graph == badged) return std::nullopt;
  return primary;
}

std::string crossingLabel(std::string_view label, double at, double now,
                          const Calendar& calendar) {
  static const DatePattern kPattern("EEE d MMM '~'HH:mm");
  // Only the clock time is rounded to the hour; the duration uses the exact time. A crossing at
  // 22:40 shows as ~23:00.
  const double hour = std::round(FiniteSeconds(at) / 3600) * 3600;
  return std::string(label) + " · " + calendar.format(DateAt(hour), kPattern) +
         " · in " + span(at - now);
}

std::string offChartLabel(double t, const Calendar& calendar) {
  static const DatePattern kPattern("EEE d MMM");
  return "full ~" + calendar.format(DateAt(t), kPattern) + ", off chart →";
}

std::string span(double seconds) {
  const double x = FiniteSeconds(seconds);
  if (x < 60) return "under a minute";
  // The unit is chosen after rounding: 3570 s is 59.5 min, rounds to 60 and reads "1 h", not "60
  // min".
  const long long m = std::llround(x / 60);
  if (m <= 59) return std::to_string(m) + " min";
  if (m <= 1439) {
    const std::string hours = std::to_string(m / 60) + " h";
    if (m % 60 == 0) return hours;
    return hours + " " + std::to_string(m % 60) + " min";
  }
  const long long h = std::llround(x / 3600);
  // From 168 h on, the leftover hours are dropped and the days are rounded.
  if (h >= 168) return std::to_string(std::llround(x / 86400)) + " days";
  std::string text =
      std::to_string(h / 24) + (h >= 24 && h <= 47 ? " day" : " days");
  if (h % 24 != 0) text += " " + std::to_string(h % 24) + " h";
  return text;
}

}  // namespace brevane::kit::ForecastChart
