/*
 * Turns a history of samples into slopes in bytes per hour, one for each named window. Large quick
 * changes are first found as jumps by StepScan::Scan, then Adjusted levels them out of the points,
 * so that theilSen sees the gradual trend. Drops that no rise made good come back as an even
 * hourly spread, subtracted from the slope. The scan and the binary searches need increasing
 * times: InWindowView provides them, while callers of windowsAt must bring samples already in that
 * order. FitAll takes the same path over the whole history.
 */
#include "forecast/windows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "forecast/theil_sen.h"

namespace brevane::forecast {
namespace {

// Neighbouring samples more than this many seconds apart form a gap, whose change in Avail is not
// taken for a step.
constexpr std::int64_t kStepGap = 600;
// Serves twice: as the longest a drop may last to count as a jump, and as the furthest a rise may
// lie from a drop to offset it.
constexpr std::int64_t kMaxDropSeconds = 3600;
constexpr std::int64_t kWindowWeek = 604'800;
constexpr std::uint64_t kWindowGiB = std::uint64_t{1} << 30;
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// a <= b and b - a <= limit, without overflow.
bool Within(std::int64_t a, std::int64_t b, std::int64_t limit) {
  return a <= b &&
         static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a) <=
             static_cast<std::uint64_t>(limit);
}

// floor(f x c) as an unsigned count; c x 0.01 always fits.
std::uint64_t Share(double f, std::uint64_t c) {
  const double v = std::floor(f * static_cast<double>(c));
  // The bound is 2^64; converting a double that large to the integer type would be undefined, so
  // it saturates.
  return v >= 18446744073709551616.0 ? ~std::uint64_t{0}
                                     : static_cast<std::uint64_t>(v);
}

// a - b clamped to the signed range. Scan passes the level before a jump first, so a drop gives a
// positive Delta and a rise a negative one.
std::int64_t SignedDiff(std::uint64_t a, std::uint64_t b) {
  if (a >= b) {
    const std::uint64_t d = a - b;
    return d > static_cast<std::uint64_t>(kI64Max)
               ? kI64Max
               : static_cast<std::int64_t>(d);
  }
  const std::uint64_t d = b - a;
  return d > static_cast<std::uint64_t>(kI64Max)
             ? kI64Min
             : -static_cast<std::int64_t>(d);
}

std::uint64_t Magnitude(std::int64_t v) {
  // Negating in unsigned arithmetic also works for kI64Min, whose magnitude 2^63 has no signed
  // form.
  return v < 0 ? ~static_cast<std::uint64_t>(v) + 1
               : static_cast<std::uint64_t>(v);
}

// Truncates a double time to whole seconds inside the 64-bit range.
std::int64_t TruncTime(double t) {
  // NaN fails the comparison too and becomes 0. The limits sit just inside 2^63, so the cast below
  // stays in range.
  if (!(t > -9.2e18)) return t != t ? 0 : kI64Min;
  if (t >= 9.2e18) return kI64Max;
  return static_cast<std::int64_t>(t);
}

enum class StepKind { kSmall, kRise, kDrop };

// Each difference is taken only after its comparison, since the unsigned subtraction would
// otherwise wrap and look like a huge step.
StepKind Kind(const Sample& p, const Sample& c, std::uint64_t step_min) {
  if (c.Avail >= p.Avail && c.Avail - p.Avail >= step_min)
    return StepKind::kRise;
  if (p.Avail >= c.Avail && p.Avail - c.Avail >= step_min)
    return StepKind::kDrop;
  return StepKind::kSmall;
}

// The points of samples with the excluded jumps taken out, for the samples
// with T >= from only.
std::vector<point> Adjusted(std::span<const Sample> samples,
                            std::span<const Jump> jumps, std::int64_t from) {
  // after[j]: the sum of -Delta over jumps j.. (a sample at or before a
  // jump's From takes the level after it).
  std::vector<double> after(jumps.size() + 1, 0);
  // Summed from the back: Deltas of 20 and -5 give after = {-15, 5, 0}. A level of 100 before
  // both, 80 between them and 85 at the end then all become 85.
  for (std::size_t j = jumps.size(); j-- > 0;) {
    after[j] = after[j + 1] - static_cast<double>(jumps[j].Delta);
  }
  std::vector<point> out;
  auto first =
      std::lower_bound(samples.begin(), samples.end(), from,
                       [](const Sample& s, std::int64_t t) { return s.T < t; });
  // Samples and jumps are both in time order, so j only moves forward and one pass is enough.
  std::size_t j = 0;  // the first jump whose From is at or after s.T
  for (auto it = first; it != samples.end(); ++it) {
    const Sample& s = *it;
    while (j < jumps.size() && jumps[j].From < s.T) ++j;
    // Inside the jump before j: From < T < jump's T.
    if (j > 0 && s.T < jumps[j - 1].T) continue;
    out.push_back(
        {static_cast<double>(s.T), static_cast<double>(s.Avail) + after[j]});
  }
  return out;
}

// The down spread of windowsAt: lasting drops of the week over at least
// 48 and at most 168 hours.
double DownSpread(std::span<const Sample> samples, std::span<const Jump> jumps,
                  std::int64_t now) {
  const double drops = netDrops(jumps, subSat(now, kWindowWeek));
  const double hours =
      static_cast<double>(subSat(samples.back().T, samples.front().T)) / 3600;
  // The floor of 48 hours keeps a short history from inflating the rate: 96 GiB dropped within 24
  // hours of history counts as 2 GiB per hour, not 4.
  return drops / std::min(168.0, std::max(48.0, hours));
}

std::vector<Jump> EventsSorted(std::span<const Sample> s) {
  if (s.empty()) return {};
  std::vector<Jump> jumps = Steps(s, s.back().Total);
  // Steps leaves Excluded false and netDrops skips such jumps, so without this the spread would be
  // 0.
  for (Jump& j : jumps) j.Excluded = true;
  return jumps;
}

}  // namespace

