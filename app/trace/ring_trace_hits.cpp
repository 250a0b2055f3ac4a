// The ring trace's hit check: probes beside every edge of every segment,
// then 32 pointer paths walked in real time, hovering what they hit as
// the chart view does.
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "app/trace/ring_trace.h"

namespace brevane::ui::RingTrace {
namespace {

constexpr double kPi = std::numbers::pi;

// The "-" has to match what returns() skips and what RunsAround() prints as "nothing".
std::string RunId(const std::optional<std::string>& id) {
  return id.value_or("-");
}

// The points 0.5 and 1 pt either side of each of the wedge's edges: across
// both arcs at five places along the span, and across both radial edges
// at three depths where the radius leaves room.
std::vector<kit::Point> Probes(const Wedge& w) {
  // A wedge gives at most 4 × (5 × 2 + 3 × 2) = 64 points, and a full ring at most 40, as it gets
  // none beside its radial edges.
  static constexpr double kOffsets[] = {-1, -0.5, 0.5, 1};
  static constexpr double kFractions[] = {0.13, 0.37, 0.5, 0.71, 0.9};
  static constexpr double kDepths[] = {0.2, 0.5, 0.8};
  // The limit is 1e-9 below a full turn, so a ring whose span lost a little to rounding still
  // counts as full.
  const bool full = w.a1 - w.a0 >= 6.283185306179586;
  const auto at = [&](double angle, double r) {
    return kit::Point{w.cx + r * std::cos(angle), w.cy + r * std::sin(angle)};
  };
  // No expected segment is stored with a point. A probe may land in a neighbour or outside the
  // chart, and hits() asks owner() about each one.
  std::vector<kit::Point> out;
  for (double o : kOffsets) {
    for (double f : kFractions) {
      const double angle = w.a0 + f * (w.a1 - w.a0);
      // A negative radius would put the point on the opposite side of the centre, so with r0 = 0
      // the two inward offsets are dropped.
      if (w.r0 + o > 0) out.push_back(at(angle, w.r0 + o));
      if (w.r1 + o > 0) out.push_back(at(angle, w.r1 + o));
    }
    if (full) continue;
    for (double depth : kDepths) {
      const double rho = w.r0 + depth * (w.r1 - w.r0);
      // The offset is a length along the arc, turned into an angle by o / rho: 1 pt at radius 50
      // is 0.02 rad. At radius 2 it would already be half a radian, hence the cut.
      if (rho <= 2) continue;
      out.push_back(at(w.a0 + o / rho, rho));
      out.push_back(at(w.a1 + o / rho, rho));
    }
  }
  return out;
}

// The closed flag goes on to returns(), which then doesn't count the last run when it is the first
// one again.
struct Sweep {
  const char* kind;
  bool closed;
  std::vector<kit::Point> points;
};

// 24 rays out from the centre, 4 circles around the rings' middles and 4
// circles wobbling across the ring edges.
std::vector<Sweep> Sweeps(const kit::Instrument::Layout& layout) {
  // The centre must be set; hits() checks that before it calls this.
  const double cx = layout.center->x;
  const double cy = layout.center->y;
  const double r0 = layout.r0;
  const double R = layout.R;
  const double step = (R - r0) * 0.25;
  const auto at = [&](double angle, double r) {
    return kit::Point{cx + r * std::cos(angle), cy + r * std::sin(angle)};
  };
  std::vector<Sweep> out;
  for (int k = 0; k < 24; ++k) {
    Sweep s{"out from the centre", false, {}};
    // The rays are 15° apart, shifted by 0.013 rad so that none lies exactly on a multiple of 15°.
    const double angle = k * 2 * kPi / 24 - kPi / 2 + 0.013;
    // Each radius is computed from i, so the steps don't add up rounding errors. For R = 200 the
    // ray ends at 220, beyond the rings, after 881 points.
    for (int i = 0; i * 0.25 <= 1.1 * R; ++i)
      s.points.push_back(at(angle, i * 0.25));
    out.push_back(std::move(s));
  }
  for (int l = 0; l < 4; ++l) {
    Sweep s{"around", true, {}};
    // With r0 = 40 and R = 200, step is 40 and the four circles run at 60, 100, 140 and 180.
    const double rho = r0 + step * (l + 0.5);
    const int n = static_cast<int>(std::floor(rho * 2 * kPi * 4));
    // Includes n, so the last point comes back to the first and the path is closed.
    for (int m = 0; m <= n; ++m) {
      s.points.push_back(at(double(m) / n * 2 * kPi - kPi / 2 + 0.007, rho));
    }
    out.push_back(std::move(s));
  }
  for (int l = 0; l < 4; ++l) {
    Sweep s{"wobbling across a ring edge", true, {}};
    // In the same example the radii are 39, 80, 120 and 160; the first is moved 1 pt inside r0.
    const double rho = r0 + step * l - (l == 0 ? 1 : 0);
    const int n = static_cast<int>(std::floor(rho * 2 * kPi / 0.2));
    for (int m = 0; m <= n; ++m) {
      // 0.2 × m is the length walked along the circle, so one wave takes 80 pt or 400 steps. With
      // R = 200 the path swings 8 pt to either side.
      const double wobble = 0.04 * R * std::sin(2 * kPi * (0.2 * m) / 80);
      s.points.push_back(
          at(double(m) / n * 2 * kPi - kPi / 2 + 0.011, rho + wobble));
    }
    out.push_back(std::move(s));
  }
  return out;
}

// The runs from j − 1 up to j + 3, named and joined by arrows.
std::string RunsAround(const model::AppModel& model,
                       const std::vector<std::string>& list, std::size_t j) {
  std::string out;
  const std::size_t from = j == 0 ? 0 : j - 1;
  // The end is exclusive: one run before j, the one at j and up to two after it. If the list ends
  // at j, only its last run is shown.
  for (std::size_t i = from; i < std::min(list.size(), j + 3); ++i) {
    if (i > from) out += " → ";
    out += list[i] == "-" ? "nothing" : nameOf(model, list[i]);
  }
  return out;
}

// When one list is the beginning of the other, j stops at the shorter one's length, and the text
// shows where it ended while the other went on.
std::string FirstDifference(const model::AppModel& model, const Sweep& sweep,
                            const std::vector<std::string>& hit,
                            const std::vector<std::string>& owned) {
  std::size_t j = 0;
  while (j < hit.size() && j < owned.size() && hit[j] == owned[j]) ++j;
  return fmt::format("{}: hovered {}, but the pointer crossed {}", sweep.kind,
                     RunsAround(model, hit, j), RunsAround(model, owned, j));
}

}  // namespace

bool hits(const Fixture& fixture, QSizeF size) {
  std::unique_ptr<model::AppModel> m = model(fixture, size);
  const auto later = m->clock()->monotonic() + std::chrono::seconds(60);
  // This resting frame serves both halves: the probes are hit-tested on it, and the sweeps take
  // their expected segments from it.
  const std::optional<model::DrawFrame> settled = m->frame(size, later);
  if (!settled) return false;

  // Boundaries: probes either side of every edge against the still frame.
  int tested = 0;
  int mismatches = 0;
  std::vector<std::string> examples;
  for (const model::DrawItem& item : settled->items) {
    const Wedge* w = examined(item);
    if (w == nullptr) continue;
    for (const kit::Point& p : Probes(*w)) {
      const std::optional<std::string> exact = owner(*settled, p.x, p.y);
      const std::optional<std::string> hit = model::AppModel::hit(p, settled);
      // An id outside the tree ends the whole check; unknown() has already printed the failure.
      if (unknown(*m, hit)) return false;
      ++tested;
      // Optionals are compared, so agreeing that nothing lies under the point is a match too.
      if (hit == exact) continue;
      ++mismatches;
      if (examples.size() < 3) {
        examples.push_back(nameOf(*m, exact) + " hit as " + nameOf(*m, hit));
      }
    }
  }
  fmt::print(
      stdout,
      "trace-rings boundaries: {}; {} points 0.5 and 1 pt either side "
      "of every boundary, {} hit other than the exact owner{}\n",
      mismatches == 0 ? "OK" : "FAIL", tested, mismatches,
      examples.empty()
          ? ""
          : " (e.g. " + fmt::format("{}", fmt::join(examples, "; ")) + ")");
  if (!settled->layout.center) return false;

  // Sweeps: each step takes the frame at the real time, hit-tests it and
  // hovers the hit, so earlier steps' hover morphs are in flight.
  const std::vector<Sweep> sweeps = Sweeps(settled->layout);
  int steps = 0;
  int wrong = 0;
  int hoverChanges = 0;
  int extraReturns = 0;
  std::optional<std::string> example;
  for (const Sweep& sweep : sweeps) {
    std::vector<std::string> owned;
    owned.reserve(sweep.points.size());
    for (const kit::Point& p : sweep.points) {
      owned.push_back(RunId(owner(*settled, p.x, p.y)));
    }
    // Collapsed from the resting frame alone, so no hover can influence which segments the path is
    // expected to cross.
    owned = runs(owned);

    // Each sweep starts without the previous one's hover. The transition is cleared second, so
    // that one started by dropping the hover goes as well.
    m->setHover(std::nullopt);
    m->setTransition(std::nullopt);
    std::vector<std::string> hit;
    for (const kit::Point& p : sweep.points) {
      const std::optional<model::DrawFrame> live =
          m->frame(size, m->clock()->monotonic());
      if (!live) continue;
      const std::optional<std::string> under = model::AppModel::hit(p, live);
      if (unknown(*m, under)) return false;
      ++steps;
      // Both sides use the live frame, so this finds a wrong hit at the very moment of the step,
      // whatever is in motion.
      if (under != owner(*live, p.x, p.y)) ++wrong;
      // Set only after the hit test, so it affects the next step's frame and not the one just
      // judged.
      m->setHover(under);
      hit.push_back(RunId(under));
    }
    hit = runs(hit);
    // The sizes are cast to int because an unsigned difference would wrap when fewer runs were hit
    // than expected. Seven runs against five add 2, and so do five against seven.
    hoverChanges +=
        std::abs(static_cast<int>(hit.size()) - static_cast<int>(owned.size()));
    // Only surplus returns count. Without the 0, a sweep with fewer returns than expected would
    // cancel another sweep's extra ones.
    extraReturns +=
        std::max(returns(hit, sweep.closed) - returns(owned, sweep.closed), 0);
    // Keeps the first sweep that differs, as one example is enough for the line.
    if (!example && hit != owned) {
      example = FirstDifference(*m, sweep, hit, owned);
    }
  }
  m->setHover(std::nullopt);
  const bool swept = wrong == 0 && hoverChanges == 0 && extraReturns == 0;
  fmt::print(stdout,
             "trace-rings sweeps: {}; {} sweeps, {} steps at 0.25 pt hovering "
             "what they hit, {} hit other than the exact owner, {} hover "
             "changes more or fewer than the boundaries crossed, {} more "
             "returns to a segment already left than the path makes{}\n",
             swept ? "OK" : "FAIL", sweeps.size(), steps, wrong, hoverChanges,
             extraReturns, example ? " (e.g. " + *example + ")" : "");
  // Failed probes don't stop the sweeps, so both result lines are printed before the two verdicts
  // are joined here.
  return mismatches == 0 && swept;
}

}  // namespace brevane::ui::RingTrace
