// The morph: every animated change of the picture (focus, tree, mode,
// hover) snapshots the picture as drawn, applies the change and records a
// transition that the next frames blend from. Under reduced motion the
// change shows at once.
#include <chrono>
#include <utility>

#include "app/chart/tokens.h"
#include "app/model/app_model.h"

namespace brevane::model {

void AppModel::morph(double duration, bool hoverOnly,
                     const std::function<void()>& change) {
  const Clock::Instant now = clock()->monotonic();
  const QSizeF size = lastSize;
  // Over a still picture every item is where the old layout puts it, and
  // a frame with no snapshot of an item blends from there: a hover change
  // then needs no snapshot (a frame of every item for each move of the
  // pointer), and takes the old layout out of the cache, which the change
  // empties anyway, instead of copying it.
  const bool atRest = morphProgress(now) >= 1;
  const bool still = hoverOnly && atRest;
  std::optional<kit::Instrument::Layout> old;
  if (const kit::Instrument::Layout* before = layout(size)) {
    if (still) {
      old = std::move(layoutCache->layout);
      layoutCache.reset();
    } else {
      old = *before;
    }
  }

  // The frame blends any morph still running, so the snapshot is what is
  // on screen at this instant: a morph begun half-way through another
  // starts from the half-way picture. At rest the picture is the old
  // layout, which the transition keeps anyway.
  std::unordered_map<std::string, std::vector<kit::Point>> pts;
  std::unordered_map<std::string, kit::Patch> shapes;
  if (old && !atRest && !reducesMotion()) {
    if (std::optional<DrawFrame> shown = frame(size, now)) {
      for (DrawItem& item : shown->items) {
        if (item.shape) shapes.emplace(item.id, *item.shape);
        pts.emplace(std::move(item.id), std::move(item.pts));
      }
    }
  }

  change();

  // A hover-only change keeps the resting layout: only the enlargement
  // moved.
  std::optional<CachedLayout> kept = std::move(restingCache);
  clearLayoutCache();
  if (hoverOnly) restingCache = std::move(kept);

  if (old && !reducesMotion()) {
    setTransition(Transition{std::move(*old), std::move(pts), std::move(shapes),
                             atRest, now, duration, hoverOnly});
  } else {
    setTransition(std::nullopt);
  }
}

void AppModel::setMode(kit::Instrument::Mode mode) {
  // Choosing a chart mode leaves the mascot view.
  setShowWump(false);
  if (mode == this->mode()) return;
  morph(kit::Tokens::morph, false, [&] {
    storeMode(mode);
    setHoverID(std::nullopt);
  });
}

void AppModel::setHover(std::optional<std::string> id) {
  if (id == hoverID()) return;
  // A hover change while a zoom still runs is part of that zoom's picture:
  // recorded as a full transition.
  bool hoverOnly = true;
  if (const std::optional<Transition>& running = transition();
      running && !running->hoverOnly &&
      std::chrono::duration<double>(clock()->monotonic() - running->start)
              .count() < running->duration) {
    hoverOnly = false;
  }
  morph(kit::Tokens::hover, hoverOnly, [&] { setHoverID(std::move(id)); });
}

bool AppModel::reducesMotion() const { return reduceMotion && reduceMotion(); }

}  // namespace brevane::model
