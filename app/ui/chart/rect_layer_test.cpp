/*
 * Checks that a picture painted through RectLayer equals, pixel for pixel, the same steps painted
 * directly with QPainter. Each case pairs a target (pixel format, transform, clip) with a list of
 * steps; OneByOne and ThroughLayer start from the same backdrop and set up their painters alike,
 * so a difference between the images comes from the layer. A case also states whether the layer
 * should defer, because equal pictures alone would not show that it had quietly drawn everything
 * at once.
 */
#include "app/ui/chart/rect_layer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/style/qt_warnings_fail.h"

namespace brevane::ui {
namespace {

constexpr QSize kLayerCanvas(400, 300);

// One step of a picture: an opaque or translucent fill, or a drawing over
// what lies under `reach` (a smoothed disc inside it).
struct LayerStep {
  // For a disc this is the reach promised to the layer, not the outline of the ellipse.
  QRect r;
  QColor colour;
  bool over = false;
};

LayerStep Solid(int x, int y, int w, int h, QColor colour) {
  return {QRect(x, y, w, h), colour};
}
LayerStep Disc(int x, int y, int side) {
  return {QRect(x, y, side, side), QColor(250, 240, 20, 200), true};
}

// Draws the ellipse one pixel inside step.r on each side, so that its smoothed edge stays within
// the reach ThroughLayer gives the layer: a reach of 20 holds a disc of 18. Antialiasing is turned
// off again so that it does not carry over to the fills that follow.
void DrawDisc(QPainter& painter, const LayerStep& step) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(step.colour);
  painter.drawEllipse(QRectF(step.r).adjusted(1, 1, -1, -1));
  painter.setRenderHint(QPainter::Antialiasing, false);
}

// A background no fill colour matches, so that a pixel painted where
// nothing should be shows.
QImage Backdrop(QImage::Format format) {
  QImage image(kLayerCanvas, format);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Red and green repeat only after 256 columns or rows, so neighbouring pixels differ and a
      // row copied from the wrong place shows.
      image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, 99));
    }
  }
  return image;
}

struct Target {
  QImage::Format format = QImage::Format_ARGB32_Premultiplied;
  QTransform transform;
  QRegion clip;
};

// The picture the steps make painted one by one, and through the layer;
// whether the layer deferred.
QImage OneByOne(const Target& target, const std::vector<LayerStep>& steps) {
  QImage image = Backdrop(target.format);
  QPainter painter(&image);
  painter.setTransform(target.transform);
  // An empty region stands for "no clip" in the table; handing it to the painter would set an
  // empty clip instead of none.
  if (!target.clip.isEmpty()) painter.setClipRegion(target.clip);
  for (const LayerStep& step : steps) {
    if (step.over) {
      DrawDisc(painter, step);
    } else {
      painter.fillRect(step.r, step.colour);
    }
  }
  return image;
}

QImage ThroughLayer(const Target& target, const std::vector<LayerStep>& steps,
                    bool* deferring) {
  QImage image = Backdrop(target.format);
  QPainter painter(&image);
  painter.setTransform(target.transform);
  if (!target.clip.isEmpty()) painter.setClipRegion(target.clip);
  // Declared after the painter, so that it is destroyed first, while the painter it refers to
  // still exists.
  RectLayer layer(painter);
  *deferring = layer.deferring();
  for (const LayerStep& step : steps) {
    if (step.over) {
      // The lambda keeps its own copy of the step, as the layer may run it only at a later fill or
      // flush.
      layer.over(step.r, [&painter, step] { DrawDisc(painter, step); });
    } else {
      layer.fill(step.r, step.colour);
    }
  }
  // The returned image is made before the layer goes out of scope, so what still waits has to be
  // painted here.
  layer.flush();
  return image;
}

// A row of a flame chart: items side by side, each filled and outlined by
// its four sides, the next one's left side on this one's right.
std::vector<LayerStep> FlameRow(int y, int h, int items, int width) {
  std::vector<LayerStep> steps;
  const QColor edge(20, 22, 26);
  for (int i = 0; i < items; ++i) {
    // Neighbours share a column: with width 6, item 0 has its right side at x = 2 + 6 = 8, where
    // item 1's fill covers it and item 1's left side draws it again. The outline is h + 1 rows
    // high, from the top line at y to the bottom line at y + h, with the sides in between.
    const int x = 2 + i * width;
    steps.push_back(Solid(x, y, width, h, QColor(90 + i % 50, 100, 120)));
    steps.push_back(Solid(x, y, width + 1, 1, edge));
    steps.push_back(Solid(x, y + h, width + 1, 1, edge));
    steps.push_back(Solid(x, y + 1, 1, h - 1, edge));
    steps.push_back(Solid(x + width, y + 1, 1, h - 1, edge));
  }
  return steps;
}

