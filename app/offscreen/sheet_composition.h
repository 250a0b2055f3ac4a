// A sheet drawn over the main window as a render shows it: the main view,
// black at 0.45 over all of it, and the panel centred at a top inset with
// a drop shadow (black 0.5, radius 24, 8 down) and a 1-pt outline of
// radius 2 in the palette's rule colour. The panel keeps its own width and
// its ideal height, cut to what the window leaves below the inset.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "app/chart/tokens.h"

namespace brevane::ui {

// A plain fill, or a 1-pt rounded outline of the given radius, over what
// lies below it; it takes no input.
class PaintedLayer : public QWidget {
 public:
  PaintedLayer(QColor colour, std::optional<double> outlineRadius,
               QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QColor colour_;
  const std::optional<double> outlineRadius_;
};

class SheetComposition : public QWidget {
 public:
  // Takes both widgets as children.
  SheetComposition(QWidget* main, QWidget* panel, int topInset,
                   kit::Tokens::Palette t, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* main_;
  QWidget* dim_;
  QWidget* panel_;
  QWidget* outline_;
  const int topInset_;
};

}  // namespace brevane::ui
