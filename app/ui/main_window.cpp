#include "ui/main_window.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace brevane::ui {
namespace {

// The window's ground, fixed rather than the platform palette's so a
// render looks the same on every desktop.
const QColor kWindowGround(0xF5, 0xF5, 0xF7);

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Brevane"));
  setObjectName(QStringLiteral("MainWindow"));
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("content"));
  content->setAutoFillBackground(true);
  QPalette ground = content->palette();
  ground.setColor(QPalette::Window, kWindowGround);
  content->setPalette(ground);
  setCentralWidget(content);
  resize(kDefaultWidth, kDefaultHeight);
}

}  // namespace brevane::ui
