// The panel the tray pig opens, on the one app model: the pig with the
// free space, the usage bar with its 95 % mark, the forecast in a line,
// the folder that grew most today, the permissions line, and the buttons
// (open the main window, scan now with its level, settings, quit). It
// holds no state: every change of the model rebuilds it. It draws no
// ground of its own: the panel window's box shows through.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "app/chart/tokens.h"

class QVBoxLayout;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PanelButton;

// What the panel asks of the app around it.
struct MenuBarPanelActions {
  std::function<void()> openMain;
  std::function<void()> openSettings;
  std::function<void()> quit;
};

// The usage bar: the used part in ink2 up to the 95 % mark, beyond it in
// signal, the track in rule, the mark 8 px high over the 4 px bar.
class UsageBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMark = 0.95;
  UsageBar(double used, kit::Tokens::Palette t, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {100, 8}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const double used_;
  const kit::Tokens::Palette t_;
};

class MenuBarPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 356;
  // snapshot: a render, where nothing opens and names read from the root.
  MenuBarPanel(model::AppModel& model, bool snapshot,
               MenuBarPanelActions actions, kit::Tokens::Palette t,
               QWidget* parent = nullptr);
  std::vector<PanelButton*> buttons() const;
  QStringList texts() const;
  void refresh();

 private:
  void openMain();

  model::AppModel& model_;
  const bool snapshot_;
  MenuBarPanelActions actions_;
  const kit::Tokens::Palette t_;
  QWidget* content_ = nullptr;
};

}  // namespace brevane::ui