Duration hoursToDuration(double hours) {
  const double ns = hours * 3.6e12;
  // NaN and anything from 2^63 nanoseconds up become the longest duration; negative hours become
  // zero on the next line.
  if (ns != ns || ns >= 9223372036854775808.0) return Duration::max();
  if (!(ns > 0)) return Duration(0);
  return Duration(static_cast<std::int64_t>(ns));
}

Duration secondsToDuration(std::int64_t seconds) {
  std::int64_t ns;
  if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &ns)) {
    return seconds > 0 ? Duration::max() : Duration::min();
  }
  return Duration(ns);
}

std::int64_t subSat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // Subtracting a positive b can only overflow downwards, and a negative b only upwards, so the
  // sign of b picks the limit.
  if (__builtin_sub_overflow(a, b, &r)) return b > 0 ? kI64Min : kI64Max;
  return r;
}

int windowHours(std::string_view name) {
  if (name == "1h") return 1;
  if (name == "6h") return 6;
  if (name == "24h") return 24;
  // Any other name, a misspelt one included, means a week.
  return 168;
}

// Copies the samples with from <= T <= to, sorted and with one sample per time. The sort must be
// stable, because the last of equal times in input order is the one kept.
std::vector<Sample> InWindow(std::span<const Sample> samples, std::int64_t from,
                             std::int64_t to) {
  std::vector<Sample> out;
  out.reserve(samples.size());
  for (const Sample& s : samples) {
    if (s.T >= from && s.T <= to) out.push_back(s);
  }
  // Histories are appended in time order, so the sort is mostly a check.
  auto by_time = [](const Sample& a, const Sample& b) { return a.T < b.T; };
  if (!std::is_sorted(out.begin(), out.end(), by_time)) {
    std::stable_sort(out.begin(), out.end(), by_time);
  }
  // Equal times: the last in input order, which the stable sort left last.
  std::vector<Sample> unique;
  unique.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i + 1 < out.size() && out[i + 1].T == out[i].T) continue;
    unique.push_back(out[i]);
  }
  return unique;
}

