// What the chart area shows for a root folder that was never scanned (no
// index, no tree, no scan running): the mascot, the folder, a paragraph on
// what scanning does and the controls of the first scan. The controls are
// disabled while any scan runs.
#pragma once

#include <QWidget>

#include "kit/tokens.h"
#include "ui/view_env.h"

class QLabel;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PanelButton;
class ScanLevelMenu;

class EmptyRoot : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kExplanation[] =
      "Not scanned yet. Scanning reads each folder once and saves a small "
      "index, so later looks are instant; a home folder usually takes a few "
      "minutes.";

  EmptyRoot(model::AppModel& model, kit::Tokens::Palette t, ViewEnv env = {},
            QWidget* parent = nullptr);

  QLabel& folder() const { return *folder_; }
  QWidget& controls() const { return *controls_; }
  PanelButton& scanNow() const { return *scanNow_; }
  ScanLevelMenu& levels() const { return *levels_; }

 private:
  void refresh();

  model::AppModel& model_;
  QLabel* folder_ = nullptr;
  QWidget* controls_ = nullptr;
  PanelButton* scanNow_ = nullptr;
  ScanLevelMenu* levels_ = nullptr;
};

}  // namespace brevane::ui
