#include "app/history/history_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/format/format.h"

namespace brevane::kit::HistoryText {
namespace {

double SecondsBetween(Time from, Time to) {
  return std::chrono::duration<double>(to - from).count();
}

// The age in whole units, cut towards zero, and the unit's words.
struct Age {
  long long count = 0;  // 0: just now
  std::string_view shortUnit;
  std::string_view one, many;
};

Age AgeOf(Time date, Time now) {
  const auto age =
      std::chrono::duration_cast<std::chrono::seconds>(now - date).count();
  if (age < 60) return {};
  if (age < 3600) return {age / 60, " min ago", "minute", "minutes"};
  if (age < 172800) return {age / 3600, " h ago", "hour", "hours"};
  return {age / 86400, " days ago", "days", "days"};
}

}  // namespace

std::vector<double> positions(const std::vector<HistoryStop>& stops, Time now) {
  std::vector<double> out;
  if (stops.empty()) return out;
  const double firstHours = SecondsBetween(stops.front().at, now) / 3600;
  const double span = std::log1p(std::max(firstHours, 1.0 / 60));
  out.reserve(stops.size());
  for (const HistoryStop& stop : stops) {
    const double age = std::max(SecondsBetween(stop.at, now), 0.0);
    out.push_back(1 - std::log1p(age / 3600) / span);
  }
  return out;
}

std::vector<int> labelled(const std::vector<double>& positions, double gap) {
  std::vector<int> out;
  std::optional<double> last;
  for (std::size_t i = positions.size(); i-- > 0;) {
    if (!last || positions[i] <= *last - gap) {
      out.push_back(static_cast<int>(i));
      last = positions[i];
    }
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string ago(Time date, Time now) {
  const Age a = AgeOf(date, now);
  if (a.count == 0) return "just now";
  return fmt::format("{}{}", a.count, a.shortUnit);
}

std::string agoSpoken(Time date, Time now) {
  const Age a = AgeOf(date, now);
  if (a.count == 0) return "just now";
  return fmt::format("{} {} ago", a.count, a.count == 1 ? a.one : a.many);
}

std::string chip(Time date, Time now, const Calendar& calendar) {
  static const DatePattern kPattern("EEE HH:mm");
  return "Viewing " + calendar.format(date, kPattern) + " \u00B7 " +
         ago(date, now);
}

std::string spoken(std::string_view prefix, const HistoryStop& stop, Time now,
                   const Calendar& calendar) {
  if (stop.now) return std::string(prefix) + ": now";
  static const DatePattern kPattern("EEEE HH:mm");
  return std::string(prefix) + ": " + calendar.format(stop.at, kPattern) +
         ", " + agoSpoken(stop.at, now);
}

std::optional<std::string> settingsLine(std::optional<std::uint64_t> bytes,
                                        std::optional<std::uint64_t> budget,
                                        std::optional<Time> oldest,
                                        const Calendar& calendar) {
  if (!bytes || !budget) return std::nullopt;
  std::string out =
      "History: " + Format::size(*bytes) + " of " + Format::size(*budget);
  if (oldest) {
    static const DatePattern kPattern("EEE d MMM");
    out += " \u00B7 back to " + calendar.format(*oldest, kPattern);
  }
  return out;
}

std::string missingThen(bool existsNow) {
  return existsNow ? "smaller than 16 MB then" : "not there then";
}

}  // namespace brevane::kit::HistoryText