// The 1 GiB floor holds up to a capacity of 1000 GiB; at 4000 GiB a step is about 4 GiB.
std::uint64_t stepMin(std::uint64_t capacity) {
  return std::max(Share(0.001, capacity), kWindowGiB);
}

// The 5 GiB floor holds up to 500 GiB; at 4000 GiB a jump is about 40 GiB.
std::uint64_t jumpMin(std::uint64_t capacity) {
  return std::max(Share(0.01, capacity), 5 * kWindowGiB);
}

// Appends to out the jumps found from index i on. A first step sets the direction of a run, later
// steps the same way extend it, and the run becomes one jump if its whole change is large enough.
// With runs given, each run is recorded, also when it yields no jump, so that Prefix can resume
// there.
void StepScan::Scan(std::span<const Sample> s, std::uint64_t step_min,
                    std::uint64_t jump_min, std::size_t i,
                    std::vector<Jump>& out, std::vector<Run>* runs) {
  const std::size_t n = s.size();
  // Each index stands for the pair with the sample before it, so 0 has no pair.
  if (i == 0) i = 1;
  while (i < n) {
    const bool step =
        s[i - 1].T < s[i].T && Within(s[i - 1].T, s[i].T, kStepGap);
    const StepKind dir =
        step ? Kind(s[i - 1], s[i], step_min) : StepKind::kSmall;
    if (dir == StepKind::kSmall) {
      ++i;
      continue;
    }
    // e is the last step that joined the run; samples looked at beyond it are not part of the
    // jump.
    std::size_t e = i;
    int between = 0;
    int gaps = 0;
    // The last sample the run looked at; n when it ran to the end.
    std::size_t stop = n;
    for (std::size_t k = i + 1; k < n; ++k) {
      if (!(s[k - 1].T < s[k].T)) {
        stop = k;
        break;
      }
      if (!Within(s[k - 1].T, s[k].T, kStepGap)) {
        // A run survives one gap in all, as a later step does not reset gaps. The gap also counts
        // towards the pairs between steps.
        if (++gaps > 1) {
          stop = k;
          break;
        }
        ++between;
        continue;
      }
      const StepKind kind = Kind(s[k - 1], s[k], step_min);
      if (kind == StepKind::kSmall) {
        // Two small changes in a row are bridged; a third ends the run.
        if (++between > 2) {
          stop = k;
          break;
        }
        continue;
      }
      if (kind != dir) {
        stop = k;
        break;
      }
      e = k;
      between = 0;
    }
    // out.size() is read before this run's own jump is added, so it counts the jumps of earlier
    // runs only.
    if (runs != nullptr) runs->push_back({i, stop, out.size()});
    std::int64_t duration = 0;
    for (std::size_t k = i; k <= e; ++k) {
      // The time across a gap is left out, so a drop is not disqualified by a pause in sampling.
      if (Within(s[k - 1].T, s[k].T, kStepGap)) duration += s[k].T - s[k - 1].T;
    }
    // Taken between the two ends, so small changes within the run count as well.
    const std::int64_t delta = SignedDiff(s[i - 1].Avail, s[e].Avail);
    // A rise may take any length of time, but a drop spread over more than an hour stays in the
    // trend.
    if (Magnitude(delta) >= jump_min &&
        (dir == StepKind::kRise || duration <= kMaxDropSeconds)) {
      out.push_back({s[i - 1].T, s[e].T, delta, false});
    }
    // Going on right after e lets an opposite step that ended this run start its own.
    i = e + 1;
  }
}

