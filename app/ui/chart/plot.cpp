#include "app/ui/chart/plot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "app/chart/change_part.h"
#include "app/chart/instrument.h"
#include "app/chart/plot_paint.h"
#include "app/history/compare_text.h"
#include "app/texts/chart_texts.h"
#include "app/ui/chart/banded_paint.h"
#include "app/ui/chart/rect_layer.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/chart_texts.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

using kit::PlotPaint::Token;

// Text widths are cached up to this many entries, then the cache starts
// over.
constexpr std::size_t kWidthCacheLimit = 20'000;

QColor Paint(const kit::RGB& rgb, double opacity = 1) {
  QColor colour = Colour(rgb);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

QColor Paint(Token token, double opacity = 1) {
  return Paint(token.rgb(kit::PlotPaint::palette()), opacity);
}

std::optional<kit::DiskRole> RoleOf(const kit::VNode* node) {
  return node ? node->role : std::nullopt;
}

// The rectangle on whole pixels: each edge rounded to the nearest pixel
// boundary, so neighbours that share an edge share it exactly. None for
// edges that are not finite or lie far off any canvas.
std::optional<QRect> PixelRect(const kit::Instrument::Rect& r) {
  constexpr double kFar = 1 << 24;
  for (double v : {r.x0, r.x1, r.y0, r.y1}) {
    if (!(std::abs(v) < kFar)) return std::nullopt;
  }
  const int x0 = static_cast<int>(std::lround(std::min(r.x0, r.x1)));
  const int x1 = static_cast<int>(std::lround(std::max(r.x0, r.x1)));
  const int y0 = static_cast<int>(std::lround(std::min(r.y0, r.y1)));
  const int y1 = static_cast<int>(std::lround(std::max(r.y0, r.y1)));
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

// The one-pixel outline an aliased pen of width 1 draws around the
// rectangle (the columns x and x + w, the rows y and y + h), as four
// plain fills: the pen's stroker costs several times more.
void OutlinePixels(RectLayer& fills, const QRect& r, const QColor& colour) {
  const int w = r.width(), h = r.height();
  fills.fill(QRect(r.left(), r.top(), w + 1, 1), colour);
  if (h > 0) fills.fill(QRect(r.left(), r.top() + h, w + 1, 1), colour);
  if (h > 1) {
    fills.fill(QRect(r.left(), r.top() + 1, 1, h - 1), colour);
    if (w > 0) fills.fill(QRect(r.left() + w, r.top() + 1, 1, h - 1), colour);
  }
}

// The colour a translucent top leaves on an opaque colour under it. A
// band painted in it over that fill looks as the translucent band would,
// and Qt fills it in one plain pass: a translucent fill is blended in
// pieces spread over Qt's thread pool, whose hand-offs cost more than the
// blending itself.
QColor Over(const QColor& top, const QColor& under) {
  const double a = top.alphaF();
  const auto mix = [a](int t, int u) {
    return static_cast<int>(std::lround(t * a + u * (1 - a)));
  };
  return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()),
                mix(top.blue(), under.blue()));
}

// A label's name and size lines, the size line this far below the name's
// baseline, and the change marks' glyphs.
QFont LabelNameFont() { return Fonts::sans(13); }
QFont LabelSizeFont() { return Fonts::mono(11); }
constexpr double kSizeLineDrop = 15;

// The bounds of an item: of its resting shape in a steady frame, else of
// the polygon drawn now.
kit::Instrument::Rect ItemBox(const model::DrawItem& item, bool steady) {
  const kit::Instrument::Rect* rest = item.resting.asRect();
  if (steady && rest) return kit::Instrument::labelRoom(*rest, std::nullopt);
  const kit::Instrument::Extent e = kit::Instrument::extent(item.pts);
  return {e.x0, e.x1, e.y0, e.y1};
}

// Switching the hint costs a state change in the painter: only on change.
void Antialiased(QPainter& painter, bool on) {
  if (painter.testRenderHint(QPainter::Antialiasing) != on) {
    painter.setRenderHint(QPainter::Antialiasing, on);
  }
}

}  // namespace

QFont Plot::markFont() { return Fonts::sans(9, Fonts::Weight::bold); }

Plot::Plot(model::AppModel& model, const model::DrawFrame& frame, QSizeF size,
           bool focused)
    : model_(model),
      frame_(frame),
      size_(size),
      focused_(focused),
      bands_(BandedPaint::machineBands()) {}

