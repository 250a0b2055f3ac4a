// For the view tests: a paint device that keeps what a view draws instead
// of drawing it, so a test can see every coordinate that reached the
// painter (none may be NaN or infinite) and every text with where it sits.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QString>
#include <QTextItem>
#include <QTransform>
#include <cmath>
#include <vector>

namespace brevane::ui::testing {

// Stands in for a real paint engine: it keeps texts, counts shapes and counts bad coordinates.
// begin() clears nothing, so the results add up over all paintings on the same engine.
class RecordingEngine : public QPaintEngine {
 public:
  struct Text {
    QString text;
    QPointF baseline;  // in device coordinates
  };

  // Claiming every feature keeps QPainter from emulating any, so shapes arrive untransformed and
  // the transform comes through updateState().
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& changed) override {
    if (changed.state() & QPaintEngine::DirtyTransform) {
      transform_ = changed.transform();
      const QTransform& t = transform_;
      // Shapes are checked before they are transformed, so a NaN in the matrix would go unseen if
      // its entries were not checked too.
      for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(),
                       t.m31(), t.m32(), t.m33()})
        Note(v);
    }
    if (changed.state() & QPaintEngine::DirtyClipPath) Path(changed.clipPath());
    if (changed.state() & QPaintEngine::DirtyClipRegion) {
      for (const QRect& r : changed.clipRegion()) Rect(r);
    }
  }
  void drawPath(const QPainterPath& path) override {
    Path(path);
    ++shapes;
  }
  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) Rect(rects[i]);
    shapes += count;
  }
  // Integer corners are finite, so these add to shapes but never to nonFinite.
  void drawRects(const QRect* rects, int count) override {
    for (int i = 0; i < count; ++i) Rect(rects[i]);
    shapes += count;
  }
  void drawLines(const QLineF* lines, int count) override {
    for (int i = 0; i < count; ++i) {
      Point(lines[i].p1());
      Point(lines[i].p2());
    }
    shapes += count;
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
    for (int i = 0; i < count; ++i) Point(points[i]);
    ++shapes;
  }
  void drawPixmap(const QRectF& r, const QPixmap&, const QRectF& s) override {
    Rect(r);
    Rect(s);
    ++shapes;
  }
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    Point(p);
    // Mapped at once, as the transform may change before the next text: under a translation by
    // (10, 5), a text at (2, 3) is kept at (12, 8).
    texts.push_back({item.text(), transform_.map(p)});
  }

  std::vector<Text> texts;
  int shapes = 0;     // everything drawn but text
  int nonFinite = 0;  // coordinates that were NaN or infinite

 private:
  void Note(double v) { nonFinite += std::isfinite(v) ? 0 : 1; }
  void Point(const QPointF& p) {
    Note(p.x());
    Note(p.y());
  }
  // A NaN x reaches both corners and counts twice, so nonFinite tells whether something was wrong,
  // not how many shapes were.
  void Rect(const QRectF& r) {
    Point(r.topLeft());
    Point(r.bottomRight());
  }
  // Goes through the raw elements, so the control points of curves are checked as well as the end
  // points.
  void Path(const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      Note(e.x);
      Note(e.y);
    }
  }
  QTransform transform_;
};

// A device of a fixed size at 96 dpi and a pixel ratio of 1. It owns its engine, so it must
// outlive any painter on it and any reference from engine().
class RecordingDevice : public QPaintDevice {
 public:
  explicit RecordingDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  RecordingEngine& engine() const { return engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmWidthMM:
        // 25.4 mm an inch over 96 dots, in whole numbers: 960 pixels give 254 mm.
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // Qt takes this metric as the ratio times a fixed scale, so the scale itself means 1.
        return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return 0;
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  QSize size_;
  // Mutable because paintEngine() is const yet must hand out an engine that can be written to.
  mutable RecordingEngine engine_;
};

}  // namespace brevane::ui::testing
