#include "app/ui/chart/banded_paint.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <thread>

namespace brevane::ui::BandedPaint {
namespace {

constexpr int kMostThreads = 4;

// The threads that paint bands beside the caller's. They live as long as
// the process: a thread keeps its own font and glyph caches (a change
// mark is a glyph), which a thread made afresh would fill again.
QThreadPool& Workers() {
  static QThreadPool* const pool = [] {
    auto* p = new QThreadPool;
    p->setExpiryTimeout(-1);
    p->setMaxThreadCount(kMostThreads - 1);
    return p;
  }();
  return *pool;
}

// What a band's painter copies from the painter it stands in for.
struct Target {
  uchar* bits;
  QSize size;
  qsizetype bytesPerLine;
  QImage::Format format;
  QTransform transform;
  QPainter::RenderHints hints;
  qreal opacity;
  QPainter::CompositionMode composition;
  QPointF brushOrigin;
  Qt::BGMode backgroundMode;
  QBrush background;
};

void PaintBand(const Target& t, const QRegion& clip, const Draw& draw) {
  // The same pixels, not a copy, at the same place: the rasteriser sees
  // the same coordinates as the painter's own.
  QImage pixels(t.bits, t.size.width(), t.size.height(), t.bytesPerLine,
                t.format);
  // A system clip, as a window's repaint sets one: the rasteriser then
  // works on the band's rows alone, not the whole picture's.
  pixels.paintEngine()->setSystemClip(clip);
  QPainter painter(&pixels);
  painter.setTransform(t.transform);
  painter.setRenderHints(t.hints);
  painter.setOpacity(t.opacity);
  painter.setCompositionMode(t.composition);
  painter.setBrushOrigin(t.brushOrigin);
  painter.setBackgroundMode(t.backgroundMode);
  painter.setBackground(t.background);
  draw(painter, t.transform.inverted().mapRect(QRectF(clip.boundingRect())));
}

}  // namespace

int machineBands() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, kMostThreads);
}

bool paint(QPainter& painter, int bands, const Draw& draw) {
  if (bands < 2 || painter.hasClipping()) return false;
  if (!painter.deviceTransform().isInvertible()) return false;
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
    return false;
  }
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  const auto* image = static_cast<const QImage*>(device);
  const QImage::Format format = image->format();
  if (format != QImage::Format_ARGB32_Premultiplied &&
      format != QImage::Format_RGB32 && format != QImage::Format_ARGB32) {
    return false;
  }
  // The engine's system clip holds a window's repaint to its region.
  const QRect whole(QPoint(0, 0), image->size());
  const QRegion system = engine->systemClip();
  const QRegion reach = system.isEmpty() ? QRegion(whole) : system & whole;
  const QRect box = reach.boundingRect();
  if (box.isEmpty()) return true;
  bands = std::min(bands, box.height());
  if (bands < 2) return false;
  // The engine writes these bytes (it made the image its own when it
  // began): the bands write the same ones.
  const Target target{const_cast<uchar*>(image->constBits()),
                      image->size(),
                      image->bytesPerLine(),
                      format,
                      painter.deviceTransform(),
                      painter.renderHints(),
                      painter.opacity(),
                      painter.compositionMode(),
                      painter.brushOrigin(),
                      painter.backgroundMode(),
                      painter.background()};
  const auto band = [&](int i) {
    const int y0 = box.top() + box.height() * i / bands;
    const int y1 = box.top() + box.height() * (i + 1) / bands;
    const QRegion rows = reach & QRect(box.left(), y0, box.width(), y1 - y0);
    if (!rows.isEmpty()) PaintBand(target, rows, draw);
  };
  // Bands are taken in turn by whichever thread is free: the bands through
  // a chart's middle hold more of it than those at its top and bottom.
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int i = next++; i < bands; i = next++) band(i);
  };
  const int helpers = std::min(bands, kMostThreads) - 1;
  QSemaphore done;
  for (int h = 0; h < helpers; ++h) {
    Workers().start([&] {
      work();
      done.release();
    });
  }
  work();
  done.acquire(helpers);
  return true;
}

}  // namespace brevane::ui::BandedPaint
