// One frame of the disk chart (flame, rings or blocks) painted from the
// app model and the drawing frame it made for this instant. Plot lays out
// nothing: shapes, label places and colour tokens come from the model and
// the display models; Plot decides the layers, their order and their
// paint. Built per paint and dropped after it; its one lasting effect is
// the model's text-width cache.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chart/label.h"
#include "app/chart/patch.h"
#include "app/model/app_model.h"
#include "app/state/draw_frame.h"

class QPainter;

namespace brevane::ui {

class RectLayer;

class Plot {
 public:
  Plot(model::AppModel& model, const model::DrawFrame& frame, QSizeF size,
       bool focused);

  void draw(QPainter& painter);
  // How many bands of rows a whole frame of many shapes is painted in,
  // each on a thread of its own; 1 paints it on the caller's thread alone.
  // The machine's cores by default.
  void useBands(int bands) { bands_ = bands; }
  // Paints only what reaches `dirty`, for a painter clipped to it: the
  // pixels inside are those draw() makes, items and labels elsewhere are
  // skipped.
  void drawWithin(QPainter& painter, const QRectF& dirty);
  // The pixels the hover changes: the hovered item's shape and its note,
  // with room for their edges; none without a hovered item in the frame.
  std::optional<QRectF> hoverArea();
  // The same for the hover the model holds, from its layouts alone: where
  // the next frame will draw it, before that frame is made.
  static std::optional<QRectF> hoverAreaAhead(model::AppModel& model,
                                              QSizeF size, bool focused);
  // A rectangle holding every pixel the item's fill and outline touch.
  static QRectF bounds(const model::DrawItem& item);

  struct Labelled {
    const model::DrawItem* item = nullptr;
    kit::Instrument::Label label;
  };
  // The items that get a label, with their placed labels.
  std::vector<Labelled> labels();
  struct CenterText {
    std::string text;
    QPointF at;
  };
  // The texts of the rings chart's centre; empty in other modes.
  std::vector<CenterText> centerTexts();
  // The hover note's box when one would be drawn.
  std::optional<QRectF> noteRect();
  // A change mark (▲, ▼ or ≈) as the frame draws it: its item and the box
  // its glyph takes. A mark stands clear of its item's label.
  struct Mark {
    const model::DrawItem* item = nullptr;
    std::string_view glyph;
    QRectF box;
  };
  std::vector<Mark> marks();
  // The marks' font, and how far a mark's glyph may reach past its box
  // (the smoothing of its edges): what it may cover is known before it
  // is drawn.
  static QFont markFont();
  static constexpr double kMarkInk = 2;
  // The boxes a label's lines take, in the label's own frame.
  static std::vector<QRectF> labelBoxes(const kit::Instrument::Label& label);
  // From the label's own frame to the chart's: turned about (cx, cy).
  static QTransform labelTurn(const kit::Instrument::Label& label);

  // The true outline of a patch, wedges with circular arcs.
  static QPainterPath exactPath(const kit::Patch& patch);
  // The closed polygon through the points.
  static QPainterPath path(const std::vector<kit::Point>& points);

 private:
  struct Note {
    std::string text;
    QRectF box;
    QPainterPath leader;
  };

  void paint(QPainter& painter, const std::optional<QRectF>& dirty);
  // Whether a whole frame's items are worth painting in bands.
  bool bandsPay() const;
  std::vector<Labelled> labelsWithin(const std::optional<QRectF>& dirty);
  // The label of an item at rest placed in shape (its resting shape, or
  // the part of it a label may take), once for the same inputs.
  std::optional<kit::Instrument::Label> restingLabel(
      const std::string& id, const kit::Patch& shape, std::string name,
      std::string size, const kit::Instrument::Measure& measure);
  // Label is the item's placed label, which its change marks stay clear
  // of; none when it has none.
  // Fills are the whole-pixel fills waiting to be painted with painter.
  void drawItem(QPainter& painter, RectLayer& fills,
                const model::DrawItem& item,
                const kit::Instrument::Label* label);
  // Under is the item's fill where it lies opaque under the band.
  void overlayPass(QPainter& painter, RectLayer& fills,
                   const model::DrawItem& item, const model::Overlay& overlay,
                   const std::optional<QColor>& under,
                   const kit::Instrument::Label* label);
  // The change mark of a band, clear of the item's label; none where the
  // band has no room for it or the scan move hides marks.
  std::optional<Mark> markOf(const model::DrawItem& item,
                             const model::Overlay& overlay,
                             const kit::Instrument::Label* label) const;
  void drawLabel(QPainter& painter, const Labelled& labelled);
  // A ring in the accent colour just inside the item's edge.
  void focusRing(QPainter& painter, const model::DrawItem& item);
  // The scan move's layers: the freed band of one item, and the old
  // picture's extras drawn after the labels.
  void freedBand(QPainter& painter, const model::DrawItem& item);
  void scanExtras(QPainter& painter);
  double scanSeconds() const;
  void ruler(QPainter& painter);
  void center(QPainter& painter);
  std::optional<Note> note();
  std::string noteText(const kit::VNode& node);
  Note noteGeometry(const model::DrawItem& item, std::string text);
  void noteBox(QPainter& painter, const Note& note);
  void hatch(QPainter& painter, const QPainterPath& shape);
  std::string sizeText(const kit::VNode& node) const;
  double measure(std::string_view text, double size, bool mono);
  kit::Instrument::Measure measurer();
  // The box a change mark's glyph takes in the marks' font, measured once
  // per glyph and paint: a frame of a large tree has a thousand bands, and
  // shaping the same glyph for each was a third of a flame frame.
  QSizeF markSize(std::string_view glyph) const;

  model::AppModel& model_;
  const model::DrawFrame& frame_;
  QSizeF size_;
  bool focused_;
  int bands_;
  // markSize's glyphs and their boxes, a few at most; all of them before
  // bands read them from several threads.
  mutable std::vector<std::pair<std::string_view, QSizeF>> markSizes_;
};

}  // namespace brevane::ui
