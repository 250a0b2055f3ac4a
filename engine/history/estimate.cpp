/*
 * Estimates scan times from past runs. Runs are read from the back of the span, which has to be
 * the newest end. ETAs divides the entry count of the latest finished run by the median speed that
 * Rate finds for a level; levels without a speed are scaled from one base level by the ratio of
 * their factors.
 */
#include "history/estimate.h"

#include <algorithm>
#include <vector>

namespace brevane::history {
namespace {

constexpr std::size_t kNewestRuns = 5;

}  // namespace

// "75" falls through to 1.0 as well, so its scaled estimate equals that of "none".
double levelFactor(std::string_view level) {
  if (level == "50") return 1.1;
  if (level == "25") return 1.2;
  if (level == "10") return 2.3;
  return 1.0;
}

double Median(std::span<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) / 2;
}

std::pair<int, double> Rate(std::span<const Run> runs, std::string_view mode,
                            std::string_view level) {
  std::vector<double> rates;
  for (auto it = runs.rbegin(); it != runs.rend() && rates.size() < kNewestRuns;
       ++it) {
    // Zero entries are refused like zero durations, because ETAs divides by the rate. A refused
    // run does not use up one of the five places.
    if (it->Finished() && it->Mode == mode && it->Throttle == level &&
        it->DurationS > 0 && it->Entries > 0) {
      rates.push_back(static_cast<double>(it->Entries) / it->DurationS);
    }
  }
  if (rates.empty()) return {0, 0};
  return {static_cast<int>(rates.size()), Median(rates)};
}

std::chrono::nanoseconds TypicalDuration(std::span<const Run> runs,
                                         std::string_view mode) {
  std::vector<double> seconds;
  for (auto it = runs.rbegin();
       it != runs.rend() && seconds.size() < kNewestRuns; ++it) {
    // Runs at every throttle level are mixed here, and runs without entries count.
    if (it->Finished() && it->Mode == mode && it->DurationS > 0) {
      seconds.push_back(it->DurationS);
    }
  }
  if (seconds.empty()) return std::chrono::nanoseconds(0);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(Median(seconds)));
}

std::optional<ETAMap> ETAs(std::span<const Run> runs, std::string_view mode) {
  auto latest = std::find_if(runs.rbegin(), runs.rend(), [&](const Run& r) {
    return r.Finished() && r.Mode == mode;
  });
  // Older runs are not tried when the latest finished one has no entries.
  if (latest == runs.rend() || latest->Entries == 0) return std::nullopt;
  const double entries = static_cast<double>(latest->Entries);

  ETAMap out;
  std::string_view base;  // the level with the most runs, first on ties
  int base_runs = 0;
  double base_rate = 0;
  for (std::string_view level : Levels) {
    const auto [n, rate] = Rate(runs, mode, level);
    if (n == 0) continue;
    out.emplace(std::string(level), ETA{entries / rate, "history", n});
    if (n > base_runs) {
      base = level;
      base_runs = n;
      base_rate = rate;
    }
  }
  if (base_runs == 0) return out;
  // A second pass, since the base is settled only after every level was measured. With base "50"
  // at 110 s, level "10" gets 110 * 2.3 / 1.1 = 230 s.
  for (std::string_view level : Levels) {
    if (out.contains(level)) continue;
    const double seconds =
        entries / base_rate * levelFactor(level) / levelFactor(base);
    out.emplace(std::string(level), ETA{seconds, "curve", base_runs});
  }
  return out;
}

}  // namespace brevane::history
