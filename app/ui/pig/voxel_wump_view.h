// The pig of blocks, which the main window shows in its chart area while
// the mascot is chosen: the pig at the disk's fullness, or at what the
// forecast expects at the chosen horizon, under a caption that says it, with
// the chips that choose the horizon. Each view has a motion of its own, so
// a new view shows the pig whole at once. The pig moves at the screen's
// rate while the view is shown and animates, and stands still (no timer at
// all) while the desktop asks for less motion.
#pragma once

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/chart/tokens.h"
#include "app/ui/pig/voxel_wump_motion.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class HorizonChips;
class SpinDriver;

class VoxelWumpView : public QWidget {
  Q_OBJECT

 public:
  // animate: the window's interactive flag (false off screen). seed: the
  // burst sparks' generator (none: a fresh one per view).
  VoxelWumpView(model::AppModel& model, bool animate, kit::Tokens::Palette t,
                QWidget* parent = nullptr,
                std::optional<std::uint64_t> seed = std::nullopt);

  bool animate() const { return animate_; }
  // Not moving: animation off, or the desktop asks for less motion.
  bool still() const;
  QString caption() const { return caption_->text(); }
  HorizonChips& chips() { return *chips_; }
  const SpinDriver& driver() const { return *driver_; }
  const VoxelWumpMotion& motion() const { return motion_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<double> etaHours() const;
  void refresh();
  void updateCaption();

  model::AppModel& model_;
  const bool animate_;
  const kit::Tokens::Palette t_;
  VoxelWumpMotion motion_;
  QLabel* caption_;
  HorizonChips* chips_;
  SpinDriver* driver_;
};

}  // namespace brevane::ui
