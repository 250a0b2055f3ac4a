// The compact text button of the app's panels and cards: a one-line label
// in 12 px medium, padded 8 px left and right and 5 px above and below,
// over a rounded rectangle (radius 2) stroked 1 px. A primary button is a
// solid ink lozenge with bg text; any other is rule-outlined with ink text
// on a clear ground. It shows at 70 % while pressed and at 40 % while it
// or its host is disabled. The label never truncates or wraps: the button
// keeps the size of its text and the surrounding layout makes room.
#pragma once

#include <QAbstractButton>
#include <QSize>
#include <QString>

#include "app/chart/tokens.h"

class QPainter;

namespace brevane::ui {

struct PanelButtonStyle {
  kit::Tokens::Palette t = kit::Tokens::dark;
  bool primary = false;

  static constexpr double kPressedOpacity = 0.7;
  static constexpr int kPadX = 8;
  static constexpr int kPadY = 5;

  // The button's whole size for a title.
  QSize sizeFor(const QString& title) const;
  // Draws the button filling rect.
  void paint(QPainter& painter, const QRectF& rect, const QString& title,
             bool pressed, bool enabled) const;
};

class PanelButton : public QAbstractButton {
  Q_OBJECT

 public:
  // title is shown exactly as given (an "&" is no shortcut mark).
  PanelButton(const QString& title, PanelButtonStyle style,
              QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  // A new title, and the size it needs.
  void setTitle(const QString& title);
  const PanelButtonStyle& style() const { return style_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  PanelButtonStyle style_;
};

}  // namespace brevane::ui