void Plot::draw(QPainter& painter) { paint(painter, std::nullopt); }

void Plot::drawWithin(QPainter& painter, const QRectF& dirty) {
  paint(painter, dirty);
}

void Plot::paint(QPainter& painter, const std::optional<QRectF>& dirty) {
  if (!model_.tree()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Placed first, drawn last: the change marks make room for them.
  const std::vector<Labelled> labelled = labelsWithin(dirty);
  std::unordered_map<const model::DrawItem*, const kit::Instrument::Label*>
      labelOf;
  for (const Labelled& l : labelled) labelOf.emplace(l.item, &l.label);
  // While the chart holds the keyboard focus, the item the keys act on
  // (the cursor's, else the focus) is ringed: over its own picture, under
  // what lies over it (a hovered neighbour's enlargement).
  const std::string& keyed = model_.cursorID().value_or(model_.focusID());
  // Items wholly outside area are left out. A band keeps the keyed one:
  // its ring follows its resting shape, which a morph may have left.
  const auto outside = [&](const model::DrawItem& item,
                           const std::optional<QRectF>& area) {
    if (!area || bounds(item).intersects(*area)) return false;
    return dirty || !(focused_ && item.id == keyed);
  };
  const auto items = [&](QPainter& target, const std::optional<QRectF>& area) {
    RectLayer fills(target);
    for (const model::DrawItem& item : frame_.items) {
      if (outside(item, area)) continue;
      const auto label = labelOf.find(&item);
      drawItem(target, fills, item,
               label == labelOf.end() ? nullptr : label->second);
      if (focused_ && item.id == keyed) {
        fills.flush();
        focusRing(target, item);
      }
    }
    fills.flush();
  };
  // A band leaves out the items it cannot reach; a change mark's glyph
  // may stand a little past its item's box.
  constexpr double kBandMargin = 8;
  const auto band = [&](QPainter& target, const QRectF& area) {
    items(target,
          area.adjusted(-kBandMargin, -kBandMargin, kBandMargin, kBandMargin));
  };
  if (dirty || !bandsPay() || !BandedPaint::paint(painter, bands_, band)) {
    items(painter, dirty);
  }
  Antialiased(painter, true);
  for (const Labelled& l : labelled) drawLabel(painter, l);
  scanExtras(painter);
  if (model_.mode() == kit::Instrument::Mode::flame) ruler(painter);
  if (model_.mode() == kit::Instrument::Mode::rings) center(painter);
  if (std::optional<Note> shown = note()) noteBox(painter, *shown);
  painter.restore();
}

bool Plot::bandsPay() const {
  // Rectangles at rest are plain whole-pixel fills, a small share of a
  // frame that bands would only repeat; the antialiased shapes (wedges,
  // morphing outlines) are what is worth spreading.
  constexpr std::size_t kLeastShapes = 64;
  // The scan move fades its freed bands by the clock, which every band
  // would read at its own instant.
  if (bands_ < 2 || model_.scanMove()) return false;
  const std::size_t shapes = static_cast<std::size_t>(
      std::ranges::count_if(frame_.items, [](const model::DrawItem& item) {
        return !(item.shape && item.shape->asRect());
      }));
  if (shapes < kLeastShapes) return false;
  // Bands read the marks' boxes from several threads: each measured first.
  for (std::string_view glyph :
       {ChartTexts::approximate, ChartTexts::grew, ChartTexts::shrank}) {
    markSize(glyph);
  }
  return true;
}

void Plot::drawItem(QPainter& painter, RectLayer& fills,
                    const model::DrawItem& item,
                    const kit::Instrument::Label* label) {
  const kit::VTree& tree = *model_.tree();
  const kit::VNode* node = tree.node(item.id);
  const std::optional<kit::DiskRole> role = RoleOf(node);
  const std::optional<Token> fill =
      kit::PlotPaint::fill(role, item.rest, item.rel);
  // Rectangles (every flame and blocks item at rest) are filled and
  // outlined on whole pixels without antialiasing: a plain span fill, many
  // times faster than a path, and edges as crisp as the grid allows.
  const kit::Instrument::Rect* rect =
      item.shape ? item.shape->asRect() : nullptr;
  const std::optional<QRect> pixels =
      rect ? std::optional<QRect>(PixelRect(*rect)) : std::nullopt;
  if (rect && !pixels) return;  // geometry that is not finite draws nothing
  const QPainterPath base =
      rect ? QPainterPath()
           : (item.shape ? exactPath(*item.shape) : path(item.pts));
  // Only whole-pixel fills wait in the layer: anything else drawn here
  // paints what waits first.
  if (!(fill && rect)) fills.flush();
  Antialiased(painter, !rect);
  if (fill && rect) {
    fills.fill(*pixels, Paint(*fill));
  } else if (fill) {
    painter.fillPath(base, Paint(*fill));
  } else {
    QPen dashed(Paint(Tokens().rule), 1, Qt::CustomDashLine, Qt::FlatCap,
                Qt::MiterJoin);
    dashed.setDashPattern({4, 4});
    dashed.setMiterLimit(10);
    if (rect) {
      Antialiased(painter, true);
      painter.strokePath(exactPath(*item.shape), dashed);
    } else {
      painter.strokePath(base, dashed);
    }
  }
  if (role == kit::DiskRole::unaccounted) {
    fills.flush();
    hatch(painter, rect ? exactPath(*item.shape) : base);
  }

  if (!(node && node->synthetic())) {
    // The fill lies whole under the bands, unless hatching covers it.
    const std::optional<QColor> under =
        fill && role != kit::DiskRole::unaccounted
            ? std::optional<QColor>(Paint(*fill))
            : std::nullopt;
    for (const model::Overlay& overlay : item.overlays) {
      overlayPass(painter, fills, item, overlay, under, label);
    }
  }
  if (item.freed && model_.scanMove()) fills.flush();
  freedBand(painter, item);

  const bool centreDisc =
      model_.mode() == kit::Instrument::Mode::rings && item.rel == 0;
  if (centreDisc || role == kit::DiskRole::free) return;
  const bool highlighted =
      item.id == model_.hoverID() || (focused_ && item.id == model_.cursorID());
  QPen outline(Paint(highlighted ? Tokens().ink : Tokens().surface), 1);
  if (rect) {
    Antialiased(painter, false);
    OutlinePixels(fills, *pixels, outline.color());
  } else {
    fills.flush();
    Antialiased(painter, true);
    painter.strokePath(base, outline);
  }
}

void Plot::focusRing(QPainter& painter, const model::DrawItem& item) {
  constexpr double kRingWidth = 2;
  Antialiased(painter, true);
  const QPen ring(Paint(Tokens().signal), kRingWidth);
  // Inside the item's edge, so that neighbours and the canvas's edge
  // hide none of it.
  if (const kit::Instrument::Rect* r = item.resting.asRect()) {
    const QRectF box = QRectF(QPointF(r->x0, r->y0), QPointF(r->x1, r->y1))
                           .normalized()
                           .adjusted(kRingWidth / 2, kRingWidth / 2,
                                     -kRingWidth / 2, -kRingWidth / 2);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
  } else if (const kit::Wedge* w = item.resting.asWedge();
             w->a1 - w->a0 >= 2 * std::numbers::pi - 1e-9) {
    // A full ring's outline has a seam where it starts and ends (a spoke
    // from the centre for the centre disc): ring its circles alone.
    QPainterPath circles;
    circles.addEllipse(QPointF(w->cx, w->cy), w->r1, w->r1);
    if (w->r0 > 0) circles.addEllipse(QPointF(w->cx, w->cy), w->r0, w->r0);
    painter.strokePath(circles, ring);
  } else {
    painter.strokePath(exactPath(item.resting), ring);
  }
}

void Plot::overlayPass(QPainter& painter, RectLayer& fills,
                       const model::DrawItem& item,
                       const model::Overlay& overlay,
                       const std::optional<QColor>& under,
                       const kit::Instrument::Label* label) {
  const kit::Instrument::Part& part = overlay.part;
  const kit::Instrument::Rect* rect =
      item.shape ? item.shape->asRect() : nullptr;
  QPainterPath band;
  std::optional<QRect> pixels;
  if (item.shape && item.shape->asWedge()) {
    const kit::Wedge& w = *item.shape->asWedge();
    const double span = w.a1 - w.a0;
    band = exactPath(kit::Patch::wedge(w.cx, w.cy, w.a0 + part.u0 * span,
                                       w.a0 + part.u1 * span, w.r0, w.r1));
  } else if (rect) {
    const double span = rect->x1 - rect->x0;
    const kit::Instrument::Rect r{rect->x0 + part.u0 * span,
                                  rect->x0 + part.u1 * span, rect->y0,
                                  rect->y1};
    pixels = PixelRect(r);
    if (!pixels) return;
    if (overlay.shared) band.addRect(*pixels);
  } else {
    band = path(overlay.pts);
  }
  if (overlay.shared) {
    fills.flush();
    hatch(painter, band);
    return;
  }
  QColor colour = part.unsure ? Paint(Tokens().ink2, 0.28)
                  : part.grow ? Paint(Tokens().signal)
                              : Paint(Tokens().shrink, 0.7);
  if (under) colour = Over(colour, *under);
  if (pixels) {
    Antialiased(painter, false);
    fills.fill(*pixels, colour);
  } else {
    fills.flush();
    Antialiased(painter, true);
    painter.fillPath(band, colour);
  }
  const std::optional<Mark> mark = markOf(item, overlay, label);
  if (!mark) return;
  const QColor ink =
      part.unsure ? Paint(Tokens().ink2) : Paint(Tokens().bg, 0.75);
  const QPointF at = mark->box.center();
  // The glyph's pixels lie within its box widened by kMarkInk.
  fills.over(mark->box.adjusted(-kMarkInk, -kMarkInk, kMarkInk, kMarkInk),
             [&painter, glyph = Q(mark->glyph), ink, at] {
               DrawAnchored(painter, glyph, markFont(), ink, at.x(), at.y(),
                            0.5, 0.5);
             });
}

std::optional<Plot::Mark> Plot::markOf(
    const model::DrawItem& item, const model::Overlay& overlay,
    const kit::Instrument::Label* label) const {
  // The square a mark needs inside its band, and the room it keeps from
  // the lines of a label.
  constexpr double kMarkSide = 10;
  constexpr double kMarkGap = 5;
  if (model_.scanMove() || overlay.shared) return std::nullopt;
  const kit::Instrument::Part& part = overlay.part;
  const std::string_view glyph = part.unsure ? ChartTexts::approximate
                                 : part.grow ? ChartTexts::grew
                                             : ChartTexts::shrank;
  const QSizeF size = markSize(glyph);
  const auto boxAt = [&size](kit::Point p) {
    return QRectF(QPointF(p.x - size.width() / 2, p.y - size.height() / 2),
                  size);
  };
  std::vector<QRectF> lines;
  QTransform back;
  if (label) {
    lines = labelBoxes(*label);
    back = labelTurn(*label).inverted();
  }
  const auto clear = [&](kit::Point p) {
    const QRectF room = back.mapRect(
        boxAt(p).adjusted(-kMarkGap, -kMarkGap, kMarkGap, kMarkGap));
    return std::ranges::none_of(
        lines, [&room](const QRectF& line) { return line.intersects(room); });
  };
  const std::optional<kit::Point> at =
      kit::CompareText::glyphCenter(overlay.pts, kMarkSide, clear);
  if (!at) return std::nullopt;
  return Mark{&item, glyph, boxAt(*at)};
}

QSizeF Plot::markSize(std::string_view glyph) const {
  for (const auto& [known, size] : markSizes_) {
    if (known == glyph) return size;
  }
  const QFontMetricsF metrics(markFont());
  const QSizeF size(metrics.horizontalAdvance(Q(glyph)), metrics.height());
  markSizes_.emplace_back(glyph, size);
  return size;
}

std::vector<Plot::Mark> Plot::marks() {
  std::vector<Mark> out;
  if (!model_.tree()) return out;
  const std::vector<Labelled> placed = labels();
  for (const model::DrawItem& item : frame_.items) {
    const kit::VNode* node = model_.tree()->node(item.id);
    if (node && node->synthetic()) continue;  // drawItem draws no bands
    const auto label = std::ranges::find(placed, &item, &Labelled::item);
    for (const model::Overlay& overlay : item.overlays) {
      if (std::optional<Mark> mark = markOf(
              item, overlay, label == placed.end() ? nullptr : &label->label)) {
        out.push_back(*mark);
      }
    }
  }
  return out;
}

std::vector<QRectF> Plot::labelBoxes(const kit::Instrument::Label& label) {
  // As drawLabel sets the lines.
  const double ax = label.anchor == "middle" ? 0.5 : 0;
  const QFontMetricsF nameMetrics(LabelNameFont());
  const QFontMetricsF sizeMetrics(LabelSizeFont());
  const QString name = Q(label.name);
  const double nameTop = label.y - 0.78 * nameMetrics.height();
  if (label.inline_ && label.size) {
    const double width =
        nameMetrics.horizontalAdvance(name) +
        sizeMetrics.horizontalAdvance(QStringLiteral("  ") + Q(*label.size));
    return {QRectF(label.x - ax * width, nameTop, width, nameMetrics.height())};
  }
  const double nameWidth = nameMetrics.horizontalAdvance(name);
  std::vector<QRectF> out{QRectF(label.x - ax * nameWidth, nameTop, nameWidth,
                                 nameMetrics.height())};
  if (label.size) {
    const double sizeWidth = sizeMetrics.horizontalAdvance(Q(*label.size));
    out.emplace_back(label.x - ax * sizeWidth,
                     label.y + kSizeLineDrop - 0.78 * sizeMetrics.height(),
                     sizeWidth, sizeMetrics.height());
  }
  return out;
}

QTransform Plot::labelTurn(const kit::Instrument::Label& label) {
  QTransform turn;
  if (label.rotate != 0 && std::isfinite(label.rotate)) {
    turn.translate(label.cx, label.cy);
    turn.rotate(label.rotate);
    turn.translate(-label.cx, -label.cy);
  }
  return turn;
}

std::vector<Plot::Labelled> Plot::labels() {
  return labelsWithin(std::nullopt);
}

std::vector<Plot::Labelled> Plot::labelsWithin(
    const std::optional<QRectF>& dirty) {
  // A label lies inside its item; the margin takes in the glyphs' overhang.
  constexpr double kLabelMargin = 8;
  const std::optional<QRectF> near =
      dirty ? std::optional<QRectF>(dirty->adjusted(
                  -kLabelMargin, -kLabelMargin, kLabelMargin, kLabelMargin))
            : std::nullopt;
  std::vector<Labelled> result;
  if (!model_.tree()) return result;
  const kit::VTree& tree = *model_.tree();
  const kit::Instrument::Mode mode = model_.mode();
  const kit::Instrument::Measure measure = measurer();
  // Blocks draw a folder's children inside it: its label keeps to the
  // band above them.
  std::unordered_map<std::string_view, double> insideTop;
  if (mode == kit::Instrument::Mode::blocks) {
    for (const model::DrawItem& item : frame_.items) {
      const kit::VNode* node = tree.node(item.id);
      if (!node || !node->parent) continue;
      const double top = ItemBox(item, frame_.steady).y0;
      auto [at, added] = insideTop.try_emplace(*node->parent, top);
      if (!added) at->second = std::min(at->second, top);
    }
  }
  for (const model::DrawItem& item : frame_.items) {
    if (!kit::PlotPaint::labelled(mode, item.rel)) continue;
    if (near && !bounds(item).intersects(*near)) continue;
    const kit::VNode* node = tree.node(item.id);
    if (!node) continue;
    std::string name = item.rel != 0 ? node->name.str() : tree.path(item.id);
    std::optional<kit::Patch> room;
    if (auto top = insideTop.find(item.id); top != insideTop.end()) {
      const kit::Instrument::Rect r =
          kit::Instrument::labelRoom(ItemBox(item, frame_.steady), top->second);
      room = kit::Patch::rect(r.x0, r.x1, r.y0, r.y1);
    }
    std::optional<kit::Instrument::Label> label;
    if (frame_.steady) {
      label = restingLabel(item.id, room.value_or(item.resting),
                           std::move(name), sizeText(*node), measure);
    } else {
      label = kit::Instrument::label(
          room ? kit::Instrument::outline(*room, 16, 0, 1) : item.pts, name,
          sizeText(*node), mode, std::nullopt, measure);
    }
    if (label) result.push_back({&item, std::move(*label)});
  }
  return result;
}

std::optional<kit::Instrument::Label> Plot::restingLabel(
    const std::string& id, const kit::Patch& shape, std::string name,
    std::string size, const kit::Instrument::Measure& measure) {
  // Placing a label tries lengths and lines against the shape: the same
  // inputs place it alike, so a steady chart places each label once.
  constexpr std::size_t kLabelCacheLimit = 20'000;
  const kit::Instrument::Mode mode = model_.mode();
  std::map<std::string, model::AppModel::CachedLabel>& cache =
      model_.labelCache;
  if (auto it = cache.find(id); it != cache.end()) {
    const model::AppModel::CachedLabel& c = it->second;
    if (c.resting == shape && c.mode == mode && c.name == name &&
        c.size == size) {
      return c.label;
    }
  }
  std::optional<kit::Instrument::Label> label =
      kit::Instrument::label(kit::Instrument::outline(shape, 16, 0, 1), name,
                             size, mode, shape, measure);
  if (cache.size() > kLabelCacheLimit) cache.clear();
  cache.insert_or_assign(
      id, model::AppModel::CachedLabel{shape, mode, std::move(name),
                                       std::move(size), label});
  return label;
}

void Plot::drawLabel(QPainter& painter, const Labelled& labelled) {
  const model::DrawItem& item = *labelled.item;
  const kit::Instrument::Label& label = labelled.label;
  const kit::VNode* node = model_.tree()->node(item.id);
  const QColor colour = Paint(kit::PlotPaint::ink(
      RoleOf(node), node && node->rest, node && node->synthetic(), item.rel));
  painter.save();
  painter.setTransform(labelTurn(label), true);
  const double ax = label.anchor == "middle" ? 0.5 : 0;
  const QFont nameFont = LabelNameFont();
  const QFont sizeFont = LabelSizeFont();
  const QString name = Q(label.name);
  if (label.inline_ && label.size) {
    // One run: the name, two spaces and the size, on one baseline.
    const QString size = QStringLiteral("  ") + Q(*label.size);
    const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);
    const double width =
        nameWidth + QFontMetricsF(sizeFont).horizontalAdvance(size);
    const QFontMetricsF nameMetrics(nameFont);
    const double baseline =
        label.y - 0.78 * nameMetrics.height() + nameMetrics.ascent();
    const double left = label.x - ax * width;
    painter.setPen(colour);
    painter.setFont(nameFont);
    painter.drawText(QPointF(left, baseline), name);
    painter.setFont(sizeFont);
    painter.drawText(QPointF(left + nameWidth, baseline), size);
  } else {
    DrawAnchored(painter, name, nameFont, colour, label.x, label.y, ax, 0.78);
    if (label.size) {
      DrawAnchored(painter, Q(*label.size), sizeFont, colour, label.x,
                   label.y + kSizeLineDrop, ax, 0.78);
    }
  }
  painter.restore();
}

