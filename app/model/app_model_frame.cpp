// Drawing frames: the current layout as one item per drawn node, with the
// running morph blended in, the shared and change bands, and the band a
// rescan freed; and the hit test against a frame.
#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_set>

#include "app/model/app_model.h"
#include "app/tasks/main_thread.h"
#include "app/transition/scan_transition.h"

namespace brevane::model {

namespace {

using kit::Patch;
using kit::Point;
namespace Instrument = kit::Instrument;

// Points per side of every outline.
constexpr int kSide = 16;

std::vector<Point> Outline(const Patch& patch, double u0 = 0, double u1 = 1) {
  return Instrument::outline(patch, kSide, u0, u1);
}

// Instrument::mix written over `to` itself: one allocation less for each
// of the thousands of polygons a moving frame blends.
std::vector<Point> Blend(const std::vector<Point>& from, std::vector<Point> to,
                         double f) {
  to.resize(std::min(from.size(), to.size()));
  for (std::size_t i = 0; i < to.size(); ++i) {
    to[i] = {from[i].x + (to[i].x - from[i].x) * f,
             from[i].y + (to[i].y - from[i].y) * f};
  }
  return to;
}

double Seconds(Clock::Instant from, Clock::Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

// Even-odd ray casting: the last point precedes the first.
bool Inside(const std::vector<Point>& pts, Point p) {
  bool inside = false;
  for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const Point& a = pts[i];
    const Point& b = pts[j];
    if ((p.y < a.y) != (p.y < b.y) &&
        p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

}  // namespace

double AppModel::ease(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // The timing curve with control points (0.2, 0.8) and (0.2, 1.0): find
  // the parameter whose x is x, then give its y.
  double lo = 0;
  double hi = 1;
  for (int i = 0; i < 24; ++i) {
    const double mid = (lo + hi) / 2;
    const double xm = 3 * (1 - mid) * (1 - mid) * mid * 0.2 +
                      3 * (1 - mid) * mid * mid * 0.2 + mid * mid * mid;
    if (xm < x) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double s = (lo + hi) / 2;
  return 3 * (1 - s) * (1 - s) * s * 0.8 + 3 * (1 - s) * s * s * 1.0 +
         s * s * s;
}

double AppModel::morphProgress(Clock::Instant now) const {
  const std::optional<Transition>& move = transition();
  // A transition of no length is over at once (and never divides by 0).
  if (!move || move->duration <= 0) return 1;
  return ease(Seconds(move->start, now) / move->duration);
}

std::optional<DrawFrame> AppModel::frame(QSizeF size, Clock::Instant now) {
  const Instrument::Layout* current = layout(size);
  if (current == nullptr) return std::nullopt;
  const Instrument::Layout* resting = restingLayout(size);
  if (resting == nullptr) resting = current;
  const kit::VTree& tree = *this->tree();
  const std::optional<Transition>& move = transition();

  const double p = morphProgress(now);
  const bool blending = move && p < 1;

  // The items that leave the picture keep morphing until the end.
  std::vector<std::string_view> ids(current->visible.begin(),
                                    current->visible.end());
  if (blending) {
    const std::unordered_set<std::string_view> shown(ids.begin(), ids.end());
    std::vector<std::string_view> leaving;
    const auto leaves = [&](std::string_view id) {
      if (!shown.contains(id) && tree.nodes.contains(id)) {
        leaving.push_back(id);
      }
    };
    if (move->fromAtRest) {
      for (const std::string& id : move->from.visible) leaves(id);
    } else {
      for (const auto& [id, pts] : move->pts) leaves(id);
    }
    std::sort(leaving.begin(), leaving.end());
    ids.insert(ids.end(), leaving.begin(), leaving.end());
  }

  const bool moving = scanMove().has_value();
  const std::optional<int> against = moving ? std::nullopt : compareIndex();
  const double at = t();
  const bool rings = current->mode == Instrument::Mode::rings;

  DrawFrame out;
  out.items.reserve(ids.size());
  for (std::string_view id : ids) {
    const kit::VNode* node = tree.nodes.find(id);
    if (node == nullptr) continue;
    DrawItem item;
    item.id = std::string(id);
    item.patch = current->geom(id);
    item.rel = current->depth(id);
    item.rest = node->rest;
    item.resting = resting == current ? item.patch : resting->geom(id);

    // Where the item starts from: its shape in the snapshot, else its place
    // in the old layout; its points when it was morphing by points, or
    // when the two shapes are of different kinds. Each is looked up once:
    // a moving frame does this for thousands of items.
    const std::vector<Point>* snapshot = nullptr;
    std::optional<Patch> from;
    if (!blending) {
      item.shape = item.patch;
    } else {
      if (auto s = move->pts.find(item.id); s != move->pts.end()) {
        snapshot = &s->second;
      }
      if (auto s = move->shapes.find(item.id); s != move->shapes.end()) {
        item.shape = s->second.toward(item.patch, p);
      } else if (snapshot == nullptr) {
        from = move->from.geom(id);
        item.shape = from->toward(item.patch, p);
      }
    }
    // The item's place in the old layout, for the outlines blended from it.
    auto fromPatch = [&]() -> const Patch& {
      if (!from) from = move->from.geom(id);
      return *from;
    };

    if (item.shape) {
      item.pts = Outline(*item.shape);
    } else {
      std::vector<Point> to = Outline(item.patch);
      if (snapshot != nullptr && snapshot->size() == to.size()) {
        item.pts = Blend(*snapshot, std::move(to), p);
      } else {
        item.pts = Blend(Outline(fromPatch()), std::move(to), p);
      }
    }

    // The centre disc of the rings chart carries no bands.
    if (!(rings && item.rel == 0)) {
      const Patch& base = item.shape ? *item.shape : item.patch;
      auto band = [&](const Instrument::Part& part, bool shared) {
        std::vector<Point> pts = Outline(base, part.u0, part.u1);
        if (!item.shape) {
          pts =
              Blend(Outline(fromPatch(), part.u0, part.u1), std::move(pts), p);
        }
        // Most items carry no band: room is made for both at the first.
        if (item.overlays.empty()) item.overlays.reserve(2);
        item.overlays.push_back({part, std::move(pts), shared});
      };
      if (auto shared = Instrument::sharedPart(*node, at)) band(*shared, true);
      std::optional<Instrument::Part> change;
      if (moving) {
        change = kit::ScanTransition::growthPart(*node, at, tree.unit);
      } else if (against) {
        change = Instrument::changePart(*node, *against, at, tree.unit);
      }
      if (change) band(*change, false);
      if (moving) {
        if (auto freed = kit::ScanTransition::freedPart(*node, at)) {
          item.freed = Outline(item.patch, freed->u0, freed->u1);
        }
      }
    }
    out.items.push_back(std::move(item));
  }

  // frame runs while the view draws, when published state must not
  // change: the finished morph is cleared on a later turn of the loop.
  if (move && p >= 1) {
    postToMain([model = QPointer<AppModel>(this)] {
      if (model.isNull() || !model->transition()) return;
      const Transition& done = *model->transition();
      if (Seconds(done.start, model->clock()->monotonic()) >= done.duration) {
        model->setTransition(std::nullopt);
      }
    });
  }
  out.layout = *current;
  out.progress = p;
  out.steady = p >= 1 || (move && move->hoverOnly);
  return out;
}

std::optional<std::string> AppModel::hit(
    Point point, const std::optional<DrawFrame>& frame) {
  if (!frame) return std::nullopt;
  for (auto it = frame->items.rbegin(); it != frame->items.rend(); ++it) {
    const bool inside = frame->steady ? it->resting.contains(point.x, point.y)
                        : it->shape   ? it->shape->contains(point.x, point.y)
                                      : Inside(it->pts, point);
    if (inside) return it->id;
  }
  return std::nullopt;
}

}  // namespace brevane::model