// Blocks: each rectangle inside the one before, with a gap.
std::vector<LayerStep> Nested(int depth) {
  std::vector<LayerStep> steps;
  for (int d = 0; d < depth; ++d) {
    // Each step moves the left edge in by 3 pixels and the other three by 2: at d = 29 the block
    // starts at 87, 58 and measures 235 by 164.
    steps.push_back(Solid(3 * d, 2 * d, 380 - 5 * d, 280 - 4 * d,
                          QColor(40 + 6 * d, 60, 200 - 4 * d)));
  }
  return steps;
}

std::vector<LayerStep> Joined(std::vector<std::vector<LayerStep>> parts) {
  std::vector<LayerStep> out;
  for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(RectLayerTest, PaintsTheFillsInOrderPixelForPixel) {
  testing::QtWarningsFail warnings;
  // The second row starts at y = 130, where the first one's bottom line lies (10 + 120), so the
  // two overlap there. Its 130 items of 3 pixels end at x = 392, inside the 400-pixel canvas.
  const std::vector<LayerStep> flame =
      Joined({FlameRow(10, 120, 60, 6), FlameRow(130, 90, 130, 3)});
  const Target plain;
  struct Case {
    std::string name;
    Target target;
    std::vector<LayerStep> steps;
    bool deferring;
  };
  // Cases about steps use the plain target, cases about the target reuse the flame rows. The
  // half-covered disc reaches from x = 30 to 50 and the later fill starts at 40, so the layer must
  // keep the disc under it. The flame row at y = 150 lies beyond the discs' reach. The rectangle
  // of negative size has no expected shape of its own: it must come out as fillRect makes it.
  const std::vector<Case> cases = {
      {"flame rows", plain, flame, true},
      {"nested blocks", plain, Nested(30), true},
      {"flame over blocks", plain, Joined({Nested(12), flame}), true},
      {"a disc waits, a later fill covers half of it", plain,
       Joined({FlameRow(10, 120, 20, 9),
               {Disc(30, 40, 20)},
               {Solid(40, 30, 30, 60, QColor(1, 2, 3))},
               FlameRow(150, 40, 20, 9)}),
       true},
      {"discs never reached again", plain,
       Joined({FlameRow(10, 120, 20, 9),
               {Disc(30, 40, 20), Disc(100, 60, 12)},
               FlameRow(150, 40, 20, 9)}),
       true},
      {"a translucent fill between", plain,
       Joined({FlameRow(10, 120, 20, 9),
               {Solid(20, 20, 100, 50, QColor(200, 10, 10, 128))},
               FlameRow(60, 100, 10, 7)}),
       true},
      {"off the canvas, empty and turned round",
       plain,
       {Solid(-50, -50, 80, 80, Qt::red), Solid(380, 290, 100, 100, Qt::green),
        Solid(500, 10, 10, 10, Qt::blue), Solid(10, 10, 0, 40, Qt::white),
        Solid(60, 60, -30, -20, QColor(9, 200, 9))},
       true},
      {"moved by whole pixels",
       {.transform = QTransform::fromTranslate(7, -3)},
       flame,
       true},
      {"clipped",
       {.clip = QRegion(5, 5, 100, 200) + QRegion(150, 30, 90, 90)},
       flame,
       true},
      {"32-bit opaque pixels", {.format = QImage::Format_RGB32}, flame, true},
      {"moved by half a pixel",
       {.transform = QTransform::fromTranslate(0.5, 0)},
       flame,
       false},
      {"scaled", {.transform = QTransform::fromScale(2, 2)}, flame, false},
      {"pixels not premultiplied",
       {.format = QImage::Format_ARGB32},
       flame,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool deferring = false;
    const QImage layered = ThroughLayer(c.target, c.steps, &deferring);
    EXPECT_EQ(deferring, c.deferring);
    EXPECT_EQ(layered, OneByOne(c.target, c.steps));
  }
}

}  // namespace
}  // namespace brevane::ui