// Gives a view into samples when their times strictly increase, and otherwise fills storage and
// views that. The result is valid only while both stay alive and unchanged.
std::span<const Sample> InWindowView(std::span<const Sample> samples,
                                     std::int64_t from, std::int64_t to,
                                     std::vector<Sample>& storage) {
  const bool increasing =
      std::adjacent_find(samples.begin(), samples.end(),
                         [](const Sample& a, const Sample& b) {
                           // Equal times count as disorder too, because only InWindow removes
                           // duplicates.
                           return !(a.T < b.T);
                         }) == samples.end();
  if (!increasing) {
    storage = InWindow(samples, from, to);
    return storage;
  }
  auto first =
      std::lower_bound(samples.begin(), samples.end(), from,
                       [](const Sample& s, std::int64_t t) { return s.T < t; });
  auto last =
      std::upper_bound(first, samples.end(), to,
                       [](std::int64_t t, const Sample& s) { return t < s.T; });
  return {first, last};
}

std::vector<Jump> Steps(std::span<const Sample> s, std::uint64_t capacity) {
  std::vector<Jump> out;
  StepScan::Scan(s, stepMin(capacity), jumpMin(capacity), 1, out, nullptr);
  return out;
}

StepScan::StepScan(std::span<const Sample> samples) : samples_(samples) {
  if (samples.empty()) return;
  const std::uint64_t capacity = samples.back().Total;
  step_min_ = stepMin(capacity);
  jump_min_ = jumpMin(capacity);
  Scan(samples, step_min_, jump_min_, 1, jumps_, &runs_);
  max_stop_.reserve(runs_.size());
  // The running maximum makes max_stop_ non-decreasing, which the binary search in Prefix needs.
  std::size_t m = 0;
  for (const Run& r : runs_) {
    m = std::max(m, r.stop);
    max_stop_.push_back(m);
  }
}

// The jumps a fresh scan of the first m samples would give, reusing the kept scan. With runs that
// stopped at 5, 12 and 20 and m = 12, the second run had looked at sample 12, outside the prefix;
// so the first run's jumps are kept and scanning resumes at the second run's start.
std::vector<Jump> StepScan::Prefix(std::size_t m) const {
  m = std::min(m, samples_.size());
  if (m == 0) return {};
  const std::span<const Sample> s = samples_.first(m);
  std::vector<Jump> out;
  // The newest sample of the prefix sets the capacity, as in EventsSorted.
  const std::uint64_t capacity = s.back().Total;
  if (stepMin(capacity) != step_min_ || jumpMin(capacity) != jump_min_) {
    // Another capacity, other thresholds: nothing of the kept scan holds.
    Scan(s, stepMin(capacity), jumpMin(capacity), 1, out, nullptr);
  } else {
    // Every run before the first one that looked at sample m or later ran
    // the same in the prefix; the scan goes on from that run (or from m,
    // where the prefix ends).
    const auto q = static_cast<std::size_t>(
        std::ranges::lower_bound(max_stop_, m) - max_stop_.begin());
    const std::size_t kept =
        q < runs_.size() ? runs_[q].jumps_before : jumps_.size();
    out.assign(jumps_.begin(),
               jumps_.begin() + static_cast<std::ptrdiff_t>(kept));
    // A run that starts at m or later lies outside the prefix and leaves nothing to scan.
    if (q < runs_.size() && runs_[q].start < m) {
      Scan(s, step_min_, jump_min_, runs_[q].start, out, nullptr);
    }
  }
  for (Jump& j : out) j.Excluded = true;
  return out;
}

std::vector<Jump> Events(std::span<const Sample> samples, std::int64_t now) {
  std::vector<Sample> storage;
  // The view may point into storage, which therefore has to outlive this call.
  return EventsSorted(InWindowView(samples, kI64Min, now, storage));
}

