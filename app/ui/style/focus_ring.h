// The keyboard focus made visible: a ring in the accent colour around the
// control of a window that holds the focus, drawn over the control, so
// every control shows it whatever it paints itself. The ring follows focus
// that keys move (Tab, a shortcut); a click focuses without it, as the
// pointer already shows where it acts. A control that shows its focus
// itself (the chart rings its focused item) says so with drawsFocus.
#pragma once

#include <QPointer>
#include <QWidget>

namespace brevane::ui {

class FocusRing : public QWidget {
 public:
  // The ring of the controls inside window, which it is drawn over.
  explicit FocusRing(QWidget& window);

  // Marks a control that shows its own focus.
  static void drawsFocus(QWidget& control);
  // The control the ring is around; null while none shows.
  QWidget* target() const { return isVisible() ? target_.data() : nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow(QWidget* control);
  void place();

  QPointer<QWidget> target_;
};

}  // namespace brevane::ui
