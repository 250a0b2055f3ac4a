// The fast rule of the estimate.
#include <algorithm>
#include <cmath>

#include "forecast/estimate.h"
#include "forecast/theil_sen.h"

namespace brevane::forecast {
namespace {

constexpr std::int64_t kReplaySeconds = 7200;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

}  // namespace

// Subtracting the spread makes the test more lenient: a slope of -9 with a spread of 2 meets a
// threshold of -10, since -11 is below it. Fewer than three points never count as falling.
bool fallingOver(std::span<const point> points, std::int64_t now,
                 std::int64_t seconds, double spread, double threshold) {
  const auto recent =
      windowPoints(points, static_cast<double>(subSat(now, seconds)));
  if (recent.size() < 3) return false;
  return theilSen(recent) - spread <= threshold;
}

// Walks back from the newest sample to find where the current run of large drops began. A gap over
// ten minutes, a large rise or a third small step in a row ends the walk. The run is open while it
// spans at most an hour, so a burst is held back and a longer fall is not.
bool openRun(std::span<const Sample> s) {
  if (s.size() < 2) return false;
  const double share = std::floor(0.001 * static_cast<double>(s.back().Total));
  // A thousandth of the disk, but at least 1 GiB: 1 TB gives 1.0 GB and is raised to 1.07 GB. The
  // cap keeps the conversion from double within 64 bits.
  const std::uint64_t step = std::max(
      share >= 1.8e19 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(share),
      kGiB);
  std::size_t earliest = s.size();
  int small = 0;
  for (std::size_t i = s.size() - 1; i >= 1; --i) {
    const Sample& p = s[i - 1];
    const Sample& c = s[i];
    if (p.T < c.T && subSat(c.T, p.T) > 600) break;
    const bool increasing = p.T < c.T;
    if (increasing && c.Avail >= p.Avail && c.Avail - p.Avail >= step) break;
    if (increasing && p.Avail >= c.Avail && p.Avail - c.Avail >= step) {
      earliest = i - 1;
      small = 0;
      continue;
    }
    if (++small > 2) break;
  }
  if (earliest == s.size()) return false;
  return subSat(s.back().T, s[earliest].T) <= 3600;
}

namespace {

// fastCond over a prefix of the scanned history.
std::string FastCond(std::span<const Sample> samples, std::int64_t now,
                     std::uint64_t reserve, const StepScan& scan) {
  if (samples.size() < 2 || openRun(samples)) return "";
  static constexpr std::string_view kNames[] = {"1h", "6h", "24h"};
  const Fits f = windowsAt(samples, now, kNames, scan);
  const std::uint64_t avail = samples.back().Avail;
  // Below the reserve the room is counted down to a full disk instead.
  const std::uint64_t room = avail > reserve ? avail - reserve : avail;
  if (room == 0) return "";
  const Window& w1 = f.windows.at("1h");
  const Window& w6 = f.windows.at("6h");
  const Window& w24 = f.windows.at("24h");
  // Without a valid 24h window the slope counts as zero, and the comparisons with it below then
  // pass.
  const double s24 = w24.OK ? w24.SlopeBytesPerHour : 0;
  const double s6 = w6.SlopeBytesPerHour;
  const double s1 = w1.SlopeBytesPerHour;
  const double droom = static_cast<double>(room);

  Duration best = Duration::max();
  bool six = false;
  // The 6h slope must be at least 1.5 times as steep as the 24h one, and both the last hour and
  // the last half hour must keep two thirds of its pace. At -15 for 6h they need -10.
  if (w6.OK && s6 < 0 && (s24 >= 0 || s6 <= 1.5 * s24) && w1.OK &&
      s1 <= s6 / 1.5 && fallingOver(f.points, now, 1800, f.spread, s6 / 1.5)) {
    const Duration t6 = hoursToDuration(droom / -s6);
    if (t6 < std::chrono::hours(48)) {
      six = true;
      best = t6;
    }
  }
  if (w1.OK && s1 < 0 && w6.OK && (s24 >= 0 || s1 <= 1.5 * s24) &&
      fallingOver(f.points, now, 1800, f.spread, 0.5 * s1)) {
    // With 150 GB of room, -5 GB an hour over 6h gives 30 hours and -20 over 1h gives 7.5, so "1h"
    // wins as the sooner end.
    const Duration t1 = hoursToDuration(droom / -s1);
    if (t1 < std::chrono::hours(24) && t1 < best) return "1h";
  }
  return six ? "6h" : "";
}

bool FallingNow(std::span<const Sample> samples, std::int64_t now,
                std::string_view window, const StepScan& scan) {
  if (samples.empty()) return false;
  const std::string_view names[] = {window};
  const Fits f = windowsAt(samples, now, names, scan);
  const Window& w = f.windows.find(window)->second;
  // The same shares of the slope as in FastCond, tested over the last 15 minutes instead of 30.
  const double threshold =
      window == "6h" ? w.SlopeBytesPerHour / 1.5 : w.SlopeBytesPerHour * 0.5;
  return w.OK && threshold < 0 &&
         fallingOver(f.points, now, 900, f.spread, threshold);
}

}  // namespace

std::string fastCond(std::span<const Sample> samples, std::int64_t now,
                     std::uint64_t reserve) {
  return FastCond(samples, now, reserve, StepScan(samples));
}

bool fallingNow(std::span<const Sample> samples, std::int64_t now,
                std::string_view window) {
  return FallingNow(samples, now, window, StepScan(samples));
}

FastState fastState(std::span<const Sample> samples, std::int64_t now,
                    std::uint64_t reserve) {
  return fastState(samples, now, reserve, StepScan(samples));
}

FastState fastState(std::span<const Sample> samples, std::int64_t now,
                    std::uint64_t reserve, const StepScan& scan) {
  std::string state, candidate, last;
  int count = 0;
  std::int64_t switched = 0;
  const std::int64_t after = subSat(now, kReplaySeconds);
  auto first =
      std::upper_bound(samples.begin(), samples.end(), after,
                       [](std::int64_t t, const Sample& s) { return t < s.T; });
  for (auto it = first; it != samples.end(); ++it) {
    const auto i = static_cast<std::size_t>(it - samples.begin());
    // Each step sees only the samples up to its own time, so the replay gives the answer that was
    // due then. The scan of the whole history is shared to avoid repeating it.
    last = FastCond(samples.first(i + 1), it->T, reserve, scan);
    if (last == state) {
      count = 0;
    } else if (last == candidate && count > 0) {
      ++count;
    } else {
      candidate = last;
      count = 1;
    }
    // A change needs three equal answers in a row, on the way in and on the way out. One differing
    // answer restarts the count.
    if (count == 3) {
      // Moving between "1h" and "6h" keeps the start time, so held covers the whole fast spell.
      // The replay begins with an empty state, so held stays under two hours.
      if (state.empty()) switched = it->T;
      state = last;
      count = 0;
    }
  }
  FastState out;
  if (state.empty()) return out;
  out.window = state;
  out.held = secondsToDuration(subSat(now, switched));
  // The state can outlast the condition by up to two answers, so the newest answer must also be
  // fast.
  out.falling_now = !last.empty() && FallingNow(samples, now, state, scan);
  return out;
}

}  // namespace brevane::forecast
