// The 12 x 10 pt swatches of the change legend, one per change mark: the
// grown and shrunk colours with their mark on them, the grey of an
// approximate change, the hatching of shared space and the plain fill of
// an unchanged block.
#pragma once

#include <QPointF>
#include <string_view>

#include "app/chart/tokens.h"

class QPainter;

namespace brevane::ui::LegendSwatch {

inline constexpr double kWidth = 12;
inline constexpr double kHeight = 10;

// Draws the swatch of mark with its top-left corner at origin.
void draw(QPainter& painter, QPointF origin, std::string_view mark,
          const kit::Tokens::Palette& t);

}  // namespace brevane::ui::LegendSwatch
