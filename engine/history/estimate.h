// How long scans of a root take, from its history: the typical duration of
// a mode and the expected duration of the next scan at every throttle
// level. Only finished runs count, the newest five of a kind at most, and
// medians keep one odd run from swaying the answer.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "history/run.h"

namespace brevane::history {

// One estimate of a scan's duration.
struct ETA {
  double Seconds = 0;
  std::string Source;  // "history": runs at this level; "curve": scaled
  int Runs = 0;        // the runs it rests on
};

// Estimates by throttle level; levels without one are missing.
using ETAMap = std::map<std::string, ETA, std::less<>>;

// The throttle levels in estimate order.
inline constexpr std::array<std::string_view, 5> Levels = {"none", "75", "50",
                                                           "25", "10"};

// The relative duration of a scan at a level (1.0 for "none" and unknown
// levels).
double levelFactor(std::string_view level);

// The median entries per second of the newest (at most) five finished runs
// of the mode at the level; (0, 0) when none qualifies.
std::pair<int, double> Rate(std::span<const Run> runs, std::string_view mode,
                            std::string_view level);

// The median duration of the newest (at most) five finished runs of the
// mode with a positive duration; 0 when there is none.
std::chrono::nanoseconds TypicalDuration(std::span<const Run> runs,
                                         std::string_view mode);

// The expected duration of the next scan of the mode at each level, sized
// by the entries of the latest finished run: measured where runs at that
// level exist, scaled by levelFactor from the best-measured level
// elsewhere. Nothing when no finished run with entries exists; possibly
// empty when none has a rate.
std::optional<ETAMap> ETAs(std::span<const Run> runs, std::string_view mode);

// The median of the values (sorted in place); 0 for none.
double Median(std::span<double> values);

}  // namespace brevane::history
