// Opaque fills of whole-pixel rectangles, painted as their net result.
//
// A flame or blocks frame is thousands of such fills (each item's fill,
// its bands, the four sides of its outline), and Qt fills a rectangle row
// by row: a frame cost half a million row fills, most of them a pixel
// wide. Where later fills cover earlier ones the last one's colour is all
// that shows, so the layer keeps the fills in order and, when it is
// flushed, works out each row's colours once and copies rows that are
// alike from one buffer: a few rows per band of the picture instead of a
// few per rectangle. The pixels are the ones the fills in order make.
//
// What is drawn over the fills (a change mark's glyph) may wait with them
// when its reach is given: it is drawn after the fills before it, and a
// later fill that reaches it flushes first. Anything else drawn, and any
// change of the painter's clip, opacity or transform, while fills wait
// must flush them first.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace brevane::ui {

class RectLayer {
 public:
  explicit RectLayer(QPainter& painter);
  ~RectLayer();
  RectLayer(const RectLayer&) = delete;
  RectLayer& operator=(const RectLayer&) = delete;

  // Fills r in the colour, as QPainter::fillRect does without antialiasing.
  void fill(const QRect& r, const QColor& colour);
  // Draws with the painter after the fills so far; reach holds every pixel
  // the drawing may touch.
  void over(const QRectF& reach, std::function<void()> draw);
  // Paints what waits. Call before drawing anything else.
  void flush();

  // Whether fills wait at all: only on a raster image of 32-bit pixels, a
  // painter moved by whole pixels at most, drawing opaque and source-over;
  // elsewhere every call draws at once.
  bool deferring() const { return deferring_; }

 private:
  struct Fill {
    QRect r;
    std::uint32_t argb;
  };
  struct Over {
    QRect reach;
    bool antialiased;
    std::function<void()> draw;
  };
  bool reachesWaiting(const QRect& r) const;
  void markWaiting(const QRect& r);
  // The rows where a fill starts or ends, in order.
  std::vector<int> edges() const;
  // Calls band(y0, y1, covering) for each band of rows [y0, y1) between
  // two edges that fills cover, with those fills' indices in the order
  // they were made.
  template <class Band>
  void eachBand(const std::vector<int>& edges, Band band) const;
  // Whether painting by bands costs less than the fills one by one.
  bool bandsPay(const std::vector<int>& edges) const;
  void paintFills();
  void paintBand(int y0, int y1, const std::vector<std::size_t>& covering,
                 std::vector<std::uint32_t>& row);

  QPainter& painter_;
  bool deferring_ = false;
  // The painter's whole-pixel shift, and the device's pixels in the
  // painter's coordinates: fills are cut to them.
  QPoint shift_;
  QRect canvas_;
  std::vector<Fill> fills_;
  std::vector<Over> overs_;
  // The waiting drawings by the cells of a coarse grid over the canvas
  // they reach: a fill checks those listed in the few cells it covers,
  // not every waiting drawing. Each cell's list runs through cellNodes_
  // from cellFirst_, -1 ending it.
  static constexpr int kCell = 16;
  int columns_ = 0, rows_ = 0;
  struct CellNode {
    std::size_t over;
    int next;
  };
  std::vector<int> cellFirst_;
  std::vector<CellNode> cellNodes_;
};

}  // namespace brevane::ui
