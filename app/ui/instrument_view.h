// The interactive chart of the main window: asks the app model for the
// drawing frame of each instant, hands it to Plot, and routes the pointer,
// clicks, keys and the context menu back to the model. It keeps no chart
// state: the model's last drawn frame is what hover and clicks are judged
// against. A frame driver runs only while the model animates.
#pragma once

#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>

#include "ui/chart_menu.h"

class QMenu;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class InstrumentView : public QWidget {
  Q_OBJECT

 public:
  // interactive false: no pointer, keys, focus or menu, no animation.
  InstrumentView(model::AppModel& model, bool interactive,
                 QWidget* parent = nullptr);

  bool interactive() const { return interactive_; }
  // Whether the per-frame driver runs (only during a morph or scan move).
  bool animating() const { return driver_.isActive(); }
  // The context menu for the item under the pointer (or the focus), shown
  // with popup(); none when that item has no menu. Tests trigger its
  // actions.
  QMenu* openMenu(const QPoint& at);

 signals:
  // A context-menu choice, carried out on the model, for the id that was
  // the target when the menu opened.
  void menuChosen(ui::ChartMenuItem::Kind kind, const std::string& id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void modelChanged();
  void updateDriver();
  std::optional<std::string> hitAt(const QPointF& point) const;
  // Carries out a menu choice on the model.
  void act(ChartMenuItem::Kind kind, const std::string& id);

  model::AppModel& model_;
  const bool interactive_;
  QTimer driver_;
  QMenu* menu_ = nullptr;
};

}  // namespace brevane::ui
