#include "app/model/frame_plan.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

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

// The ids to draw: the current layout's, then, during a morph, those that
// leave the picture, which keep morphing until the end.
std::vector<std::string_view> Ids(const FramePlan::Inputs& in,
                                  std::size_t& shown) {
  std::vector<std::string_view> ids(in.current.visible.begin(),
                                    in.current.visible.end());
  shown = ids.size();
  if (in.move == nullptr) return ids;
  const std::unordered_set<std::string_view> drawn(ids.begin(), ids.end());
  std::vector<std::string_view> leaving;
  const auto leaves = [&](std::string_view id) {
    if (!drawn.contains(id) && in.tree.nodes.contains(id)) {
      leaving.push_back(id);
    }
  };
  if (in.move->fromAtRest) {
    for (const std::string& id : in.move->from.visible) leaves(id);
  } else {
    for (const auto& [id, pts] : in.move->pts) leaves(id);
  }
  std::sort(leaving.begin(), leaving.end());
  ids.insert(ids.end(), leaving.begin(), leaving.end());
  return ids;
}

// The item at rest: its shape in the current layout, with its bands.
DrawItem Still(const FramePlan::Inputs& in, std::string_view id,
               const kit::VNode& node) {
  DrawItem item;
  item.id = std::string(id);
  item.patch = in.current.geom(id);
  item.rel = in.current.depth(id);
  item.rest = node.rest;
  item.resting = &in.resting == &in.current ? item.patch : in.resting.geom(id);
  item.shape = item.patch;
  item.pts = Outline(item.patch);
  // The centre disc of the rings chart carries no bands.
  if (in.current.mode == Instrument::Mode::rings && item.rel == 0) return item;
  auto band = [&](const Instrument::Part& part, bool shared) {
    // Most items carry no band: room is made for both at the first.
    if (item.overlays.empty()) item.overlays.reserve(2);
    item.overlays.push_back(
        {part, Outline(item.patch, part.u0, part.u1), shared});
  };
  if (auto shared = Instrument::sharedPart(node, in.t)) band(*shared, true);
  std::optional<Instrument::Part> change;
  if (in.moving) {
    change = kit::ScanTransition::growthPart(node, in.t, in.tree.unit);
  } else if (in.against) {
    change = Instrument::changePart(node, *in.against, in.t, in.tree.unit);
  }
  if (change) band(*change, false);
  if (in.moving) {
    if (auto freed = kit::ScanTransition::freedPart(node, in.t)) {
      item.freed = Outline(item.patch, freed->u0, freed->u1);
    }
  }
  return item;
}

}  // namespace

FramePlan::FramePlan(const Inputs& in) {
  std::size_t visible = 0;
  const std::vector<std::string_view> ids = Ids(in, visible);
  shown_ = visible;
  items_.reserve(ids.size());
  if (in.move != nullptr) starts_.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string_view id = ids[i];
    const kit::VNode* node = in.tree.nodes.find(id);
    if (node == nullptr) {
      if (i < visible) --shown_;
      continue;
    }
    items_.push_back(Still(in, id, *node));
    if (in.move == nullptr) continue;
    const DrawItem& still = items_.back();

    // Where the item starts from: its shape in the snapshot, else its place
    // in the old layout; its points when it was morphing by points, or
    // when the two shapes are of different kinds.
    Start start;
    if (auto s = in.move->pts.find(still.id); s != in.move->pts.end()) {
      start.snapshot = &s->second;
    }
    std::optional<Patch> from;
    if (auto s = in.move->shapes.find(still.id); s != in.move->shapes.end()) {
      start.shape = s->second;
    } else if (start.snapshot == nullptr) {
      from = in.move->from.geom(id);
      start.shape = from;
    }
    if (!start.shape || start.shape->isRect() != still.patch.isRect()) {
      if (!from) from = in.move->from.geom(id);
      if (start.snapshot == nullptr ||
          start.snapshot->size() != still.pts.size()) {
        start.snapshot = nullptr;
        start.pts = Outline(*from);
      }
      for (const Overlay& band : still.overlays) {
        start.bands.push_back(Outline(*from, band.part.u0, band.part.u1));
      }
    }
    starts_.push_back(std::move(start));
  }
}

std::vector<DrawItem> FramePlan::still() const {
  return {items_.begin(), items_.begin() + static_cast<long>(shown_)};
}

std::vector<DrawItem> FramePlan::at(double p) const {
  std::vector<DrawItem> out;
  out.reserve(items_.size());
  // Each placed where it stays: moving thousands of items in cost more
  // than placing their scalars.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    place(out.emplace_back(), items_[i], starts_[i], p);
  }
  return out;
}

void FramePlan::place(DrawItem& item, const DrawItem& still, const Start& start,
                      double p) {
  item.id = still.id;
  item.patch = still.patch;
  item.rel = still.rel;
  item.rest = still.rest;
  item.resting = still.resting;
  item.freed = still.freed;
  if (start.shape) item.shape = start.shape->toward(still.patch, p);
  if (item.shape) {
    item.pts = Outline(*item.shape);
  } else {
    item.pts = Instrument::mix(start.snapshot ? *start.snapshot : start.pts,
                               still.pts, p);
  }
  item.overlays.reserve(still.overlays.size());
  for (std::size_t k = 0; k < still.overlays.size(); ++k) {
    const Overlay& band = still.overlays[k];
    item.overlays.push_back(
        {band.part,
         item.shape ? Outline(*item.shape, band.part.u0, band.part.u1)
                    : Instrument::mix(start.bands[k], band.pts, p),
         band.shared});
  }
}

}  // namespace brevane::model
