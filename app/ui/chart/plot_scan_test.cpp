// The chart while a rescan's change plays: the freed band, the outlines of
// deleted folders and the freed caption over time, and the old picture
// fading under reduced motion. Each layer is found as the difference
// between the move and the same move without that layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/chart/instrument.h"
#include "app/chart/label.h"
#include "app/chart/plot_paint.h"
#include "app/entry/test_support.h"
#include "app/model/testing/chart_fixture.h"
#include "app/transition/scan_transition.h"
#include "app/tree/test_trees.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using kit::Instrument::Mode;
using model::testing::ChartModel;

constexpr QSize kMoveCanvas(960, 600);

// home ─┬─ Projects ─┬─ brevane
//       │            └─ old-builds (3 GB, deleted by the rescan)
//       └─ Music (grows by 1 GB)
kit::VTree BeforeRescan() {
  kit::testing::Builder b("r");
  kit::testing::named(b.add("r", std::nullopt, {8e9}), "home");
  kit::testing::named(b.add("p", "r", {6e9}), "Projects");
  kit::testing::named(b.add("k", "p", {3e9}), "brevane");
  kit::testing::named(b.add("x", "p", {3e9}), "old-builds");
  kit::testing::named(b.add("q", "r", {2e9}), "Music");
  return b.finished();
}

kit::VTree AfterRescan() {
  kit::testing::Builder b("r");
  kit::testing::named(b.add("r", std::nullopt, {6e9}), "home");
  kit::testing::named(b.add("p", "r", {3e9}), "Projects");
  kit::testing::named(b.add("k", "p", {3e9}), "brevane");
  kit::testing::named(b.add("q", "r", {3e9}), "Music");
  return b.finished();
}

struct MoveChart {
  ChartModel model{BeforeRescan()};
  explicit MoveChart(Mode mode, bool reduce = false) {
    model->storeMode(mode);
    model->lastSize = QSizeF(kMoveCanvas);
    model->reduceMotion = [reduce] { return reduce; };
    model->playScanChange(BeforeRescan(), AfterRescan(), std::nullopt,
                          model.clock->monotonic(), false);
  }
  // The move's instant `seconds` after it began, as its clock sets it.
  void at(double seconds) {
    const double elapsed =
        std::chrono::duration<double>(model.clock->monotonic() -
                                      model->scanMove()->start)
            .count();
    model.advance(seconds - elapsed);
    model->setT(
        kit::ScanTransition::progress(seconds, model->scanMove()->reduce).t);
  }
  QImage render() {
    const std::optional<model::DrawFrame> frame = model.frame();
    EXPECT_TRUE(frame.has_value());
    QImage image(kMoveCanvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Colour(kit::PlotPaint::palette().surface));
    if (!frame) return image;
    QPainter painter(&image);
    Plot(*model, *frame, QSizeF(kMoveCanvas), false).draw(painter);
    return image;
  }
  // The render with the move's extras taken out.
  QImage renderWithoutExtras() {
    model::ScanMove full = *model->scanMove();
    model::ScanMove bare = full;
    bare.combined.kind.clear();
    bare.combined.freedLabel.reset();
    model->setScanMove(std::move(bare));
    QImage image = render();
    model->setScanMove(std::move(full));
    return image;
  }
  kit::Patch oldShape(std::string_view id) {
    return model->beforeLayout(QSizeF(kMoveCanvas))->geom(id);
  }
  QRectF oldBox(std::string_view id) {
    return Plot::exactPath(oldShape(id)).boundingRect();
  }
};

// Pixels that differ by more than `above` in a channel, and the largest
// difference, in an area.
struct Difference {
  int pixels = 0;
  int most = 0;
};
Difference Differ(const QImage& a, const QImage& b, QRect area, int above = 0) {
  Difference d;
  area = area.intersected(a.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int channel = std::max({std::abs(qRed(p) - qRed(q)),
                                    std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
      if (channel > above) ++d.pixels;
      d.most = std::max(d.most, channel);
    }
  }
  return d;
}

TEST(PlotScanMoveTest, DeletedOutlinesAndTheFreedCaptionComeAndGo) {
  testing::QtWarningsFail strict;
  struct Case {
    double seconds;
    bool outlines;
    bool caption;
  } cases[] = {{0.5, true, false},
               {0.9, true, true},
               {1.8, true, true},
               {2.1, false, false}};
  for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
    MoveChart chart(mode);
    ASSERT_TRUE(chart.model->scanMove().has_value());
    ASSERT_TRUE(chart.model->scanMove()->combined.freedLabel.has_value());
    const QRect deleted = chart.oldBox("gone:x").toAlignedRect();
    int strongest = 0;
    for (const Case& c : cases) {
      const std::string name = std::string(kit::Instrument::rawValue(mode)) +
                               "-" +
                               std::to_string(std::lround(c.seconds * 10));
      SCOPED_TRACE(name);
      chart.at(c.seconds);
      QApplication::setPalette(PaletteFor(Appearance::light));
      const QImage light = chart.render();
      QApplication::setPalette(PaletteFor(Appearance::dark));
      const QImage image = chart.render();
      EXPECT_EQ(testing::PNGBytes(light), testing::PNGBytes(image))
          << "the palette changed the chart";
      testing::SaveRender(image, "plot-scan-move-" + name + ".png");
      const QImage bare = chart.renderWithoutExtras();

      // The deleted folder's old edge, a band of 2 pixels each side of it.
      const QRect edge = deleted.adjusted(-2, -2, 2, 2);
      const Difference outline = Differ(
          image, bare,
          QRect(edge.left(), edge.top(), edge.width(), 5));  // its top side
      EXPECT_EQ(outline.pixels > 0, c.outlines);
      // The caption sits on the old folder's middle.
      const kit::Instrument::Extent e = kit::Instrument::extent(
          kit::Instrument::outline(chart.oldShape("gone:x"), 16, 0, 1));
      const QPoint middle(static_cast<int>(e.cx), static_cast<int>(e.cy));
      const Difference caption =
          Differ(image, bare, QRect(middle - QPoint(20, 4), QSize(40, 8)));
      EXPECT_EQ(caption.pixels > 0, c.caption);
      if (c.seconds == 0.9) strongest = outline.most;
      if (c.seconds == 1.8) {
        EXPECT_LT(outline.most, strongest) << "half strength at 1.8 s";
      }
    }
  }
}

