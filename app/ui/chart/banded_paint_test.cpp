#include "app/ui/chart/banded_paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <atomic>
#include <optional>

#include "app/chart/plot_paint.h"
#include "app/model/testing/chart_fixture.h"
#include "app/tree/generated_tree.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/qt_warnings_fail.h"

namespace brevane::ui {
namespace {

using kit::Instrument::Mode;
using model::testing::ChartModel;

constexpr QSize kBandCanvas(900, 560);

// A frame painted as a window's repaint paints it: a device pixel ratio,
// a painter moved by part of a pixel, and the region the window system
// asked for as the engine's clip.
struct Surface {
  qreal ratio = 1;
  QPointF shift;
  QRegion system;
};

QImage PaintInBands(model::AppModel& model, const model::DrawFrame& frame,
                    const Surface& target, int bands) {
  QImage image(kBandCanvas * target.ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(target.ratio);
  image.fill(Colour(kit::PlotPaint::palette().surface));
  if (!target.system.isEmpty()) {
    image.paintEngine()->setSystemClip(target.system);
  }
  QPainter painter(&image);
  painter.translate(target.shift);
  Plot plot(model, frame, QSizeF(kBandCanvas), true);
  plot.useBands(bands);
  plot.draw(painter);
  return image;
}

// Bands make the pixels one thread makes: a rings frame of a large tree
// with its change bands, marks and focus ring, and a frame in the middle
// of a morph, at scale 1 and 2, moved by part of a pixel, within a
// window's repaint region.
TEST(BandedPaintTest, BandsPaintThePixelsOfOneThread) {
  testing::QtWarningsFail strict;
  const QRegion window =
      QRegion(30, 20, 700, 480) + QRegion(600, 300, 290, 250);
  const struct {
    const char* name;
    Mode mode;
    std::optional<Mode> morphTo;
    Surface target;
  } cases[] = {
      {"rings", Mode::rings, std::nullopt, {}},
      {"rings x2 shifted", Mode::rings, std::nullopt, {2, {3.5, 7.25}, {}}},
      {"rings in a window", Mode::rings, std::nullopt, {1, {}, window}},
      {"flame to rings", Mode::flame, Mode::rings, {}},
      {"rings to blocks x2", Mode::rings, Mode::blocks, {2, {0.5, 0}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChartModel m(kit::generatedTree(3000, 6));
    m->setCompareBase("24h");
    m->storeMode(c.mode);
    m->lastSize = QSizeF(kBandCanvas);
    m->setFocusID(m->tree()->root);
    if (c.morphTo) {
      ASSERT_TRUE(m.frame());
      m->setMode(*c.morphTo);
      ASSERT_TRUE(m->transition());
      m.advance(m->transition()->duration / 3);
    }
    const std::optional<model::DrawFrame> frame = m.frame();
    ASSERT_TRUE(frame);
    const QImage alone = PaintInBands(*m, *frame, c.target, 1);
    for (int bands : {2, 3, 7}) {
      EXPECT_TRUE(PaintInBands(*m, *frame, c.target, bands) == alone)
          << bands << " bands";
    }
  }
}

// The bands share out the rows the painter may reach, each row to one
// band; a painter the bands cannot stand in for is left to paint alone.
TEST(BandedPaintTest, BandsTakeEachPixelOnceOrDeclineThePainter) {
  QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const QRegion window = QRegion(10, 10, 100, 150) + QRegion(50, 120, 240, 70);
  image.paintEngine()->setSystemClip(window);
  {
    QPainter painter(&image);
    // Adding makes a pixel painted twice show twice.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    std::atomic<int> calls = 0;
    EXPECT_TRUE(BandedPaint::paint(painter, 5, [&](QPainter& band, auto&) {
      ++calls;
      band.fillRect(image.rect(), QColor(0, 0, 0, 1));
    }));
    EXPECT_EQ(calls, 5);
  }
  int wrong = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb want = window.contains(QPoint(x, y)) ? qRgba(0, 0, 0, 1) : 0;
      wrong += image.pixel(x, y) != want;
    }
  }
  EXPECT_EQ(wrong, 0);

  const auto never = [](QPainter&, const QRectF&) {
    ADD_FAILURE() << "a band was drawn";
  };
  QImage plain(64, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter one(&plain);
  EXPECT_FALSE(BandedPaint::paint(one, 1, never));
  one.setClipRect(0, 0, 10, 10);
  EXPECT_FALSE(BandedPaint::paint(one, 4, never)) << "a clip of its own";
  one.end();
  QImage narrow(64, 64, QImage::Format_RGB16);
  QPainter sixteen(&narrow);
  EXPECT_FALSE(BandedPaint::paint(sixteen, 4, never)) << "16-bit pixels";
}

}  // namespace
}  // namespace brevane::ui
