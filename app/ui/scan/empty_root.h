// What the chart area shows for a root folder that was never scanned (no
// index, no tree, no scan running): the mascot, the folder, a paragraph on
// what scanning does and the controls of the first scan. The controls are
// disabled while any scan runs. A root that is not on disk says so instead,
// without the controls. A long folder name is cut in the middle to the
// view's width.
#pragma once

#include <QWidget>

#include "app/chart/tokens.h"
#include "app/ui/style/view_env.h"

class QLabel;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PanelButton;
class ScanLevelMenu;
class EmptyRootParagraph;

class EmptyRoot : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kExplanation[] =
      "Not scanned yet. Scanning reads each folder once and saves a small "
      "index, so later looks are instant; a home folder usually takes a few "
      "minutes.";
  static constexpr char kMissing[] =
      "There is no folder here. It may have been moved, renamed or removed, "
      "or its drive is not connected.";

  EmptyRoot(model::AppModel& model, kit::Tokens::Palette t, ViewEnv env = {},
            QWidget* parent = nullptr);

  QLabel& folder() const { return *folder_; }
  QWidget& controls() const { return *controls_; }
  PanelButton& scanNow() const { return *scanNow_; }
  ScanLevelMenu& levels() const { return *levels_; }
  QString explanation() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  model::AppModel& model_;
  QLabel* folder_ = nullptr;
  EmptyRootParagraph* paragraph_ = nullptr;
  QWidget* controls_ = nullptr;
  PanelButton* scanNow_ = nullptr;
  ScanLevelMenu* levels_ = nullptr;
};

}  // namespace brevane::ui
