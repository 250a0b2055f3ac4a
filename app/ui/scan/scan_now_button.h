// The scan control at the trailing end of the top bar. While no scan runs
// it is the "Scan now" button (an incremental-when-possible scan of the
// current root with no resource limit) with the scan-level menu beside it;
// while one runs the same 196 px slot holds the scanning capsule. Both
// states hug the slot's trailing edge, so the slot keeps its width.
#pragma once

#include <QWidget>
#include <string>

#include "app/chart/tokens.h"
#include "app/ui/style/view_env.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PanelButton;
class ScanCapsule;
class ScanLevelMenu;

class ScanNowButton : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSlotWidth = 196;

  // interactive false: the buttons do nothing and nothing animates.
  ScanNowButton(model::AppModel& model, bool interactive,
                kit::Tokens::Palette t, ViewEnv env = {},
                QWidget* parent = nullptr);

  // The idle button's help text (also its accessibility hint, which is
  // empty unless a past scan is drawn).
  static std::string idleHelp(bool pastDrawn);

  bool scanning() const;
  PanelButton& scanNow() const { return *scanNow_; }
  ScanLevelMenu& levels() const { return *levels_; }
  ScanCapsule& capsule() const { return *capsule_; }
  // Takes the model's state again (the help texts follow pastDrawn).
  void refresh();

 private:
  model::AppModel& model_;
  const bool interactive_;
  QWidget* idle_ = nullptr;
  PanelButton* scanNow_ = nullptr;
  ScanLevelMenu* levels_ = nullptr;
  ScanCapsule* capsule_ = nullptr;
};

}  // namespace brevane::ui
