// The forecast's one answer from the free-space history: the room left,
// whether the disk is filling, when it will be full and reach the safety
// reserve, how sure that is and how alarming (severity 0 to 3). The
// primary window is normally the 24-hour trend, a shorter one while the
// history is short, and a shorter one that is still falling fast (the
// fast rule), so that a runaway writer is reported before the 24-hour
// median catches up while a single burst is not. The fast rule remembers
// nothing: its hysteresis comes from replaying the last two hours.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forecast/samples.h"
#include "forecast/windows.h"

namespace brevane::forecast {

struct Result {
  std::uint64_t Avail = 0;
  std::uint64_t Capacity = 0;
  std::map<std::string, Window, std::less<>> Windows;
  std::string Primary;  // "1h", "6h", "24h" or empty
  std::string Reason;   // "default", "short_history", "fast" or empty
  Duration FastHeld{0};
  bool Filling = false;
  Duration ETAFull{0};
  Duration ETAReserve{0};
  std::uint64_t Reserve = 0;
  std::string Confidence = "low";
  int Severity = 0;
  std::vector<Jump> Jumps;  // those of the last 7 days
  double DownSpread = 0;
};

// Samples in any order, with duplicates and samples after now.
Result Estimate(std::span<const Sample> samples, std::int64_t now);

// Sets Filling, ETAFull and ETAReserve from Primary.
void fill(Result& r);

std::string spreadConfidence(
    const std::map<std::string, Window, std::less<>>& windows,
    std::span<const std::string_view> names, double seed);

// The fast rule; every one takes samples sorted, unique in time and not
// after now.
struct FastState {
  std::string window;  // "6h", "1h" or empty
  Duration held{0};
  bool falling_now = false;
};
FastState fastState(std::span<const Sample> samples, std::int64_t now,
                    std::uint64_t reserve);
// The same with the jump scan of the samples made once by the caller.
FastState fastState(std::span<const Sample> samples, std::int64_t now,
                    std::uint64_t reserve, const StepScan& scan);
std::string fastCond(std::span<const Sample> samples, std::int64_t now,
                     std::uint64_t reserve);
bool fallingOver(std::span<const point> points, std::int64_t now,
                 std::int64_t seconds, double spread, double threshold);
bool openRun(std::span<const Sample> samples);
bool fallingNow(std::span<const Sample> samples, std::int64_t now,
                std::string_view window);

}  // namespace brevane::forecast
