/*
 * Turns the widget's input events into lines of text on standard output through two shared
 * helpers, with positions relative to the widget, and paints a centred symbol.
 */
#include "input_probe.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

#include "app/ui/style/glyphs.h"
#include "app/ui/style/theme.h"

namespace brevane::views {
namespace {

void Report(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  // Output to a pipe is block-buffered, so without this a waiting reader could miss the line.
  std::fflush(stdout);
}

QString At(const QPointF& point) {
  return QStringLiteral("%1 %2").arg(qRound(point.x())).arg(qRound(point.y()));
}

}  // namespace

InputProbe::InputProbe(QWidget* parent) : QWidget(parent) {
  // Without tracking, moves arrive only while a button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void InputProbe::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ui::Theme::background());
  const QSizeF size = ui::Glyphs::size(ui::Glyphs::Symbol::internalDrive, 64);
  // Half the spare space goes on each side: a symbol 64 wide in a view 1000 wide starts at 468.
  const QRectF box(QPointF(width() / 2.0 - size.width() / 2,
                           height() / 2.0 - size.height() / 2),
                   size);
  ui::Glyphs::draw(painter, ui::Glyphs::Symbol::internalDrive, box,
                   ui::Theme::text());
}

void InputProbe::mouseMoveEvent(QMouseEvent* event) {
  Report(QStringLiteral("move ") + At(event->position()));
}

void InputProbe::mousePressEvent(QMouseEvent* event) {
  setFocus();
  // The number is Qt's button flag, so a right click prints 2, not X's 3.
  Report(QStringLiteral("press %1 ").arg(static_cast<int>(event->button())) +
         At(event->position()));
}

void InputProbe::contextMenuEvent(QContextMenuEvent* event) {
  Report(QStringLiteral("menu ") + At(event->pos()));
}

void InputProbe::keyPressEvent(QKeyEvent* event) {
  // The default portable format keeps key names the same in every locale.
  Report(QStringLiteral("key ") +
         QKeySequence(event->keyCombination()).toString());
}

void InputProbe::leaveEvent(QEvent*) { Report(QStringLiteral("leave")); }

}  // namespace brevane::views
