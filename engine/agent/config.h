// The store directory and the agent's settings file, <store>/config.json.
//
// config.json is a JSON object with camelCase keys; keys this reader does not
// know are ignored here and must be kept by every writer:
//   roots              [string]  folders the agent scans ("~" forms allowed)
//   scanEvery          string    manual | 1h | 6h | 12h | 24h | 1w
//   scanEveryHours     number    older form of the interval, in hours
//   minBatteryPercent  integer   0..100, 0 = off; other values are ignored
//   autoUpdate         bool      whether the app updates itself
//   exclude            [string]  folders every scheduled scan leaves out
//   includeProtected   bool      scheduled scans open protected folders
//   scanPriority       string    utility | standard
//   throttle           string    10 | 25 | 50 | 75 | none
//   historyBudget      integer   bytes of growth history, 0 = default
//   defaultRootsVersion number   written by the roots migration only
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::agent {

// The store directory every engine file lives below: $BREVANE_HOME when set
// and not empty (it must begin with "/" and is returned exactly as set),
// else $XDG_DATA_HOME/brevane when that is absolute, else
// ~/.local/share/brevane. Creates nothing.
Result<std::string> Dir();

// The decoded settings. Roots and Exclude hold expanded paths.
struct Config {
  std::vector<std::string> Roots;
  std::string ScanEvery;
  double ScanEveryHours = 0;
  bool Manual = false;  // derived from ScanEvery, never stored
  int MinBatteryPercent = 0;
  bool AutoUpdate = false;
  std::vector<std::string> Exclude;
  bool IncludeProtected = false;
  std::string ScanPriority;
  std::string Throttle;
  std::uint64_t HistoryBudget = 0;
};

struct Interval {
  std::string_view name;
  double hours;
};
inline constexpr std::array<Interval, 6> kIntervals{{{"manual", 0},
                                                     {"1h", 1},
                                                     {"6h", 6},
                                                     {"12h", 12},
                                                     {"24h", 24},
                                                     {"1w", 168}}};
// The interval names as error messages list them.
inline constexpr std::string_view kIntervalNames =
    "manual, 1h, 6h, 12h, 24h, 1w";
// A history budget below this counts as 0, the default budget.
inline constexpr std::uint64_t kMinHistoryBudget = 10'000'000;

// Hours of a named interval, or nothing for a name not in the table.
std::optional<double> IntervalHours(std::string_view name);
bool IsThrottleLevel(std::string_view level);
bool IsScanPriority(std::string_view priority);

// The roots the agent scans when none are configured, in order and in home
// form. On this platform the macOS defaults map to their counterparts:
// "~" stays, /Applications becomes /usr, /opt stays, /private (var, etc,
// tmp) becomes /var; /Library has no separate counterpart (its contents
// live in /usr and /var here) and is left out.
std::vector<std::string> DefaultRoots();

// The built-in settings, with the roots still in home form.
Config DefaultConfig();

// <store>/config.json.
std::string ConfigPath(const std::string& store_dir);

struct LoadedConfig {
  // Always usable: the defaults overlaid with whatever the file supplied.
  Config config;
  // What was wrong with the file, one line per problem; nothing when the
  // file is valid or missing.
  std::optional<Error> error;
};

// Reads <store>/config.json over the defaults. A missing file (or the JSON
// literal null) gives the defaults; an unreadable or undecodable file gives
// the defaults and the error; a bad scanEvery, throttle or scanPriority
// keeps that setting's default and reports it while every other key still
// applies. Roots and Exclude are expanded against home last.
LoadedConfig LoadConfig(const std::string& store_dir, const std::string& home);

}  // namespace brevane::agent
