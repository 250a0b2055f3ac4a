/*
 * Turns stop times into places on the bar and into the words shown or spoken for them. Short and
 * spoken ages share AgeOf, so they cut to the same unit and count, while agoIn splits an age into
 * several units. agoAll makes the plain labels first and then passes them with the exact ages to
 * apart, which refines only neighbours that read the same. Now is passed in by the caller, so one
 * value of it keeps a set of labels consistent.
 */
#include "app/history/history_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "app/format/format.h"

namespace brevane::kit::HistoryText {
namespace {

// Negative when `to` is the earlier one; callers hold such ages to 0 or treat them as just now.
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
  // Also catches dates after now, whose age is negative.
  if (age < 60) return {};
  if (age < 3600) return {age / 60, " min ago", "minute", "minutes"};
  // Hours run up to 47, so a count of days starts at 2 and needs no singular.
  if (age < 172800) return {age / 3600, " h ago", "hour", "hours"};
  return {age / 86400, " days ago", "days", "days"};
}

}  // namespace

std::vector<double> positions(const std::vector<HistoryStop>& stops, Time now) {
  std::vector<double> out;
  if (stops.empty()) return out;
  const double firstHours = SecondsBetween(stops.front().at, now) / 3600;
  // The floor of one minute keeps the span above zero, and so the division below defined, even
  // when the oldest stop is at or after now.
  const double span = std::log1p(std::max(firstHours, 1.0 / 60));
  out.reserve(stops.size());
  for (const HistoryStop& stop : stops) {
    const double age = std::max(SecondsBetween(stop.at, now), 0.0);
    // With the oldest stop 8 h old the span is ln 9; a stop of 2 h gives ln 3 / ln 9 = 0.5 and
    // sits in the middle.
    out.push_back(1 - std::log1p(age / 3600) / span);
  }
  return out;
}

std::vector<int> labelled(const std::vector<double>& positions, double gap) {
  std::vector<int> out;
  std::optional<double> last;
  for (std::size_t i = positions.size(); i-- > 0;) {
    // The newest stop is always labelled. With positions 0, 0.5, 0.95, 1 and a gap of 0.1, 0.95 is
    // skipped because it is above 0.9, and the result is 0, 1, 3.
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

std::string agoIn(double seconds, int units) {
  static constexpr std::array<std::pair<long long, std::string_view>, 4> kUnits{
      {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}}};
  // Converting a NaN or an infinity to an integer is undefined, so those count as 0, as negative
  // ages do.
  long long rest = std::isfinite(seconds) && seconds > 0
                       ? static_cast<long long>(seconds)
                       : 0;
  if (rest == 0) return "just now";
  // rest is at least 1 here, so the search stops at seconds at the latest.
  std::size_t first = 0;
  while (rest < kUnits[first].first) ++first;
  std::string out;
  // Units are consecutive and zeros are kept: 7500 s with 2 units is "2 h 5 min ago", 3600 s is "1
  // h 0 min ago".
  for (std::size_t u = first; u < kUnits.size() && u < first + units; ++u) {
    out += fmt::format("{} {} ", rest / kUnits[u].first, kUnits[u].second);
    rest %= kUnits[u].first;
  }
  return out + "ago";
}

std::vector<std::string> apart(std::vector<std::string> labels,
                               const std::vector<std::optional<double>>& ages) {
  const std::size_t n = std::min(labels.size(), ages.size());
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start + 1;
    while (end < n && ages[start] && ages[end] && labels[end] == labels[start])
      ++end;
    // A label without an age ends up in a run of one, so the ages dereferenced below all exist.
    if (end - start > 1) {
      // The fewest units that tell the run apart; seconds at most.
      for (int units = 1; units <= 4; ++units) {
        std::vector<std::string> fine;
        for (std::size_t i = start; i < end; ++i)
          fine.push_back(agoIn(*ages[i], units));
        // Comparing neighbours is enough because the ages are in time order. Ages of 170 s and 130
        // s both read "2 min ago" with one unit, and "2 min 50 s ago" and "2 min 10 s ago" with
        // two.
        const bool told =
            std::adjacent_find(fine.begin(), fine.end()) == fine.end();
        // Four units reach down to seconds, so the last round is taken even if texts still match.
        if (told || units == 4) {
          std::move(fine.begin(), fine.end(), labels.begin() + start);
          break;
        }
      }
    }
    start = end;
  }
  return labels;
}

std::vector<std::string> agoAll(const std::vector<HistoryStop>& stops,
                                Time now) {
  std::vector<std::string> labels;
  std::vector<std::optional<double>> ages;
  for (const HistoryStop& stop : stops) {
    labels.push_back(stop.now ? "Now" : ago(stop.at, now));
    // No age for the now stop, which keeps apart from rewriting "Now".
    ages.push_back(stop.now ? std::nullopt
                            : std::optional(SecondsBetween(stop.at, now)));
  }
  return apart(std::move(labels), ages);
}

std::string agoSpoken(Time date, Time now) {
  const Age a = AgeOf(date, now);
  if (a.count == 0) return "just now";
  return fmt::format("{} {} ago", a.count, a.count == 1 ? a.one : a.many);
}

std::string chip(Time date, Time now, const Calendar& calendar) {
  // Static, so the pattern is built once, on the first call.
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
  // A size of 0 is still shown; only a missing one drops the line.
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
