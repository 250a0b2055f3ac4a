/*
 * Turns a symbol into painter paths at its drawn size and paints them in one colour. A table gives
 * each symbol its name and proportions; the name lookups and size just read it, while draw fits
 * the proportions into the caller's box, picks a pen width from the weight and has Outline build
 * paths for exactly that size. Outline keeps strokes and fills apart, because draw runs the pen
 * along the first and fills the second without one. Paths are not cached: they are built again on
 * each draw.
 */
#include "app/ui/style/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace brevane::ui::Glyphs {
namespace {

struct Shape {
  Symbol symbol;
  std::string_view name;
  // Width and height for text of one pixel.
  double w;
  double h;
};

// Each enumerator needs a row here, because ShapeOf takes for granted that its search succeeds.
// Names must differ, since named returns the first row that matches.
constexpr std::array<Shape, 18> kShapes{{
    {Symbol::chevronDown, "chevron.down", 1.0, 0.6},
    {Symbol::chevronRight, "chevron.right", 0.6, 1.0},
    {Symbol::internalDrive, "internaldrive", 1.3, 0.8},
    {Symbol::arrowTriangleRightFill, "arrowtriangle.right.fill", 0.8, 0.9},
    {Symbol::chartXYAxisLine, "chart.xyaxis.line", 1.2, 1.0},
    {Symbol::folder, "folder", 1.25, 1.0},
    {Symbol::xmark, "xmark", 0.8, 0.8},
    {Symbol::lockShield, "lock.shield", 0.9, 1.1},
    {Symbol::breakMark, "break.mark", 0.6, 0.9},
    {Symbol::circle, "circle", 1.0, 1.0},
    {Symbol::clock, "clock", 1.0, 1.0},
    {Symbol::checkmarkCircleFill, "checkmark.circle.fill", 1.0, 1.0},
    {Symbol::xmarkCircleFill, "xmark.circle.fill", 1.0, 1.0},
    {Symbol::gearshape, "gearshape", 1.0, 1.0},
    {Symbol::arrowUpLeft, "arrow.up.left", 0.8, 0.8},
    {Symbol::wifi, "wifi", 1.2, 0.9},
    {Symbol::battery75Percent, "battery.75percent", 1.7, 0.8},
    {Symbol::magnifyingGlass, "magnifyingglass", 0.95, 0.95},
}};

// What all() hands out. It is a list separate from kShapes, so a new symbol has to be added to
// both; one added to the table alone can be drawn and named, but the test that walks all() would
// skip it.
constexpr std::array<Symbol, 18> kAll{Symbol::chevronDown,
                                      Symbol::chevronRight,
                                      Symbol::internalDrive,
                                      Symbol::arrowTriangleRightFill,
                                      Symbol::chartXYAxisLine,
                                      Symbol::folder,
                                      Symbol::xmark,
                                      Symbol::lockShield,
                                      Symbol::breakMark,
                                      Symbol::circle,
                                      Symbol::clock,
                                      Symbol::checkmarkCircleFill,
                                      Symbol::xmarkCircleFill,
                                      Symbol::gearshape,
                                      Symbol::arrowUpLeft,
                                      Symbol::wifi,
                                      Symbol::battery75Percent,
                                      Symbol::magnifyingGlass};

// Precondition: symbol has a row in kShapes, as the found iterator is dereferenced directly.
const Shape& ShapeOf(Symbol symbol) {
  return *std::find_if(kShapes.begin(), kShapes.end(),
                       [&](const Shape& s) { return s.symbol == symbol; });
}

// Pen width as a share of the text size. At a scale of 30 a regular stroke is 0.09 * 30 = 2.7 wide
// and a bold one 0.15 * 30 = 4.5.
double StrokeShare(Fonts::Weight weight) {
  switch (weight) {
    case Fonts::Weight::regular:
      return 0.09;
    case Fonts::Weight::medium:
      return 0.11;
    case Fonts::Weight::semibold:
      return 0.13;
    case Fonts::Weight::bold:
      return 0.15;
  }
  return 0.09;
}

// The outlines in a unit frame of the symbol's own width and height
// (w x h for text of one pixel), y growing downward. Strokes keep half
// their width inside the frame; fills are not stroked.
struct Drawing {
  QPainterPath stroked;
  QPainterPath filled;
};

// draw passes the already scaled width, height and pen, so the coordinates come out in the
// painter's units, measured from the frame's top-left corner, and need no further scaling.
Drawing Outline(Symbol symbol, double w, double h, double pen) {
  const double m = pen / 2;  // keeps strokes inside the frame
  Drawing d;
  QPainterPath& s = d.stroked;
  switch (symbol) {
    case Symbol::chevronDown:
      s.moveTo(m, m);
      s.lineTo(w / 2, h - m);
      s.lineTo(w - m, m);
      break;
    case Symbol::chevronRight:
      s.moveTo(m, m);
      s.lineTo(w - m, h / 2);
      s.lineTo(m, h - m);
      break;
    case Symbol::internalDrive: {
      const double top = h * 0.15;
      // A whole pen is taken off the width and the height, because the stroke spills half a pen
      // over each of the two opposite sides.
      s.addRoundedRect(QRectF(m, top + m, w - pen, h - top - pen), h * 0.15,
                       h * 0.15);
      s.moveTo(m, h * 0.55);
      s.lineTo(w - m, h * 0.55);
      const double r = h * 0.07;
      d.filled.addEllipse(QPointF(w * 0.8, h * 0.75), r, r);
      break;
    }
    case Symbol::arrowTriangleRightFill:
      // A filled shape may reach the frame's edges, as no pen widens it.
      d.filled.moveTo(0, 0);
      d.filled.lineTo(w, h / 2);
      d.filled.lineTo(0, h);
      d.filled.closeSubpath();
      break;
    case Symbol::chartXYAxisLine:
      s.moveTo(m, m);
      s.lineTo(m, h - m);
      s.lineTo(w - m, h - m);
      s.moveTo(w * 0.2, h * 0.7);
      s.lineTo(w * 0.45, h * 0.45);
      s.lineTo(w * 0.65, h * 0.6);
      s.lineTo(w - m, h * 0.2);
      break;
    case Symbol::folder: {
      const double tab = h * 0.22;
      s.moveTo(m, h - m);
      s.lineTo(m, m);
      s.lineTo(w * 0.38, m);
      s.lineTo(w * 0.48, tab);
      s.lineTo(w - m, tab);
      s.lineTo(w - m, h - m);
      // Closing the path draws the bottom edge back to the first corner.
      s.closeSubpath();
      s.moveTo(m, tab + h * 0.12);
      s.lineTo(w - m, tab + h * 0.12);
      break;
    }
    case Symbol::xmark:
      s.moveTo(m, m);
      s.lineTo(w - m, h - m);
      s.moveTo(w - m, m);
      s.lineTo(m, h - m);
      break;
    case Symbol::lockShield: {
      s.moveTo(w / 2, m);
      s.lineTo(w - m, h * 0.18);
      // The two curves mirror each other about w / 2: control points at 0.75 w and w - m on the
      // right answer those at 0.25 w and m on the left.
      s.cubicTo(w - m, h * 0.6, w * 0.75, h * 0.85, w / 2, h - m);
      s.cubicTo(w * 0.25, h * 0.85, m, h * 0.6, m, h * 0.18);
      s.closeSubpath();
      d.filled.addRect(QRectF(w * 0.33, h * 0.45, w * 0.34, h * 0.25));
      s.moveTo(w * 0.4, h * 0.45);
      s.lineTo(w * 0.4, h * 0.35);
      // Qt's angles grow counter-clockwise, so a sweep of -180 from the left end passes over the
      // top and ends at the right one, (0.6 w, 0.35 h), where the next line goes down.
      s.arcTo(QRectF(w * 0.4, h * 0.25, w * 0.2, h * 0.2), 180, -180);
      s.lineTo(w * 0.6, h * 0.45);
      break;
    }
    case Symbol::breakMark:
      // Two parallel strokes leaning right, as the character draws.
      s.moveTo(w * 0.05 + m, h - m);
      s.lineTo(w * 0.55 - m, m);
      s.moveTo(w * 0.45 + m, h - m);
      s.lineTo(w * 0.95 - m, m);
      break;
    case Symbol::circle:
      s.addEllipse(QRectF(m, m, w - pen, h - pen));
      break;
    case Symbol::clock:
      s.addEllipse(QRectF(m, m, w - pen, h - pen));
      s.moveTo(w / 2, h * 0.22);
      s.lineTo(w / 2, h / 2);
      s.lineTo(w * 0.7, h * 0.62);
      break;
    case Symbol::checkmarkCircleFill:
    case Symbol::xmarkCircleFill: {
      // A filled disc with the mark cut out of it.
      QPainterPath disc;
      disc.addEllipse(QRectF(0, 0, w, h));
      QPainterPath mark;
      if (symbol == Symbol::checkmarkCircleFill) {
        mark.moveTo(w * 0.27, h * 0.52);
        mark.lineTo(w * 0.44, h * 0.68);
        mark.lineTo(w * 0.74, h * 0.34);
      } else {
        mark.moveTo(w * 0.33, h * 0.33);
        mark.lineTo(w * 0.67, h * 0.67);
        mark.moveTo(w * 0.67, h * 0.33);
        mark.lineTo(w * 0.33, h * 0.67);
      }
      // The mark is a bare line, so it is widened into an area before it can be subtracted from
      // the disc; the background then shows through the cut. These symbols are as wide as the
      // scale, so a regular pen gives 1.4 * 0.09 = 0.126 of the width, just above the 0.12 floor.
      QPainterPathStroker stroker;
      stroker.setWidth(std::max(pen * 1.4, w * 0.12));
      stroker.setCapStyle(Qt::RoundCap);
      stroker.setJoinStyle(Qt::RoundJoin);
      d.filled = disc.subtracted(stroker.createStroke(mark));
      break;
    }
    case Symbol::gearshape: {
      // Eight teeth around a ring.
      const QPointF c(w / 2, h / 2);
      const double outer = w / 2, inner = w * 0.36;
      QPainterPath gear;
      // Each step spans 22.5 degrees at one radius: even steps are tooth tips, odd ones the gaps.
      // Step 0 runs from -11.25 to 11.25 degrees at the outer radius, step 1 from 11.25 to 33.75
      // at the inner one. Neighbouring steps share an angle, so the teeth have radial sides.
      for (int i = 0; i < 16; ++i) {
        const double a0 = (i - 0.5) * M_PI / 8, a1 = (i + 0.5) * M_PI / 8;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF p0(c.x() + r * std::cos(a0), c.y() + r * std::sin(a0));
        const QPointF p1(c.x() + r * std::cos(a1), c.y() + r * std::sin(a1));
        if (i == 0)
          gear.moveTo(p0);
        else
          gear.lineTo(p0);
        gear.lineTo(p1);
      }
      gear.closeSubpath();
      QPainterPath hole;
      hole.addEllipse(c, w * 0.15, h * 0.15);
      d.filled = gear.subtracted(hole);
      break;
    }
    case Symbol::arrowUpLeft:
      s.moveTo(w - m, h - m);
      s.lineTo(m, m);
      s.moveTo(m, h * 0.55);
      s.lineTo(m, m);
      s.lineTo(w * 0.55, m);
      break;
    case Symbol::wifi: {
      // Two arcs over a dot, all about the bottom centre.
      const QPointF base(w / 2, h - m);
      // The outer arc as large as both the height and the width allow.
      const double outer = std::min(h - pen, (w / 2 - pen) / std::sqrt(2.0));
      for (const double r : {outer, outer * 0.6}) {
        const QRectF ring(base.x() - r, base.y() - r, 2 * r, 2 * r);
        // Covers the quarter circle from 45 to 135 degrees, centred on straight up. arcMoveTo
        // starts a new subpath there; arcTo alone would first draw a line from the previous
        // position.
        s.arcMoveTo(ring, 45);
        s.arcTo(ring, 45, 90);
      }
      const double dot = h * 0.14;
      // Raised by its own radius, the dot stands on the base point instead of being centred on it.
      d.filled.addEllipse(QPointF(base.x(), base.y() - dot), dot, dot);
      break;
    }
    case Symbol::battery75Percent: {
      const double body = w * 0.9;
      s.addRoundedRect(QRectF(m, m, body - pen, h - pen), h * 0.22, h * 0.22);
      d.filled.addRect(QRectF(body, h * 0.32, w - body, h * 0.36));
      // The outline takes up the first pen width from the edge, so 1.8 pens leave a gap of 0.8 pen
      // around the level, which then fills 75 % of the width between the insets.
      const double inset = pen * 1.8;
      d.filled.addRect(
          QRectF(inset, inset, (body - 2 * inset) * 0.75, h - 2 * inset));
      break;
    }
    case Symbol::magnifyingGlass: {
      const double r = w * 0.34;
      s.addEllipse(QPointF(m + r, m + r), r, r);
      // The circle's 45-degree point lies r * (1 + 0.707) from its left and top edges, so 1.7 r
      // starts the handle on the rim.
      s.moveTo(m + r * 1.7, m + r * 1.7);
      s.lineTo(w - m, h - m);
      break;
    }
  }
  return d;
}

}  // namespace

