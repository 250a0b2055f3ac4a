// Drawing frames: the current layout as one item per drawn node, with the
// running morph blended in, the shared and change bands, and the band a
// rescan freed; and the hit test against a frame.
#include <chrono>

#include "app/model/app_model.h"
#include "app/tasks/main_thread.h"

namespace brevane::model {

namespace {

using kit::Point;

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
  const kit::Instrument::Layout* current = layout(size);
  if (current == nullptr) return std::nullopt;
  const kit::Instrument::Layout* resting = restingLayout(size);
  if (resting == nullptr) resting = current;
  const std::optional<Transition>& move = transition();

  const double p = morphProgress(now);
  const bool blending = move && p < 1;

  const bool moving = scanMove().has_value();
  const FramePlanKey key{current, resting,
                         moving ? std::nullopt : compareIndex(), t()};
  if (!framePlan_ || framePlanKey_ != key) {
    framePlan_.reset();
    framePlan_.emplace(FramePlan::Inputs{*tree(), *current, *resting,
                                         move ? &*move : nullptr, moving,
                                         key.against, key.t});
    framePlanKey_ = key;
  }

  DrawFrame out;
  out.items = blending ? framePlan_->at(p) : framePlan_->still();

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
