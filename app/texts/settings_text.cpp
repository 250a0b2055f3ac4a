/*
 * Builds the lines by appending: the scan line starts from what was scanned last and gains at most
 * one clause about the next scan, and the watch texts add their own endings to one shared
 * sentence. Ages and waiting times are measured from the present passed in and worded by
 * ForecastChart.
 */
#include "app/texts/settings_text.h"

#include <chrono>

#include "app/forecast/forecast_chart.h"
#include "app/texts/scan_text.h"

namespace brevane::kit {
namespace {

// Signed: a date ahead of now gives a negative age, and an overdue scan a negative wait.
double SecondsBetween(Time from, Time to) {
  return std::chrono::duration<double>(to - from).count();
}

// "just now" under a minute (also for a time ahead), else "3 hours ago".
std::string Ago(Time date, Time now) {
  const double s = SecondsBetween(date, now);
  if (s < 60) return "just now";
  return ForecastChart::span(s) + " ago";
}

}  // namespace

std::string SettingsText::lastChecked(std::optional<Time> date, Time now) {
  if (!date) return "Not checked yet";
  return "Last checked " + Ago(*date, now);
}

std::string SettingsText::scans(std::optional<Time> last,
                                std::optional<ScanFrequency> frequency,
                                const std::optional<ScanHistory::Run>& run,
                                const std::optional<ScanHistory::Run>& full,
                                Time now, const Calendar& calendar) {
  std::string out;
  if (run) {
    out = ScanText::lastScan(run, last, full, now, calendar);
  } else if (!last) {
    out = "No scan yet";
  } else {
    out = "Last scan " + Ago(*last, now);
  }
  if (!frequency) return out;
  if (frequency->isManual())
    return out + " \u00B7 scans only when you start one";
  if (!last) return out + " \u00B7 the first scan is due";
  // The returns above leave only an automatic interval with a known last scan, which this
  // dereference relies on.
  const double due = SecondsBetween(now, *frequency->next(last));
  // Takes in overdue scans: on an hourly interval, a scan 58 min ago leaves 120 s and one 120 min
  // ago leaves -3600 s.
  if (due <= 300) return out + " \u00B7 next scan due now";
  return out + " \u00B7 next in about " + ForecastChart::span(due);
}

std::string WatchText::what(const ScanFrequency& frequency) {
  return "A small agent samples free space every five minutes, " +
         frequency.rescans() + " and warns you before the disk fills.";
}

std::string WatchText::card(const ScanFrequency& frequency) {
  return what(frequency) + " You can turn it off in Settings at any time.";
}

std::string WatchText::card(const std::string& storeDir) {
  return card(ScanFrequency::configured(storeDir));
}

std::string WatchText::setting(const ScanFrequency& frequency) {
  return what(frequency) + " Turning it off keeps its history.";
}

}  // namespace brevane::kit