std::span<const Symbol> all() { return kAll; }

std::string_view name(Symbol symbol) { return ShapeOf(symbol).name; }

// Compares whole names, case included; anything else gives nullopt.
std::optional<Symbol> named(std::string_view name) {
  for (const Shape& shape : kShapes) {
    if (shape.name == name) return shape.symbol;
  }
  return std::nullopt;
}

// Not rounded: a folder beside 30-pixel text takes 37.5 by 30.
QSizeF size(Symbol symbol, int pixels) {
  const Shape& shape = ShapeOf(symbol);
  return {shape.w * pixels, shape.h * pixels};
}

void draw(QPainter& painter, Symbol symbol, const QRectF& box,
          const QColor& colour, Fonts::Weight weight) {
  const Shape& shape = ShapeOf(symbol);
  // The negated comparisons also catch NaN, for which a plain "<= 0" would be false and let it
  // through.
  if (!(box.width() > 0) || !(box.height() > 0)) return;
  // The tighter side decides. A folder (1.25 by 1.0) in a 50 by 30 box gets min(40, 30) = 30 and
  // is drawn 37.5 by 30.
  const double scale = std::min(box.width() / shape.w, box.height() / shape.h);
  const double w = shape.w * scale, h = shape.h * scale;
  // Never thinner than one unit: a regular pen at scale 10 would be 0.9 and is raised to 1.
  const double pen = std::max(1.0, StrokeShare(weight) * scale);
  const Drawing drawing = Outline(symbol, w, h, pen);
  // The saved state keeps the translation and the render hint from reaching the caller's later
  // drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.center().x() - w / 2, box.center().y() - h / 2);
  if (!drawing.stroked.isEmpty()) {
    QPen stroke(colour, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(drawing.stroked, stroke);
  }
  if (!drawing.filled.isEmpty()) painter.fillPath(drawing.filled, colour);
  painter.restore();
}

}  // namespace brevane::ui::Glyphs