// Sums the excluded drops ending at or after since, each reduced by the nearest unused rise of
// similar size within an hour. A drop of 100 with a rise of 80 leaves 20.
double netDrops(std::span<const Jump> jumps, std::int64_t since) {
  std::vector<bool> used(jumps.size(), false);
  double total = 0;
  for (const Jump& drop : jumps) {
    if (!drop.Excluded || drop.Delta <= 0) continue;
    const double a = static_cast<double>(drop.Delta);
    std::size_t best = jumps.size();
    std::uint64_t best_distance = 0;
    for (std::size_t r = 0; r < jumps.size(); ++r) {
      const Jump& rise = jumps[r];
      if (used[r] || !rise.Excluded || rise.Delta >= 0) continue;
      const double b = -static_cast<double>(rise.Delta);
      // The larger may be at most 1.5 times the smaller: 90 pairs with 60, but 100 does not.
      if (std::max(a, b) > 1.5 * std::min(a, b)) continue;
      const std::int64_t d1 = subSat(rise.From, drop.T);
      const std::int64_t d2 = subSat(drop.From, rise.T);
      // One distance applies when the rise follows the drop, the other when it comes first;
      // overlapping jumps make both negative and count as 0.
      const std::int64_t d = std::max<std::int64_t>(0, std::max(d1, d2));
      if (d > kMaxDropSeconds) continue;
      if (best == jumps.size() ||
          static_cast<std::uint64_t>(d) < best_distance) {
        best = r;
        best_distance = static_cast<std::uint64_t>(d);
      }
    }
    double net = a;
    if (best != jumps.size()) {
      // A rise offsets one drop at most.
      used[best] = true;
      // A rise larger than its drop gives 0, not a negative loss.
      net = std::max(0.0, a + static_cast<double>(jumps[best].Delta));
    }
    // Tested after the pairing, so a drop older than since still uses up its rise.
    if (drop.T >= since) total += net;
  }
  return total;
}

std::span<const point> windowPoints(std::span<const point> points,
                                    double cutoff) {
  auto it = std::lower_bound(points.begin(), points.end(), cutoff,
                             [](const point& p, double c) { return p.t < c; });
  return points.subspan(static_cast<std::size_t>(it - points.begin()));
}

std::vector<point> hourlyMedians(std::span<const point> points) {
  std::vector<point> out;
  std::vector<double> values;
  std::size_t i = 0;
  while (i < points.size()) {
    const std::int64_t hour = TruncTime(points[i].t) / 3600;
    // points[i] matches its own hour, so k ends beyond i and the outer loop advances.
    std::size_t k = i;
    while (k < points.size() && TruncTime(points[k].t) / 3600 == hour) ++k;
    const std::size_t n = k - i;
    // Times are in order, so their median is read by position; the levels are not and need a
    // selection.
    const std::size_t mid = i + n / 2;
    const double t =
        n % 2 == 1 ? points[mid].t : (points[mid - 1].t + points[mid].t) / 2;
    values.clear();
    for (std::size_t j = i; j < k; ++j) values.push_back(points[j].avail);
    out.push_back({t, medianInPlace(values)});
    i = k;
  }
  return out;
}

std::vector<point> groupMedians(std::span<const point> points,
                                std::size_t group) {
  std::vector<point> out;
  // A group of 0 would never advance the loop.
  if (group == 0) group = 1;
  std::vector<double> ts, vs;
  for (std::size_t i = 0; i < points.size(); i += group) {
    const std::size_t end = std::min(points.size(), i + group);
    ts.clear();
    vs.clear();
    for (std::size_t j = i; j < end; ++j) {
      ts.push_back(points[j].t);
      vs.push_back(points[j].avail);
    }
    // Time and level get separate medians, so the result need not be one of the input points.
    out.push_back({medianInPlace(ts), medianInPlace(vs)});
  }
  return out;
}

