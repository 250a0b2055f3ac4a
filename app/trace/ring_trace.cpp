// The ring trace's run, its model and the geometry check.
#include "app/trace/ring_trace.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/chart/tokens.h"
#include "app/offscreen/fixture_validate.h"
#include "app/offscreen/offscreen_model.h"
#include "app/ui/chart/plot.h"

namespace brevane::ui::RingTrace {
namespace {

using Instant = model::Clock::Instant;
using std::chrono::duration_cast;

// Reads the clock on each call, so a time asked for after setHover() counts from that later
// moment.
Instant After(const model::AppModel& model, double seconds) {
  return model.clock()->monotonic() +
         duration_cast<model::Clock::Duration>(
             std::chrono::duration<double>(seconds));
}

// The largest boundary distance of the item's drawn outline from its
// wedge; 0 without samples.
double OutlineError(const model::DrawItem& item, const Wedge& w) {
  // Each sample of the drawn path is measured against the ideal outline, and the largest distance
  // wins.
  double worst = 0;
  for (const kit::Point& p : samples(drawnPath(item))) {
    worst = std::max(worst, boundaryDistance(w, p.x, p.y));
  }
  return worst;
}

// The largest error with its item's id; the first of equal errors stays.
// Before any item the id is empty, which names as "unknown id ".
struct Worst {
  double error = 0;
  std::string id;
  bool any = false;
  void offer(double e, const std::string& of) {
    // Without any, a first item with error 0 would never be taken and the result would have no id.
    // Errors of 0, 0.1 and 0.1 leave the second item as the worst.
    if (!any || e > error) {
      any = true;
      error = e;
      id = of;
    }
  }
};

// The stroke of the item reaching furthest from its wedge, with where.
struct StrokeReach {
  double distance = 0;
  std::string id;
  std::string detail;
  bool any = false;
};

// Finds the furthest point of this item's stroke first, then replaces the worst so far only if
// that point reaches further. The details are formatted just for a new worst.
void OfferStroke(StrokeReach& worst, const model::DrawItem& item,
                 const Wedge& w) {
  const std::vector<kit::Point> points = samples(stroke(drawnPath(item)));
  // Points into the points vector, so it may be used only while that vector lives; the id and the
  // text are copied out.
  const kit::Point* far = nullptr;
  double reach = 0;
  for (const kit::Point& p : points) {
    const double d = boundaryDistance(w, p.x, p.y);
    if (far == nullptr || d > reach) {
      far = &p;
      reach = d;
    }
  }
  // An empty stroke leaves far null and changes nothing, and a tie keeps the earlier item.
  if (far == nullptr || (worst.any && reach <= worst.distance)) return;
  constexpr double kTurn = 2 * std::numbers::pi;
  double past =
      std::fmod(std::atan2(far->y - w.cy, far->x - w.cx) - w.a0, kTurn);
  // fmod keeps the sign of its first argument, so a negative angle is moved up by a turn. With a0
  // = 3 and the point at −3 rad, −6 becomes about 0.283 rad past a0. A point just before a0
  // therefore reads as nearly a full turn.
  if (past < 0) past += kTurn;
  const double span = w.a1 - w.a0;
  worst.any = true;
  worst.distance = reach;
  worst.id = item.id;
  worst.detail = fmt::format(
      "span {:.4f} rad, r {:.1f}–{:.1f}, arc lengths {:.2f} and {:.2f} pt; "
      "furthest at r {:.1f}, {:.4f} rad past a0",
      span, w.r0, w.r1, w.r0 * span, w.r1 * span,
      std::hypot(far->x - w.cx, far->y - w.cy), past);
}

// The widest examined item below the focus that names a node: the one the
// mid-hover check hovers.
std::optional<std::string> WidestBelowFocus(const model::AppModel& model,
                                            const model::DrawFrame& frame) {
  std::optional<std::string> best;
  double widest = 0;
  for (const model::DrawItem& item : frame.items) {
    if (item.rel <= 0 || model.tree()->node(item.id) == nullptr) continue;
    const Wedge* w = examined(item);
    const double span = w != nullptr ? w->a1 - w->a0 : 0;
    // An item without an examined wedge counts as span 0, so it stays only if it came first and no
    // wedge follows. Equal spans keep the earlier item.
    if (!best || span > widest) {
      best = item.id;
      widest = span;
    }
  }
  return best;
}

}  // namespace

std::string nameOf(const model::AppModel& model,
                   const std::optional<std::string>& id) {
  if (!id) return "nothing";
  if (model.tree()) {
    if (const kit::VNode* node = model.tree()->node(id)) return node->name;
  }
  return "unknown id " + *id;
}

// Null means there is nothing to measure, for another kind of patch as well as for a wedge without
// depth, so callers must test the result.
const Wedge* examined(const model::DrawItem& item) {
  const Wedge* w = item.patch.asWedge();
  return w != nullptr && w->r0 < w->r1 ? w : nullptr;
}

// The path comes from shape or pts, while the wedge it is held against comes from patch, so the
// geometry check compares separate fields of the item.
QPainterPath drawnPath(const model::DrawItem& item) {
  return item.shape ? Plot::exactPath(*item.shape) : Plot::path(item.pts);
}

bool unknown(const model::AppModel& model,
             const std::optional<std::string>& id) {
  if (!id) return false;
  // A model without a tree makes every given id unknown.
  if (model.tree() && model.tree()->node(id) != nullptr) return false;
  fmt::print(stdout,
             "trace-rings: FAIL, a hit returned \"{}\", which isn't in the "
             "tree\n",
             *id);
  return true;
}

std::unique_ptr<model::AppModel> model(const Fixture& fixture, QSizeF size) {
  std::unique_ptr<model::AppModel> m = Offscreen::model(fixture, {});
  m->storeMode(kit::Instrument::Mode::rings);
  m->setHoverID(std::nullopt);
  // Cleared after the mode and the hover are set, so a transition that either of them starts
  // doesn't remain.
  m->setTransition(std::nullopt);
  m->layoutCache.reset();
  m->restingCache.reset();
  m->lastSize = size;
  return m;
}

bool geometry(const Fixture& fixture, QSizeF size) {
  std::unique_ptr<model::AppModel> m = model(fixture, size);
  // A minute ahead of the clock, so that timed changes are over and the frame is at rest.
  const std::optional<model::DrawFrame> settled = m->frame(size, After(*m, 60));
  if (!settled) {
    fmt::print(stdout, "trace-rings: FAIL, nothing drawn\n");
    return false;
  }
  constexpr double kOutline = 0.25;
  // A 1 pt pen reaches 0.5 pt from a straight edge and about 0.71 pt at a right-angled mitred
  // corner, both within this limit. The printed line spells out "at most 0.75", so change the two
  // together.
  constexpr double kStroke = 0.75;
  int wedges = 0;
  int off = 0;
  Worst outline;
  StrokeReach reach;
  for (const model::DrawItem& item : settled->items) {
    const Wedge* w = examined(item);
    if (w == nullptr) continue;
    ++wedges;
    const double e = OutlineError(item, *w);
    // Exactly 0.25 pt still passes, here as in the verdict below.
    if (e > kOutline) ++off;
    outline.offer(e, item.id);
    if (item.rel > 0) OfferStroke(reach, item, *w);
  }

  // Stays at error 0, which passes, when there is no item to hover.
  Worst midHover;
  if (const std::optional<std::string> hovered =
          WidestBelowFocus(*m, *settled)) {
    // The hover must be set before After() reads the clock, since the frame is taken half of the
    // hover time later.
    m->setHover(*hovered);
    if (const std::optional<model::DrawFrame> mid =
            m->frame(size, After(*m, kit::Tokens::hover / 2))) {
      for (const model::DrawItem& item : mid->items) {
        const Wedge* w = examined(item);
        // The hovered item is left out; this part asks whether its neighbours keep to their wedges
        // meanwhile.
        if (w == nullptr || item.id == *hovered) continue;
        const double e = OutlineError(item, *w);
        midHover.offer(e, item.id);
      }
    }
    m->setHover(std::nullopt);
  }

  const bool ok = outline.error <= kOutline && midHover.error <= kOutline &&
                  reach.distance <= kStroke;
  fmt::print(stdout,
             "trace-rings geometry {:.0f}×{:.0f}: {}; {} wedges, {} off by "
             "more than {:.2f} pt, the worst {:.2f} pt ({}); mid-hover the "
             "worst {:.2f} pt ({}); the stroke reaches {:.2f} pt from its "
             "outline ({}; at most 0.75){}\n",
             size.width(), size.height(), ok ? "OK" : "FAIL", wedges, off,
             kOutline, outline.error, nameOf(*m, outline.id), midHover.error,
             nameOf(*m, midHover.id), reach.distance, nameOf(*m, reach.id),
             reach.distance > kStroke ? " [" + reach.detail + "]" : "");
  return ok;
}

// Only neighbours are merged: a, a, -, b, b, a becomes a, -, b, a, so a later return stays visible
// to returns().
std::vector<std::string> runs(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids) {
    if (out.empty() || out.back() != id) out.push_back(id);
  }
  return out;
}

