// The interactive chart of the main window: asks the app model for the
// drawing frame of each instant, hands it to Plot, and routes the pointer,
// clicks, keys and the context menu back to the model. It keeps no chart
// state: the model's last drawn frame is what hover and clicks are judged
// against. A frame driver runs only while the model animates.
#pragma once

#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>

#include "app/ui/chart/chart_menu.h"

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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void modelChanged();
  void updateDriver();
  // A hover that moved repaints only where the hover draws: the area of
  // the item it left with its note, and the area of the new one.
  void hoverChanged();
  void transitionChanged();
  void repaintHover();
  // Nothing but the hover changes between frames: no other morph and no
  // scan move plays.
  bool onlyHoverMoves() const;
  // Where the hover the model now holds will draw, before any frame shows
  // it.
  std::optional<QRect> nextHoverArea();
  void tick();
  std::optional<std::string> hitAt(const QPointF& point) const;
  // Carries out a menu choice on the model.
  void act(ChartMenuItem::Kind kind, const std::string& id);

  model::AppModel& model_;
  const bool interactive_;
  QTimer driver_;
  QMenu* menu_ = nullptr;
  // The hover's area in the picture on screen.
  QRect hoverShown_;
  // The areas the running hover morph repaints: every item it moves and
  // their notes.
  QRegion hoverDirty_;
  bool hoverRepaintQueued_ = false;
};

}  // namespace brevane::ui