TEST(PlotScanMoveTest, FreedBandFadesOutBy800Milliseconds) {
  MoveChart chart(Mode::blocks);
  chart.at(0.3);
  const std::optional<model::DrawFrame> frame = chart.model.frame();
  ASSERT_TRUE(frame.has_value());
  const model::DrawItem* shrank = model::testing::Item(*frame, "p");
  ASSERT_NE(shrank, nullptr);
  ASSERT_TRUE(shrank->freed.has_value()) << "Projects shrank by 3 GB";
  const QRectF band = Plot::path(*shrank->freed).boundingRect();
  ASSERT_GT(band.width(), 6);
  const QPoint inside(static_cast<int>(band.center().x()),
                      static_cast<int>(band.bottom() - 4));
  const QColor free = Colour(kit::PlotPaint::palette().free);
  auto distance = [&](QRgb p) {
    return std::abs(qRed(p) - free.red()) + std::abs(qGreen(p) - free.green()) +
           std::abs(qBlue(p) - free.blue());
  };
  const int early = distance(chart.render().pixel(inside));
  chart.at(0.9);
  // The band of 0.3 s lies where the shrinking item no longer reaches.
  const int late = distance(chart.render().pixel(inside));
  EXPECT_LT(early, 120) << "free at 0.85 over the item";
  EXPECT_GT(late, early + 60);
}

TEST(PlotScanMoveTest, ReducedMotionFadesTheOldPictureAlone) {
  testing::QtWarningsFail strict;
  for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
    const std::string name(kit::Instrument::rawValue(mode));
    SCOPED_TRACE(name);
    MoveChart chart(mode, true);
    ASSERT_TRUE(chart.model->scanMove()->reduce);
    chart.at(0.15);
    QApplication::setPalette(PaletteFor(Appearance::light));
    const QImage light = chart.render();
    QApplication::setPalette(PaletteFor(Appearance::dark));
    const QImage fading = chart.render();
    EXPECT_EQ(testing::PNGBytes(light), testing::PNGBytes(fading));
    testing::SaveRender(fading, "plot-scan-move-reduced-" + name + ".png");
    chart.at(0.35);
    const QImage done = chart.render();
    // Where the deleted folder was, the old picture shows half strong; no
    // dashed outline or caption is drawn at any instant.
    const kit::Point middle = chart.oldShape("gone:x").at(0.5, 0.5);
    const QRect was(static_cast<int>(middle.x) - 5,
                    static_cast<int>(middle.y) - 5, 10, 10);
    EXPECT_EQ(Differ(fading, done, was).pixels, 100);
    EXPECT_EQ(Differ(done, chart.renderWithoutExtras(), done.rect()).pixels, 0);
  }
}

// A few moments of the move against pictures kept in the tree, with room
// for a font or rasteriser update that moves an edge by a shade: at most
// 1% of the pixels may differ by more than 48 in a channel. Run with
// BREVANE_UPDATE_REFERENCES=1 to write the pictures anew (then look at
// them).
TEST(PlotScanMoveTest, MomentsMatchTheirReferencePictures) {
  struct Moment {
    Mode mode;
    bool reduce;
    double seconds;
    const char* file;
  } moments[] = {
      {Mode::flame, false, 0.9, "scan-move-flame-0.9s.png"},
      {Mode::blocks, false, 1.8, "scan-move-blocks-1.8s.png"},
      {Mode::rings, true, 0.15, "scan-move-rings-reduced-0.15s.png"},
  };
  const std::filesystem::path dir =
      std::filesystem::path(QT_TESTCASE_SOURCEDIR) / "testdata";
  const bool update = std::getenv("BREVANE_UPDATE_REFERENCES") != nullptr;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.file);
    MoveChart chart(m.mode, m.reduce);
    chart.at(m.seconds);
    const QImage image = chart.render().convertToFormat(QImage::Format_RGB32);
    const QString path = QString::fromStdString((dir / m.file).string());
    if (update) {
      std::filesystem::create_directories(dir);
      ASSERT_TRUE(image.save(path, "PNG"));
      continue;
    }
    const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(reference.size(), image.size()) << "missing or resized";
    const int off = Differ(image, reference, image.rect(), 48).pixels;
    EXPECT_LE(off, image.width() * image.height() / 100);
  }
}

}  // namespace
}  // namespace brevane::ui
