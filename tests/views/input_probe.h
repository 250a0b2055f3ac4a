// A view of the host that only reports what reaches it: each pointer move,
// click, context-menu request and key press becomes one line on standard
// output, so a test that drives a real X server can see its input arrive
// where it aimed. The theme's background fills it, with one symbol drawn
// in the middle so a screenshot shows the pinned painter at work.
#pragma once

#include <QWidget>

namespace brevane::views {

class InputProbe : public QWidget {
 public:
  explicit InputProbe(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

}  // namespace brevane::views
