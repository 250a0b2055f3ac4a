// The "Last scan" text of the status line and the settings window.
#include <fmt/format.h>

#include <QDateTime>
#include <chrono>
#include <cmath>

#include "app/texts/scan_text.h"

namespace brevane::kit::ScanText {
namespace {

// The date is taken in the calendar's zone, since the same instant can fall on different days in
// different zones. floor rounds down for times before the epoch too, where a plain cast would
// round toward zero.
QDate DayIn(Time t, const Calendar& calendar) {
  const auto ms =
      std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch();
  return QDateTime::fromMSecsSinceEpoch(ms.count(), calendar.zone()).date();
}

// "14:02" on now's day, "3 Mar 09:15" on any other.
std::string When(Time t, Time now, const Calendar& calendar) {
  // Built once, on the first call, and shared by later ones.
  static const DatePattern kToday("HH:mm");
  static const DatePattern kOtherDay("d MMM HH:mm");
  return calendar.format(
      t, DayIn(t, calendar) == DayIn(now, calendar) ? kToday : kOtherDay);
}

// A start that does not parse counts as unknown instead of failing the whole text.
std::optional<Time> KnownStartOf(const ScanHistory::Run& run) {
  Result<Time> t = ParseRFC3339(run.start);
  if (!t) return std::nullopt;
  return *t;
}

// A postponed incremental scan: the text names the data on show (the
// index, else the latest finished full scan), not the run that waits.
std::string Deferred(std::optional<Time> indexTime,
                     const std::optional<ScanHistory::Run>& full, Time now,
                     const Calendar& calendar) {
  std::optional<Time> fullStart;
  // A timed-out scan counts as finished here; other outcomes leave the full scan's start unknown.
  if (full && (full->outcome == "done" || full->outcome == "timed_out")) {
    fullStart = KnownStartOf(*full);
  }
  const std::optional<Time> shown = indexTime ? indexTime : fullStart;
  if (!shown) return "Incremental scan postponed \u00B7 retrying";
  std::string mark;
  if (fullStart) {
    // With the full scan at 09:00:00, an index from 09:00:02 gets no mark and one from 09:00:03
    // does. An older index gives a negative gap and no mark, as does showing the full scan's own
    // start, where the gap is 0.
    const auto gap = *shown - *fullStart;
    // Within 2 seconds the index is that full scan's own.
    if (gap > std::chrono::seconds(2)) mark = " (incremental)";
  }
  return "Last scan " + When(*shown, now, calendar) + mark + " \u00B7 retrying";
}

}  // namespace

// The latest run decides the wording; indexTime and full matter just for a deferred run.
std::string lastScan(const std::optional<ScanHistory::Run>& latest,
                     std::optional<Time> indexTime,
                     const std::optional<ScanHistory::Run>& full, Time now,
                     const Calendar& calendar) {
  if (!latest) return "No scan yet";
  const std::optional<Time> start = KnownStartOf(*latest);
  if (!start) return "No scan yet";
  // Handled before the run's own start is printed, because a postponed run has no data to show for
  // that time.
  if (latest->outcome == "deferred") {
    return Deferred(indexTime, full, now, calendar);
  }
  std::string out = "Last scan " + When(*start, now, calendar);
  if (latest->mode == "incremental") out += " (incremental)";
  const std::string& took = latest->durationH;
  const std::string& outcome = latest->outcome;
  if (outcome == "done") return out + " \u00B7 took " + took;
  if (outcome == "timed_out") {
    // A missing count reads as 0, giving "0 folders".
    const std::int64_t n = latest->timedOutDirs.value_or(0);
    return out + fmt::format(" \u00B7 took {} \u00B7 {} {} didn't answer", took,
                             n, n == 1 ? "folder" : "folders");
  }
  if (outcome == "cancelled") return out + " \u00B7 cancelled after " + took;
  if (outcome == "stalled") {
    return out + " \u00B7 stopped after " + took + " (stuck)";
  }
  if (outcome == "error") return out + " \u00B7 failed after " + took;
  // Outcomes not named above still get a time and a duration.
  return out + " \u00B7 ended after " + took;
}

}  // namespace brevane::kit::ScanText