int returns(const std::vector<std::string>& runs, bool closed) {
  std::vector<std::string_view> seen;
  int count = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Gaps are no segments, but leaving through one still counts: A, -, A is one return.
    if (runs[i] == "-") continue;
    if (std::find(seen.begin(), seen.end(), runs[i]) == seen.end()) {
      seen.push_back(runs[i]);
      continue;
    }
    // A loop that ends where it began has not come back to anything.
    if (closed && i + 1 == runs.size() && runs[i] == runs.front()) continue;
    ++count;
  }
  return count;
}

double percentile(std::vector<double> samples, double p) {
  // Needed before the subtraction below, because size() − 1 would wrap around on an empty list.
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // Four samples at p = 0.5 give round(1.5) = 2, the third smallest; ten at 0.95 give round(8.55)
  // = 9, the largest.
  const auto n = static_cast<std::size_t>(
      std::round(p * static_cast<double>(samples.size() - 1)));
  return samples[std::min(n, samples.size() - 1)];
}

int run(const std::string& path) {
  // Line buffering makes each result line appear when it is complete, even into a pipe, and has to
  // be set before the first print.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Result<Fixture> fixture = Fixture::read(path);
  if (!fixture || !Offscreen::validate(*fixture)) {
    fmt::print(stdout, "trace-rings: FAIL, can't read the fixture {}\n", path);
    return 2;
  }
  bool ok = true;
  // The check stands left of && so that it runs and prints its line even after an earlier failure;
  // the other way round it would be skipped.
  for (QSizeF size : {QSizeF(1000, 600), QSizeF(1400, 900), QSizeF(2800, 1800)})
    ok = geometry(*fixture, size) && ok;
  ok = hits(*fixture, QSizeF(1000, 600)) && ok;
  for (QSizeF size : {QSizeF(1200, 700), QSizeF(2800, 1800)})
    ok = timing(*fixture, size) && ok;
  fmt::print(stdout, "trace-rings: {}\n", ok ? "OK" : "FAIL");
  return ok ? 0 : 1;
}

}  // namespace brevane::ui::RingTrace
