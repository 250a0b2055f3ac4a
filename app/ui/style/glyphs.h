// The symbol images the views show (chevrons, the drive, the folder, the
// cancel cross...), drawn as our own vector shapes: the desktop's icon
// theme differs from machine to machine and may lack them, and a render
// must look the same everywhere.
#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <span>
#include <string_view>

#include "app/ui/style/fonts.h"

class QPainter;

namespace brevane::ui::Glyphs {

enum class Symbol {
  chevronDown,
  chevronRight,
  internalDrive,
  arrowTriangleRightFill,
  chartXYAxisLine,
  folder,
  xmark,
  lockShield,
  // "⫽", the forecast axis's break: no pinned font has it.
  breakMark,
  // The permission states' badges, the panel's gear and its open arrow.
  circle,
  clock,
  checkmarkCircleFill,
  xmarkCircleFill,
  gearshape,
  arrowUpLeft,
  // The menu bar's neighbours in the menu-bar render.
  wifi,
  battery75Percent,
  magnifyingGlass,
};

// Every symbol, for checks that go over all of them.
std::span<const Symbol> all();
// The symbol's name as the views' descriptions give it ("chevron.down").
std::string_view name(Symbol symbol);
std::optional<Symbol> named(std::string_view name);

// The box the symbol takes beside text of the given pixel size.
QSizeF size(Symbol symbol, int pixels);

// Draws the symbol centred in box, as large as the box allows at its own
// proportions, in colour; heavier weights draw thicker strokes.
void draw(QPainter& painter, Symbol symbol, const QRectF& box,
          const QColor& colour, Fonts::Weight weight = Fonts::Weight::regular);

}  // namespace brevane::ui::Glyphs
