// A picture of the app in the menu bar, for renders: a mock bar 30 pt
// high with the app's label (the tray pig and its status text) among the
// desktop's usual neighbours, and, when open, the menu-bar panel hanging
// below it, 150 pt in from the right edge, 6 pt under the bar.
#pragma once

#include <QWidget>

#include "app/chart/tokens.h"
#include "app/entry/offscreen_checks.h"
#include "app/model/app_model.h"
#include "app/settings/menu_bar_style.h"

namespace brevane::ui {

class MenuBarPanel;

class MenuBarSnapshot : public QWidget {
 public:
  static constexpr int kBarHeight = 30;
  static constexpr int kGap = 6;
  static constexpr int kPanelInset = 150;

  MenuBarSnapshot(model::AppModel& model, kit::MenuBarStyle style, bool open,
                  Appearance scheme, QWidget* parent = nullptr);

  // The label's pig and text, as the tray shows them.
  QImage labelImage(int px) const;
  std::optional<std::string> labelText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  model::AppModel& model_;
  const kit::MenuBarStyle style_;
  const Appearance scheme_;
  const kit::Tokens::Palette palette_;
  MenuBarPanel* panel_ = nullptr;
  QWidget* outline_ = nullptr;
};

}  // namespace brevane::ui
