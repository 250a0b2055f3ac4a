/*
 * Paints a file's icon and turns a left-button press followed by enough movement into a system
 * drag. The press handler records the start, and the move handler measures from it and runs the
 * drag.
 */
#include "app/ui/main/drag_icon.h"

#include <QApplication>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "app/privacy/fda_drag_helper.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {

DragIcon::DragIcon(const QString& path, int size, QWidget* parent)
    : QWidget(parent), path_(path), size_(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const QString caption = kit::FDADragHelper::kTileCaption;
  setToolTip(PlainToolTip(caption));
  setAccessibleName(QFileInfo(path).fileName() + ". " + caption);
  setCursor(Qt::OpenHandCursor);
}

void DragIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QIcon icon = QFileIconProvider().icon(QFileInfo(path_));
  icon.paint(&painter, rect());
}

void DragIcon::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  pressedAt_ = event->position().toPoint();
}

void DragIcon::mouseMoveEvent(QMouseEvent* event) {
  // The distance is across plus down: with a threshold of 10, a move of 6 right and 4 down starts
  // the drag.
  if (!pressed_ ||
      (event->position().toPoint() - pressedAt_).manhattanLength() <
          QApplication::startDragDistance()) {
    return;
  }
  // Cleared before exec(), which doesn't return until the drag ends, so one press starts at most
  // one drag.
  pressed_ = false;
  const std::optional<std::string> file = kit::FDADragHelper::fileToDrag(
      path_.toStdString(), [](const std::string& p) {
        return QFileInfo::exists(QString::fromStdString(p));
      });
  auto* mime = new QMimeData();
  // Without a file the data stays empty, so a drop target receives nothing.
  if (file) mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(*file))});
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(QFileIconProvider().icon(QFileInfo(path_)).pixmap(size_));
  drag->exec(Qt::CopyAction | Qt::LinkAction);
}

}  // namespace brevane::ui
