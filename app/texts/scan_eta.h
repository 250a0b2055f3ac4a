// How long a running scan still needs, from the engine's progress events.
// The engine's own estimate wins while it sends one; otherwise a previous
// run of the same root, blended with the pace of the last seconds; else
// the folder rate of the last seconds against the expected total. A scan
// whose folder count stands still for more than 10 seconds is stalled and
// has no estimate.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::kit {

class ScanETA {
 public:
  struct Previous {
    double duration = 0;  // seconds the previous run took
    double count = 0;     // folders it listed
    friend bool operator==(const Previous&, const Previous&) = default;
  };

  explicit ScanETA(std::optional<Previous> previousRun = std::nullopt,
                   std::optional<double> expectedFolders = std::nullopt)
      : previous(previousRun), estimatedTotal(expectedFolders) {}

  std::optional<Previous> previous;
  // The folders this scan is expected to list.
  std::optional<double> estimatedTotal;

  // One progress event: t seconds since the scan began, done folders
  // listed so far, and the engine's estimate of the seconds left. An
  // estimate that is not finite or is negative counts as none; a sample
  // whose t or done is not finite is ignored.
  void sample(double t, double done, std::optional<double> engineETA);

  // Seconds left, never negative; none when there is nothing to go on or
  // the scan is stalled.
  std::optional<double> seconds() const;
  // "about 5 minutes", "estimating…" or "taking longer than usual".
  std::string text() const;
  // "1.2 M of ~4.1 M folders", or "812 folders" without a total.
  std::string progress(std::string_view noun) const;

 private:
  struct Sample {
    double t = 0;
    double done = 0;
  };

  // previous.count, else estimatedTotal.
  std::optional<double> expected() const;
  bool stalled() const;

  std::deque<Sample> samples_;  // the last 30 seconds, oldest first
  double lastChange_ = 0;
  std::optional<double> rate_;  // smoothed folders per second
  std::optional<double> engineETA_;
};

}  // namespace brevane::kit
