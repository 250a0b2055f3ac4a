// The segmented control of the top bar that switches the chart between
// its flame, rings and blocks modes, with a fourth tab, "Wump", that shows
// the voxel mascot instead of the chart. A selected tab is inverted (bg
// text on ink); the control keeps its ideal size and is outlined in rule.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "app/chart/tokens.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class ModeTabs : public QWidget {
  Q_OBJECT

 public:
  ModeTabs(model::AppModel& model, kit::Tokens::Palette t,
           QWidget* parent = nullptr);

  // Flame, Rings, Blocks, then Wump.
  const std::vector<QAbstractButton*>& tabs() const { return tabs_; }
  QAbstractButton* wump() const { return tabs_.back(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow();

  model::AppModel& model_;
  std::vector<QAbstractButton*> tabs_;
  QWidget* outline_ = nullptr;
};

}  // namespace brevane::ui
