/*
 * Turns samples of elapsed time and folders done into a time left. Sample trims the window,
 * updates the smoothed rate and notes when the count last moved. Seconds answers from the previous
 * scan if there is one, else from the expected total and the rate. A stall withholds the number,
 * and Text checks for it first.
 */
#include "eta/estimator.h"

#include <algorithm>

#include "eta/duration.h"

namespace brevane::eta {
namespace {

constexpr double kWindowSeconds = 30;    // samples kept
constexpr double kRateSpanSeconds = 10;  // span the rate is measured over
constexpr double kStallSeconds = 10;     // no progress for longer: stalled
constexpr double kSmoothing = 0.3;       // weight of the newest rate
constexpr double kMaxFraction = 0.99;    // never claim to be done
constexpr double kBlendFraction = 0.05;  // below: the previous scan alone
constexpr double kMinRateWindowSeconds = 3;

}  // namespace

Estimator::Estimator(std::optional<Previous> prev, double total)
    : total_(total) {
  // Seconds divides by Count, so a previous scan without folders is dropped here.
  if (prev && prev->Count > 0) prev_ = prev;
}

void Estimator::Sample(double t, double done) {
  // A repeated count leaves last_change_ alone, which is how Stalled sees the scan stand still.
  if (samples_.empty() || done != samples_.back().done) last_change_ = t;
  samples_.push_back({t, done});
  const auto keep =
      std::find_if(samples_.begin(), samples_.end(),
                   [&](const Point& p) { return p.t >= t - kWindowSeconds; });
  samples_.erase(samples_.begin(), keep);

  const auto ref =
      std::find_if(samples_.begin(), samples_.end(),
                   [&](const Point& p) { return p.t >= t - kRateSpanSeconds; });
  const double span = t - ref->t;  // the new sample itself always qualifies
  // Samples at the same instant would divide by zero, so the old rate stands.
  if (span <= 0) return;
  const double rate = (done - ref->done) / span;
  rate_ = has_rate_ ? kSmoothing * rate + (1 - kSmoothing) * rate_ : rate;
  has_rate_ = true;
}

double Estimator::Expected() const { return prev_ ? prev_->Count : total_; }

bool Estimator::over() const {
  const double expected = Expected();
  return expected > 0 && !samples_.empty() && expected <= samples_.back().done;
}

bool Estimator::Stalled() const {
  if (samples_.empty()) return false;
  // Exactly ten seconds without a change is not yet a stall.
  return samples_.back().t - last_change_ > kStallSeconds || over();
}

std::optional<double> Estimator::Seconds() const {
  if (samples_.empty() || Stalled()) return std::nullopt;
  const Point& last = samples_.back();
  const double span = last.t - samples_.front().t;
  if (prev_) {
    if (last.done <= 0) return std::nullopt;
    // With 995 of 1,000 folders done the share is held at 0.99, so 1 % is still left.
    const double fraction = std::min(last.done / prev_->Count, kMaxFraction);
    const double left = 1 - fraction;
    double seconds = prev_->Duration * left;
    if (fraction >= kBlendFraction && span > 0) {
      seconds = 0.5 * prev_->Duration * left + 0.5 * span * left / fraction;
    }
    return std::max(0.0, seconds);
  }
  // A total of 0 means unknown, and a rate of 0 would divide by zero below.
  if (total_ <= 0 || !has_rate_ || rate_ <= 0 || span < kMinRateWindowSeconds) {
    return std::nullopt;
  }
  return std::max(0.0, (total_ - last.done) / rate_);
}

std::string Estimator::Text() const {
  if (Stalled()) return "taking longer than usual";
  if (auto s = Seconds()) return Duration(*s);
  return "estimating…";
}

}  // namespace brevane::eta
