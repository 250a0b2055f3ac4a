// The voxel mascot's view, which the main window shows in its chart area
// while the mascot is chosen. For now an empty view with its final
// constructor, so the window can place it: the voxel pig's geometry,
// motion and painting fill it (each window gets a fresh motion, so the
// pig arrives whole).
#pragma once

#include <QWidget>

#include "app/chart/tokens.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

// The voxel pig's animation state, one per view; empty until the voxel pig
// is built.
struct VoxelWumpMotion {};

class VoxelWumpView : public QWidget {
  Q_OBJECT

 public:
  // animate: the window's interactive flag (false off screen).
  VoxelWumpView(model::AppModel& model, bool animate, kit::Tokens::Palette t,
                QWidget* parent = nullptr);

  bool animate() const { return animate_; }

 private:
  model::AppModel& model_;
  const bool animate_;
  const kit::Tokens::Palette t_;
  VoxelWumpMotion motion_;
};

}  // namespace brevane::ui
