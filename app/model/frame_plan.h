// What the drawing frames take from inputs that hold from one tick to the
// next (the layouts, the tree, t, the compare stop, the scan move and the
// running morph): the items to draw, each complete as it looks at rest,
// and where each starts from in the morph. A tick then only places the
// morphing items at its progress; on a large tree, looking every item up
// by id and outlining it again on every tick cost more than drawing it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/chart/instrument.h"
#include "app/state/draw_frame.h"
#include "app/tree/vtree.h"

namespace brevane::model {

class FramePlan {
 public:
  struct Inputs {
    const kit::VTree& tree;
    const kit::Instrument::Layout& current;
    // The current layout without the hover enlargement.
    const kit::Instrument::Layout& resting;
    // The morph the frames blend from, if any; it must outlive the plan.
    const Transition* move = nullptr;
    // The move after a scan plays: growth bands and freed bands.
    bool moving = false;
    // The compared stop of the change bands.
    std::optional<int> against;
    double t = 0;
  };

  explicit FramePlan(const Inputs& inputs);

  // The items at rest (the morph over or none), in drawing order.
  std::vector<DrawItem> still() const;
  // The items at eased progress p < 1 of the morph: those of the current
  // layout, then those that leave the picture.
  std::vector<DrawItem> at(double p) const;

 private:
  // Where an item starts from in the morph.
  struct Start {
    // The shape it morphs from as a shape; none when it morphs by points.
    std::optional<kit::Patch> shape;
    // By points: the outline blended from (the drawn points of a morph
    // that was still running, else the old place's outline) and the old
    // place's band outlines, one per band of the item at rest. Empty
    // while the shapes are of one kind.
    const std::vector<kit::Point>* snapshot = nullptr;
    std::vector<kit::Point> pts;
    std::vector<std::vector<kit::Point>> bands;
  };

  // Fills item, a new one, with still at progress p from start.
  static void place(DrawItem& item, const DrawItem& still, const Start& start,
                    double p);

  // Every item as it looks at rest: those of the current layout first.
  std::vector<DrawItem> items_;
  std::size_t shown_ = 0;
  // One per item during a morph.
  std::vector<Start> starts_;
};

}  // namespace brevane::model
