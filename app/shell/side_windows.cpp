/*
 * Builds two top-level windows around widgets handed to them after construction. The settings
 * window measures its form in `fit`, when the form is set and again whenever the form reports a
 * rebuild. The panel leaves its size to its layout, paints its own box and works out its place
 * each time it is shown.
 */
#include "app/shell/side_windows.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/settings/settings_view.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("SettingsWindow"));
  setWindowTitle(QStringLiteral("Brevane Settings"));
  setFixedWidth(kWidth);
  setMinimumHeight(240);
  resize(kWidth, 320);
}

void SettingsWindow::setContent(SettingsView* form) {
  form_ = form;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(form);
  column->addWidget(scroll_);
  setPalette(form->palette());
  // A rebuild can change the form's height. `fit` reads form_ and scroll_, so both are set by now.
  connect(form, &SettingsView::rebuilt, this, &SettingsWindow::fit);
  fit();
}

void SettingsWindow::fit() {
  // As tall as the form, up to the room of the screen the window is on;
  // past that the form scrolls (the bar then takes some of the width).
  const QScreen* screen = this->screen() != nullptr
                              ? this->screen()
                              : QGuiApplication::primaryScreen();
  const int room =
      screen != nullptr ? screen->availableGeometry().height() - 40 : 800;
  const int needed = form_->formHeight();
  // The floor of 120 wins over a small form or screen. With 1000 of room, a form of 1500 gets 1000
  // and scrolls; one of 90 gets 120.
  const int height = std::max(120, std::min(needed, room));
  setMinimumHeight(0);
  setFixedHeight(height);
  // A form that scrolls keeps its width beside the bar.
  setFixedWidth(needed > height
                    ? kWidth + scroll_->verticalScrollBar()->sizeHint().width()
                    : kWidth);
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
  // The layout now holds the window at its size hint, in place of the constructor's fixed size
  // lifted above.
  column->setSizeConstraint(QLayout::SetFixedSize);
  content->setParent(this);
  column->addWidget(content);
}

void PanelWindow::paintEvent(QPaintEvent*) {
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  QPainter p(this);
  p.fillRect(rect(), Colour(t.surface));
  p.setPen(QPen(Colour(t.rule), 1));
  // A 1-pixel outline reaches one pixel past the rectangle's size, so the shrink keeps the right
  // and bottom edges inside the window.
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
  // Under an icon centred at 1270 the panel would start at 1092; on an area from 0 to 1279 it is
  // pulled back to 923. The inner max keeps the upper bound from falling below the lower, which
  // std::clamp requires.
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
