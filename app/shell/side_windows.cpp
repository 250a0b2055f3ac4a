#include "app/shell/side_windows.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/style/app_palette.h"

namespace brevane::ui {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("SettingsWindow"));
  setWindowTitle(QStringLiteral("Brevane Settings"));
  setFixedWidth(kWidth);
  setMinimumHeight(240);
  resize(kWidth, 320);
}

PanelWindow::PanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("MenuBarPanel"));
  setWindowTitle(QStringLiteral("Brevane Panel"));
  setPalette(PaletteFor(Appearance::dark));
  setFixedSize(kWidth, 240);
}

void PanelWindow::setContent(QWidget* content) {
  // As tall as the content, whose height follows the model.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSizeConstraint(QLayout::SetFixedSize);
  content->setParent(this);
  column->addWidget(content);
}

void PanelWindow::paintEvent(QPaintEvent*) {
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  QPainter p(this);
  p.fillRect(rect(), Colour(t.surface));
  p.setPen(QPen(Colour(t.rule), 1));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PanelWindow::showBeside(QRect icon) {
  QScreen* screen = icon.isEmpty() ? QGuiApplication::primaryScreen()
                                   : QGuiApplication::screenAt(icon.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect area =
      screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  QPoint at(area.right() - width() - 8, area.top() + 8);
  if (!icon.isEmpty()) {
    at.setX(icon.center().x() - width() / 2);
    at.setY(icon.bottom() + 4 + height() <= area.bottom()
                ? icon.bottom() + 4
                : icon.top() - 4 - height());
  }
  at.setX(std::clamp(at.x(), area.left(),
                     std::max(area.left(), area.right() - width())));
  at.setY(std::clamp(at.y(), area.top(),
                     std::max(area.top(), area.bottom() - height())));
  move(at);
  show();
  raise();
  activateWindow();
}

}  // namespace brevane::ui
