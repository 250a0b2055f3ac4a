/*
 * Estimates the time left of a scan from a sliding window of progress samples. sample() is the
 * only writer of that window, the smoothed rate and the engine's latest estimate; the const
 * methods derive their answers from these on each call. The stall test comes first in both
 * seconds() and text(), so it overrides even an engine estimate.
 */
#include "app/texts/scan_eta.h"

#include <algorithm>
#include <cmath>

#include "app/format/humanize.h"

namespace brevane::kit {

void ScanETA::sample(double t, double done, std::optional<double> engineETA) {
  if (!std::isfinite(t) || !std::isfinite(done)) return;
  // Must run before the push, or done would be compared with itself. The first sample also starts
  // the stall clock.
  if (samples_.empty() || done != samples_.back().done) lastChange_ = t;
  samples_.push_back({t, done});
  while (samples_.front().t < t - 30) samples_.pop_front();
  engineETA_ = engineETA && std::isfinite(*engineETA) && *engineETA >= 0
                   ? engineETA
                   : std::nullopt;
  // The search cannot fail, as the sample just pushed lies in the window.
  const auto from =
      std::find_if(samples_.begin(), samples_.end(),
                   [&](const Sample& s) { return s.t >= t - 10; });
  if (from->t < t) {
    const double instant = (done - from->done) / (t - from->t);
    // Smoothing damps jumps: after a rate of 100, an instant rate of 200 gives 0.3 * 200 + 0.7 *
    // 100 = 130.
    rate_ = rate_ ? 0.3 * instant + 0.7 * *rate_ : instant;
  }
}

std::optional<double> ScanETA::expected() const {
  if (previous) return previous->count;
  return estimatedTotal;
}

bool ScanETA::stalled() const {
  const double newest = samples_.empty() ? 0 : samples_.back().t;
  return newest - lastChange_ > 10;
}

std::optional<double> ScanETA::seconds() const {
  if (samples_.empty() || stalled()) return std::nullopt;
  if (engineETA_) return engineETA_;
  const Sample& newest = samples_.back();
  const Sample& oldest = samples_.front();
  double total = 0;
  if (!previous) {
    if (!estimatedTotal || newest.done >= *estimatedTotal) return std::nullopt;
    total = *estimatedTotal;
  } else {
    total = previous->count;
    if (newest.done >= total) return std::nullopt;
    if (total > 0 && newest.done > 0) {
      const double f = std::min(newest.done / total, 0.99);
      const double byPrevious = previous->duration * (1 - f);
      const double span = newest.t - oldest.t;
      double estimate = byPrevious;
      if (f >= 0.05 && span > 0) {
        // Half way through a previous run of 600 s, with a span of 10 s: 0.5 * 300 + 0.5 * 10 *
        // 0.5 / 0.5 = 155.
        estimate = 0.5 * byPrevious + 0.5 * span * (1 - f) / f;
      }
      return std::max(estimate, 0.0);
    }
  }
  // A rate of zero or below cannot reach the total, and zero would divide.
  if (!rate_ || !(*rate_ > 0) || newest.t - oldest.t < 3) return std::nullopt;
  return std::max((total - newest.done) / *rate_, 0.0);
}

std::string ScanETA::text() const {
  if (stalled()) return "taking longer than usual";
  if (const std::optional<double> e = expected(); e && !engineETA_) {
    // Before the first sample, only an expected total of zero counts as reached.
    const bool reached =
        samples_.empty() ? !(*e > 0) : samples_.back().done >= *e;
    if (reached) return "taking longer than usual";
  }
  const std::optional<double> left = seconds();
  if (!left) return "estimating\u2026";
  return Humanize::duration(*left);
}

std::string ScanETA::progress(std::string_view noun) const {
  const double done = samples_.empty() ? 0 : samples_.back().done;
  std::string out = Humanize::count(done);
  if (const std::optional<double> e = expected()) {
    out += " of ~" + Humanize::count(*e);
  }
  return out + " " + std::string(noun);
}

}  // namespace brevane::kit
