// The background agent's rescan interval: the engine's fixed choices
// (`ScanEvery`) and, from an older settings file, any number of hours
// (`ScanFrequency`), with their labels, the picker's tags and the interval
// read straight from the engine's settings file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/records/rfc3339.h"

namespace brevane::kit {

// The agent's scan interval setting.
enum class ScanEvery { manual, h1, h6, h12, h24, w1 };

namespace ScanEveries {
inline constexpr ScanEvery standard = ScanEvery::h1;
// The settings picker's order.
inline constexpr std::array<ScanEvery, 6> allCases{
    ScanEvery::manual, ScanEvery::h1,  ScanEvery::h6,
    ScanEvery::h12,    ScanEvery::h24, ScanEvery::w1};
}  // namespace ScanEveries

// "manual", "1h", "6h", "12h", "24h", "1w".
std::string_view rawValue(ScanEvery every);
// Exactly one of the raw values (case matters); nothing for any other text.
std::optional<ScanEvery> ScanEveryFromRaw(std::string_view raw);
// "Every 6 hours" (a no-break space before "hours").
std::string label(ScanEvery every);
// None for manual.
std::optional<double> seconds(ScanEvery every);
// "rescans your folders every 6 hours".
std::string rescans(ScanEvery every);

// The interval as configured: one of the settings' choices, or a number of
// hours (above 0).
struct ScanFrequency {
  std::variant<ScanEvery, double> value;
  static ScanFrequency option(ScanEvery every) { return {every}; }
  static ScanFrequency hours(double h) { return {h}; }
  static ScanFrequency standard() { return option(ScanEveries::standard); }

  // The choice named by text; else the choice of exactly that many hours;
  // else those hours; none without text or hours above 0.
  static std::optional<ScanFrequency> from(std::optional<std::string_view> text,
                                           std::optional<double> hours);
  // The interval in <storeDir>/config.json ("scanEvery", else
  // "scanEveryHours"); the standard one when the file is missing, damaged,
  // not a regular file or too large, or holds neither.
  static ScanFrequency configured(const std::string& storeDir);

  // The picker's tag: a raw value, or "36h".
  std::string tag() const;
  std::string label() const;
  std::optional<double> seconds() const;
  std::string rescans() const;
  bool isManual() const;
  // Shorter than a day: mostly incremental scans, one full scan a day.
  bool incrementalWithDailyFull() const;
  // The next scan after a date; none without one or when manual.
  std::optional<Time> next(std::optional<Time> after) const;
  // The choice held, or h1 for a number of hours.
  ScanEvery every() const;

  friend bool operator==(const ScanFrequency&, const ScanFrequency&) = default;
};

}  // namespace brevane::kit