Window estimateWindow(std::span<const Sample> samples,
                      std::span<const point> points, int hours) {
  Window w;
  const auto n =
      static_cast<int>(std::min<std::size_t>(samples.size(), 1 << 30));
  w.N = n;
  if (n < 2) {
    w.Points = n;
    return w;
  }
  w.Span = secondsToDuration(subSat(samples.back().T, samples.front().T));
  const Duration length = secondsToDuration(std::int64_t{hours} * 3600);
  // A 24h window needs 12 samples that span at least 12 hours.
  w.OK = n >= 12 && w.Span >= length / 2;
  // Declared outside the branch because points becomes a view of it.
  std::vector<point> hourly;
  // theilSen takes every pair, so a week is reduced to about 169 hourly points, some 14,000 pairs.
  if (hours > 24) {
    hourly = hourlyMedians(points);
    points = hourly;
  }
  w.Points = static_cast<int>(std::min<std::size_t>(points.size(), 1 << 30));
  w.SlopeBytesPerHour = points.size() < 2 ? 0 : theilSen(points);
  return w;
}

Fits windowsAt(std::span<const Sample> samples, std::int64_t now,
               std::span<const std::string_view> names) {
  return windowsAt(samples, now, names, EventsSorted(samples));
}

Fits windowsAt(std::span<const Sample> samples, std::int64_t now,
               std::span<const std::string_view> names, const StepScan& scan) {
  // The samples must be the beginning of the sequence the scan was built on, as only their count
  // is passed.
  return windowsAt(samples, now, names, scan.Prefix(samples.size()));
}

Fits windowsAt(std::span<const Sample> samples, std::int64_t now,
               std::span<const std::string_view> names,
               std::vector<Jump> jumps) {
  Fits out;
  out.jumps = std::move(jumps);
  int longest = 0;
  for (std::string_view name : names)
    longest = std::max(longest, windowHours(name));
  // One adjustment from the longest window's start serves all names; each then takes the tail it
  // needs.
  const std::int64_t earliest = subSat(now, std::int64_t{longest} * 3600);
  out.points = Adjusted(samples, out.jumps, earliest);
  out.spread = DownSpread(samples, out.jumps, now);
  for (std::string_view name : names) {
    const int h = windowHours(name);
    const std::int64_t cutoff = subSat(now, std::int64_t{h} * 3600);
    auto first = std::lower_bound(
        samples.begin(), samples.end(), cutoff,
        [](const Sample& s, std::int64_t t) { return s.T < t; });
    const std::span<const Sample> ws(first, samples.end());
    Window w = estimateWindow(
        ws, windowPoints(out.points, static_cast<double>(cutoff)), h);
    // With fewer than two points there is no slope to correct, and it stays 0.
    if (w.Points >= 2) w.SlopeBytesPerHour -= out.spread;
    out.windows.emplace(std::string(name), w);
  }
  return out;
}

Window FitAll(std::span<const Sample> in, std::int64_t now) {
  std::vector<Sample> storage;
  const std::span<const Sample> samples = InWindowView(in, 0, now, storage);
  Window w;
  const auto n =
      static_cast<int>(std::min<std::size_t>(samples.size(), 1 << 30));
  w.N = n;
  if (n < 2) {
    w.Points = n;
    return w;
  }
  const std::int64_t span = subSat(samples.back().T, samples.front().T);
  w.Span = secondsToDuration(span);
  w.OK = n >= 12 && span > kWindowWeek;
  const std::vector<Jump> jumps = EventsSorted(samples);
  std::vector<point> points = hourlyMedians(Adjusted(samples, jumps, kI64Min));
  if (points.size() > 1000) {
    // Rounding the group size up keeps the result within 1000 points: 2500 points in groups of 3
    // give 834.
    points = groupMedians(points, (points.size() + 999) / 1000);
  }
  w.Points = static_cast<int>(points.size());
  if (points.size() < 2) {
    w.OK = false;
    return w;
  }
  // Two points here come from different hours, so span is above 0 and the division is defined.
  w.SlopeBytesPerHour =
      theilSen(points) -
      netDrops(jumps, kI64Min) / (static_cast<double>(span) / 3600);
  return w;
}

}  // namespace brevane::forecast