std::string Plot::sizeText(const kit::VNode& node) const {
  const kit::VTree& tree = *model_.tree();
  const double t = model_.t();
  std::string text = kit::Instrument::sizeLabel(node, t, tree.unit);
  const std::optional<int> against = model_.compareIndex();
  if (model_.scanMove() || node.synthetic() || !against) return text;
  const double change = kit::Instrument::change(node, *against, t);
  if (!(std::abs(change) * tree.unit >= kit::Instrument::kLeastChange)) {
    return text;
  }
  const std::string_view glyph = node.unsure.contains(*against)
                                     ? ChartTexts::approximate
                                 : change > 0 ? ChartTexts::grew
                                              : ChartTexts::shrank;
  return std::string(glyph) + " " + text;
}

double Plot::measure(std::string_view text, double size, bool mono) {
  char number[32];
  auto [end, ec] = std::to_chars(number, number + sizeof number, size);
  std::string key(number, ec == std::errc() ? end : number);
  key += mono ? "|true|" : "|false|";
  key += text;
  std::map<std::string, double>& cache = model_.labelWidths;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const int pixels = static_cast<int>(std::lround(size));
  const QFont font = mono ? Fonts::mono(pixels) : Fonts::sans(pixels);
  const double width = QFontMetricsF(font).horizontalAdvance(Q(text));
  if (cache.size() > kWidthCacheLimit) cache.clear();
  cache.emplace(std::move(key), width);
  return width;
}

kit::Instrument::Measure Plot::measurer() {
  kit::Instrument::Measure measure;
  measure.width = [this](std::string_view text, double size, bool mono) {
    return this->measure(text, size, mono);
  };
  // An advance only adds: a longer prefix is never narrower.
  measure.growsWithLength = true;
  return measure;
}

}  // namespace brevane::ui
