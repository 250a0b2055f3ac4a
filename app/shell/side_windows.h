// The app's two other windows: the Settings window (a form 520 wide, as
// tall as the form up to the screen's room, which scrolls past that) and
// the panel that the tray pig opens beside the tray (356 wide, as tall as
// the view it is given).
#pragma once

#include <QRect>
#include <QWidget>

class QScrollArea;

namespace brevane::ui {

class SettingsView;

class SettingsWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 520;
  explicit SettingsWindow(QWidget* parent = nullptr);
  // The form, which the window then owns; the window follows its height.
  void setContent(SettingsView* form);
  SettingsView* content() const { return form_; }

 private:
  void fit();

  SettingsView* form_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

class PanelWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 356;
  explicit PanelWindow(QWidget* parent = nullptr);
  // Shows the panel below (or above) the tray icon's geometry, kept on
  // the icon's screen; an empty geometry puts it at the screen's top right.
  void showBeside(QRect icon);
  // The panel's view, which sets its size.
  void setContent(QWidget* content);

 protected:
  // The panel's box: the surface with a 1-pt rule outline, so it parts
  // from whatever lies behind it.
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brevane::ui
