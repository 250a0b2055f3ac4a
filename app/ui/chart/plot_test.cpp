#include "app/ui/chart/plot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "app/chart/plot_paint.h"
#include "app/entry/test_support.h"
#include "app/model/testing/chart_fixture.h"
#include "app/tree/test_trees.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/chart_texts.h"
#include "app/ui/style/plot_text.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using kit::Instrument::Mode;
using model::testing::ChartModel;

constexpr QSize kCanvas(960, 600);
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

QRgb Rgb(const kit::RGB& rgb) { return Colour(rgb).rgb(); }
const kit::Tokens::Palette& T() { return kit::PlotPaint::palette(); }

// A home folder of a few folders over two scans, sizes in bytes; one
// grew by 100 MB and one by just under.
kit::VTree Home() {
  kit::testing::Builder b("r");
  kit::testing::named(b.add("r", std::nullopt, {4.0e9, 4.2e9}), "home");
  kit::testing::named(b.add("a", "r", {2.0e9, 2.1e9}), "Projects");
  kit::testing::named(b.add("b", "r", {1.5e9, 1.599e9}), "Pictures");
  kit::testing::named(b.add("c", "r", {0.5e9, 0.501e9}), "Music");
  kit::testing::named(b.add("a1", "a", {1.2e9, 1.3e9}), "brevane");
  kit::testing::named(b.add("a2", "a", {0.8e9, 0.8e9}), "notes");
  kit::testing::named(b.add("b1", "b", {1.5e9, 1.599e9}), "2026");
  return b.finished();
}

// The whole drive: a volume holding the home folder, the system, free and
// unaccounted space.
kit::VTree Drive() {
  kit::testing::Builder b("v");
  kit::testing::named(b.add("v", std::nullopt, {10e9}), "Data").role =
      kit::DiskRole::volume;
  kit::testing::named(b.add("h", "v", {4e9}), "home").role =
      kit::DiskRole::root;
  kit::testing::named(b.add("s", "v", {2e9}), "System").role =
      kit::DiskRole::system;
  kit::testing::named(b.add("u", "v", {1.5e9}), "Unaccounted").role =
      kit::DiskRole::unaccounted;
  kit::testing::named(b.add("f", "v", {2.5e9}), "Free").role =
      kit::DiskRole::free;
  kit::testing::named(b.add("h1", "h", {4e9}), "Documents");
  return b.finished();
}

struct Chart {
  ChartModel model;
  QSize canvas;
  explicit Chart(kit::VTree tree, Mode mode = Mode::flame, QSize size = kCanvas)
      : model(std::move(tree)), canvas(size) {
    model->storeMode(mode);
    model->lastSize = QSizeF(canvas);
  }
  model::DrawFrame Frame() {
    std::optional<model::DrawFrame> frame = model.frame();
    EXPECT_TRUE(frame.has_value());
    return frame.value_or(model::DrawFrame{});
  }
  QImage Render(bool focused = false) {
    model::DrawFrame frame = Frame();
    return Paint(frame, focused);
  }
  QImage Paint(const model::DrawFrame& frame, bool focused = false) {
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Colour(T().surface));
    QPainter painter(&image);
    Plot(*model, frame, QSizeF(canvas), focused).draw(painter);
    return image;
  }
};

const model::DrawItem& ItemOf(const model::DrawFrame& frame,
                              std::string_view id) {
  const model::DrawItem* item = model::testing::Item(frame, id);
  EXPECT_NE(item, nullptr) << id;
  static const model::DrawItem none;
  return item ? *item : none;
}

// A point just inside the item's resting shape, away from its label.
QPoint Inside(const model::DrawItem& item) {
  if (const auto* r = item.resting.asRect()) {
    return QPoint(static_cast<int>(std::min(r->x0, r->x1) + 3),
                  static_cast<int>(std::max(r->y0, r->y1) - 3));
  }
  const kit::Wedge& w = *item.resting.asWedge();
  const double a = w.a0 + 0.1 * (w.a1 - w.a0), r = w.r1 - 3;
  return QPoint(static_cast<int>(std::lround(w.cx + r * std::cos(a))),
                static_cast<int>(std::lround(w.cy + r * std::sin(a))));
}

// A home folder compared with a day before, shaped as the history
// fixture's: folders that grew, one that is new, one that shrank and ones
// that stayed, some narrow enough that a mark in the middle of the band
// would fall on the label.
kit::VTree Compared() {
  kit::testing::Builder b("r");
  kit::testing::named(b.add("r", std::nullopt, {40.0e9, 49.4e9}), "jorvin");
  kit::testing::named(b.add("ar", "r", {17.2e9, 17.2e9}), "Archive");
  kit::testing::named(b.add("co", "r", {6.4e9, 12.9e9}), "Code");
  kit::testing::named(b.add("lw", "co", {6.4e9, 12.9e9}), "loomwork");
  kit::testing::named(b.add("nc", "r", {0.2e9, 9.7e9}), "new-cache");
  kit::testing::named(b.add("dl", "r", {9.1e9, 4.3e9}), "Downloads");
  kit::testing::named(b.add("mu", "r", {3.2e9, 3.2e9}), "Music");
  kit::testing::named(b.add("tm", "r", {1.0e9, 2.1e9}), "tmp");
  return b.finished();
}

// A mark's box and a label's lines, compared in the label's own frame.
bool Overlaps(const Plot::Mark& mark, const kit::Instrument::Label& label) {
  const QRectF mine = Plot::labelTurn(label).inverted().mapRect(mark.box);
  return std::ranges::any_of(Plot::labelBoxes(label), [&](const QRectF& line) {
    return line.intersects(mine);
  });
}

// A mark under an item drawn after it (blocks nest folders in their
// parents) shows nowhere.
bool Hidden(const model::DrawFrame& frame, const Plot::Mark& mark) {
  const auto at =
      std::ranges::find(frame.items, mark.item->id, &model::DrawItem::id);
  return std::any_of(at + 1, frame.items.end(),
                     [&](const model::DrawItem& later) {
                       return Plot::bounds(later).contains(mark.box);
                     });
}

// The ▲ and ▼ marks never cover a label, in any mode at any size: where
// the middle of a band holds the label, the mark moves beside it.
TEST(PlotTest, ChangeMarksStayClearOfLabels) {
  testing::QtWarningsFail strict;
  for (QSize size : {QSize(1200, 700), QSize(1000, 640), QSize(800, 500),
                     QSize(640, 400), QSize(1920, 1200)}) {
    for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
      const std::string name = std::string(kit::Instrument::rawValue(mode)) +
                               "-" + std::to_string(size.width());
      SCOPED_TRACE(name);
      Chart chart(Compared(), mode, size);
      chart.model->compare(0);
      const model::DrawFrame frame = chart.Frame();
      Plot plot(*chart.model, frame, QSizeF(size), false);
      const std::vector<Plot::Labelled> labels = plot.labels();
      const std::vector<Plot::Mark> marks = plot.marks();
      EXPECT_GE(marks.size(), 4u) << "grown, new, shrunk and the root";
      for (const Plot::Mark& mark : marks) {
        if (Hidden(frame, mark)) continue;
        for (const Plot::Labelled& l : labels) {
          EXPECT_FALSE(Overlaps(mark, l.label))
              << "the mark of " << mark.item->id << " over " << l.label.name;
        }
      }
      if (mode == Mode::flame && size.width() >= 1000) {
        // Downloads keeps both: its label and, beside it, its mark.
        EXPECT_TRUE(std::ranges::any_of(
            marks, [](const Plot::Mark& m) { return m.item->id == "dl"; }));
        EXPECT_TRUE(std::ranges::any_of(labels, [](const Plot::Labelled& l) {
          return l.item->id == "dl";
        }));
      }
      testing::SaveRender(chart.Paint(frame), "plot-marks-" + name + ".png");
    }
  }
}

// A small window and a large one: every label still starts on the canvas.
TEST(PlotTest, EachModeAtASmallAndALargeCanvas) {
  testing::QtWarningsFail strict;
  for (QSize size : {QSize(360, 240), QSize(1920, 1200)}) {
    for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
      const std::string name = std::string(kit::Instrument::rawValue(mode)) +
                               "-" + std::to_string(size.width());
      SCOPED_TRACE(name);
      Chart chart(Home(), mode, size);
      const model::DrawFrame frame = chart.Frame();
      testing::SaveRender(chart.Paint(frame), "plot-" + name + ".png");
      for (const Plot::Labelled& labelled :
           Plot(*chart.model, frame, QSizeF(size), false).labels()) {
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(size))
                        .contains(labelled.label.x, labelled.label.y))
            << labelled.label.name;
      }
    }
  }
}

TEST(PlotTest, EachModeAtRestFillsByDepthAndIgnoresTheAppPalette) {
  testing::QtWarningsFail strict;
  for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
    const std::string name(kit::Instrument::rawValue(mode));
    SCOPED_TRACE(name);
    Chart chart(Home(), mode);
    QApplication::setPalette(PaletteFor(Appearance::light));
    const QImage light = chart.Render();
    QApplication::setPalette(PaletteFor(Appearance::dark));
    const QImage dark = chart.Render();
    EXPECT_EQ(testing::PNGBytes(light), testing::PNGBytes(dark))
        << "the palette changed the chart";
    testing::SaveRender(dark, "plot-" + name + ".png");

    const model::DrawFrame frame = chart.Frame();
    // Blocks nest children inside their parent: look at the leaves there.
    const std::vector<const char*> ids =
        mode == Mode::blocks ? std::vector<const char*>{"c", "a2", "b1"}
                             : std::vector<const char*>{"a", "b", "a1"};
    for (const char* id : ids) {
      const model::DrawItem& item = ItemOf(frame, id);
      const QPoint at = Inside(item);
      EXPECT_EQ(dark.pixel(at), Rgb(T().size[std::clamp(item.rel, 0, 5)]))
          << id << " at " << at.x() << "," << at.y();
    }
    Plot plot(*chart.model, frame, QSizeF(kCanvas), false);
    std::vector<Plot::Labelled> labels = plot.labels();
    ASSERT_FALSE(labels.empty());
    for (const Plot::Labelled& labelled : labels) {
      // Every label starts inside the canvas.
      EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(kCanvas))
                      .contains(labelled.label.x, labelled.label.y))
          << labelled.label.name;
    }
    const std::vector<Plot::CenterText> centre = plot.centerTexts();
    if (mode == Mode::rings) {
      ASSERT_EQ(centre.size(), 2u) << "no zoom out from the loaded root";
      EXPECT_EQ(centre[0].text, "home");
    } else {
      EXPECT_TRUE(centre.empty());
    }
  }
}

TEST(PlotTest, SizeTextsMarkChangesFrom100MB) {
  Chart chart(Home(), Mode::blocks);
  chart.model->compare(0);
  ASSERT_EQ(chart.model->compareIndex(), 0);
  const model::DrawFrame frame = chart.Frame();
  Plot plot(*chart.model, frame, QSizeF(kCanvas), false);
  std::map<std::string, std::string> sizes;
  for (const Plot::Labelled& l : plot.labels()) {
    if (l.label.size) sizes[l.item->id] = *l.label.size;
  }
  ASSERT_TRUE(sizes.contains("a") && sizes.contains("b"));
  EXPECT_EQ(sizes["a"], "\u25B2 2.1 GB") << "grew by 100 MB";
  EXPECT_EQ(sizes["b"], "1.6 GB") << "grew by 99 MB: no mark";
  testing::SaveRender(chart.Paint(frame), "plot-blocks-comparing.png");
}

// Labels placed for one tree are not shown for another at the same
// shapes: every size doubled keeps the layout and changes each size text.
TEST(PlotTest, LabelsFollowTheTreeWhereTheShapesStay) {
  const auto sizes = [](Chart& chart) {
    const model::DrawFrame frame = chart.Frame();
    std::map<std::string, std::string> out;
    for (const Plot::Labelled& l :
         Plot(*chart.model, frame, QSizeF(kCanvas), false).labels()) {
      out[l.item->id] = l.label.size.value_or("");
    }
    return out;
  };
  for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
    SCOPED_TRACE(kit::Instrument::rawValue(mode));
    kit::testing::Builder b("r");
    kit::testing::named(b.add("r", std::nullopt, {4.0e9}), "home");
    kit::testing::named(b.add("a", "r", {3.0e9}), "Projects");
    kit::testing::named(b.add("b", "r", {1.0e9}), "Pictures");
    kit::testing::Builder twice("r");
    kit::testing::named(twice.add("r", std::nullopt, {8.0e9}), "home");
    kit::testing::named(twice.add("a", "r", {6.0e9}), "Projects");
    kit::testing::named(twice.add("b", "r", {2.0e9}), "Pictures");
    Chart chart(b.finished(), mode);
    EXPECT_EQ(sizes(chart)["a"], "3 GB");
    chart.model->setTree(twice.finished());
    EXPECT_EQ(sizes(chart)["a"], "6 GB");
  }
}

// A shrink band is the shrink colour at 70 % over the folder's fill, as
// a translucent band over it would leave it, in every mode.
TEST(PlotTest, ShrinkBandsShowTheFillThrough) {
  kit::testing::Builder b("r");
  kit::testing::named(b.add("r", std::nullopt, {4.0e9, 3.0e9}), "home");
  kit::testing::named(b.add("a", "r", {2.0e9, 1.0e9}), "Projects");
  kit::testing::named(b.add("b", "r", {2.0e9, 2.0e9}), "Pictures");
  const kit::VTree shrank = b.finished();
  for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
    SCOPED_TRACE(kit::Instrument::rawValue(mode));
    Chart chart(shrank, mode);
    chart.model->compare(0);
    const model::DrawFrame frame = chart.Frame();
    const QImage image = chart.Paint(frame);
    const model::DrawItem& item = ItemOf(frame, "a");
    ASSERT_FALSE(item.overlays.empty());
    const kit::Instrument::Part& part = item.overlays.front().part;
    ASSERT_FALSE(part.grow || part.unsure);
    // A quarter into the band, clear of the mark at its middle.
    const double u = part.u0 + (part.u1 - part.u0) / 4;
    QPointF at;
    if (const auto* r = item.shape->asRect()) {
      at = QPointF(r->x0 + u * (r->x1 - r->x0), (r->y0 + r->y1) / 2);
    } else {
      const kit::Wedge& w = *item.shape->asWedge();
      const double a = w.a0 + u * (w.a1 - w.a0), radius = (w.r0 + w.r1) / 2;
      at = QPointF(w.cx + radius * std::cos(a), w.cy + radius * std::sin(a));
    }
    const QColor fill = Colour(
        kit::PlotPaint::fill(std::nullopt, item.rest, item.rel)->rgb(T()));
    const QColor band = Colour(T().shrink);
    const QColor shown = image.pixelColor(at.toPoint());
    const auto near = [](int got, int top, int under) {
      return std::abs(got - (0.7 * top + 0.3 * under)) <= 1.5;
    };
    EXPECT_TRUE(near(shown.red(), band.red(), fill.red()) &&
                near(shown.green(), band.green(), fill.green()) &&
                near(shown.blue(), band.blue(), fill.blue()))
        << shown.name().toStdString() << " at " << at.x() << "," << at.y();
  }
}

TEST(PlotTest, HoverOutlinesTheItemAndPlacesItsNote) {
  testing::QtWarningsFail strict;
  for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
    const std::string name(kit::Instrument::rawValue(mode));
    SCOPED_TRACE(name);
    Chart chart(Home(), mode);
    chart.model->setHoverID("a");
    const model::DrawFrame frame = chart.Frame();
    const QImage image = chart.Paint(frame);
    testing::SaveRender(image, "plot-" + name + "-hover.png");
    Plot plot(*chart.model, frame, QSizeF(kCanvas), false);
    const std::optional<QRectF> box = plot.noteRect();
    ASSERT_TRUE(box.has_value());
    EXPECT_GE(box->left(), 4);
    EXPECT_LE(box->right(), kCanvas.width() - 4);
    EXPECT_EQ(box->height(), 22);
    EXPECT_EQ(image.pixel(box->toRect().center().x(), box->top() + 2),
              Rgb(T().bg));
    if (mode == Mode::rings) {
      // The note sits on the side of its wedge.
      const kit::Wedge& w = *ItemOf(frame, "a").resting.asWedge();
      const bool right = std::cos((w.a0 + w.a1) / 2) >= 0;
      EXPECT_EQ(box->left() > w.cx, right);
    }
  }
  Chart still(Home());
  EXPECT_FALSE(
      Plot(*still.model, still.Frame(), QSizeF(kCanvas), false).noteRect())
      << "no hover, no note";
}

// The keyboard's ring around the rings chart's centre is a circle: a full
// ring's outline has a seam where it starts and ends, which a ring drawn
// along that outline would show as a spoke from the centre.
TEST(PlotTest, TheFocusRingAroundTheCentreHasNoSpoke) {
  Chart chart(Compared(), Mode::rings);
  const model::DrawFrame frame = chart.Frame();
  const QImage image = chart.Paint(frame, /*focused=*/true);
  testing::SaveRender(image, "plot-rings-focus-ring.png");
  const kit::Wedge& disc = *ItemOf(frame, "r").resting.asWedge();
  const QRgb ring = Rgb(T().signal);
  const auto near = [&](double angle, double r) {
    const QPoint at(
        static_cast<int>(std::lround(disc.cx + r * std::cos(angle))),
        static_cast<int>(std::lround(disc.cy + r * std::sin(angle))));
    return testing::CountColour(image, QRect(at - QPoint(3, 3), QSize(7, 7)),
                                ring);
  };
  EXPECT_GT(near(disc.a0 + 1, disc.r1), 0) << "the ring itself";
  for (double f : {0.25, 0.5, 0.75}) {
    EXPECT_EQ(near(disc.a0, f * disc.r1), 0) << "the seam at " << f;
  }
}

// The view repaints only the areas of the hover it leaves and the hover it
// takes; the picture must be the one a whole repaint makes.
TEST(PlotTest, RepaintingTheHoverAreasMatchesAWholeRepaint) {
  testing::QtWarningsFail strict;
  const std::optional<std::string> steps[] = {"a", "b1", "a1", std::nullopt,
                                              "c"};
  for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
    SCOPED_TRACE(kit::Instrument::rawValue(mode));
    Chart chart(Home(), mode);
    chart.model->compare(0);  // bands and glyphs too
    QImage screen = chart.Render();
    QRect shown;
    for (const std::optional<std::string>& hover : steps) {
      SCOPED_TRACE(hover.value_or("none"));
      chart.model->setHoverID(hover);
      QRegion dirty(shown);
      if (std::optional<QRectF> next =
              Plot::hoverAreaAhead(*chart.model, QSizeF(kCanvas), false)) {
        dirty += next->toAlignedRect();
      }
      const model::DrawFrame frame = chart.Frame();
      Plot plot(*chart.model, frame, QSizeF(kCanvas), false);
      {
        QPainter painter(&screen);
        painter.setClipRegion(dirty);
        painter.fillRect(dirty.boundingRect(), Colour(T().surface));
        plot.drawWithin(painter, dirty.boundingRect());
      }
      const std::optional<QRectF> area = plot.hoverArea();
      shown = area ? area->toAlignedRect() : QRect();
      EXPECT_EQ(hover.has_value(), area.has_value());
      EXPECT_TRUE(screen == chart.Paint(frame)) << "a hole or a stale pixel";
    }
  }
}

TEST(PlotTest, DriveRolesPaintFreeDashedAndUnaccountedHatched) {
  testing::QtWarningsFail strict;
  Chart chart(Drive(), Mode::blocks);
  const model::DrawFrame frame = chart.Frame();
  const QImage image = chart.Paint(frame);
  testing::SaveRender(image, "plot-disk.png");
  auto count = [&](const model::DrawItem& item, QRgb colour) {
    int n = 0;
    const QRect box = Plot::exactPath(item.resting).boundingRect().toRect();
    for (int y = box.top() + 2; y < box.bottom() - 2; ++y)
      for (int x = box.left() + 2; x < box.right() - 2; ++x)
        if (image.pixel(x, y) == colour) ++n;
    return std::pair(n, box.width() * box.height());
  };
  // Free space has no fill of its own: the volume's shows through.
  const model::DrawItem& volume = ItemOf(frame, "v");
  const auto [freeBeneath, freeArea] =
      count(ItemOf(frame, "f"), Rgb(T().size[volume.rel]));
  EXPECT_GT(freeBeneath, freeArea * 9 / 10);
  // Unaccounted space is size[0] crossed by lighter lines.
  const auto [plain, area] = count(ItemOf(frame, "u"), Rgb(T().size[0]));
  EXPECT_GT(plain, area / 4);
  EXPECT_LT(plain, area * 95 / 100) << "no hatching";
  EXPECT_EQ(image.pixel(Inside(ItemOf(frame, "s"))), Rgb(T().rule));
}

TEST(PlotTest, BrokenGeometryPaintsWithoutHanging) {
  testing::QtWarningsFail strict;
  Chart chart(Home(), Mode::rings);
  model::DrawFrame frame = chart.Frame();
  ASSERT_GE(frame.items.size(), 3u);
  frame.items[0].pts = {{kNaN, 0}, {kInf, 5}, {3, -kInf}, {1, 1}};
  frame.items[1].shape = kit::Patch::wedge(100, 100, 0, 1e300, 0, 50);
  frame.items[2].shape = kit::Patch::wedge(kNaN, 0, 0, 1, 0, 50);
  frame.items[2].overlays.push_back(
      {kit::Instrument::Part{true, 0, 1, true}, {{kNaN, kNaN}}, true});
  frame.items[1].resting = kit::Patch::rect(-kInf, kInf, 0, kNaN);
  chart.model->setHoverID(frame.items[1].id);
  const QImage image = chart.Paint(frame);
  EXPECT_FALSE(image.isNull());
  EXPECT_TRUE(
      Plot::exactPath(kit::Patch::wedge(0, 0, 0, kInf, 0, 1)).isEmpty());
  EXPECT_TRUE(Plot::exactPath(kit::Patch::wedge(0, 0, 1, 1, 0, 1)).isEmpty());
  EXPECT_TRUE(Plot::exactPath(kit::Patch::wedge(0, 0, 0, 1, 2, 1)).isEmpty());
}

TEST(PlotTest, ExactWedgesFollowTheirArcs) {
  const QPainterPath ring =
      Plot::exactPath(kit::Patch::wedge(0, 0, 0, std::numbers::pi, 50, 100));
  // Points on the middle radius inside the half ring; none past it.
  EXPECT_TRUE(ring.contains(QPointF(0, 75)));
  EXPECT_TRUE(ring.contains(QPointF(-74, 3)));
  EXPECT_FALSE(ring.contains(QPointF(0, 40)));
  EXPECT_FALSE(ring.contains(QPointF(0, -75)));
  EXPECT_NEAR(ring.boundingRect().bottom(), 100, 0.5);
  const QPainterPath pie =
      Plot::exactPath(kit::Patch::wedge(0, 0, 0, std::numbers::pi / 2, 0, 10));
  EXPECT_TRUE(pie.contains(QPointF(1, 1)));
}

// A change mark's glyph waits with the fills under it and is drawn later,
// so every pixel it inks must lie in its box widened by Plot::kMarkInk;
// the box is the glyph's advance by the font's height, centred where the
// mark goes.
TEST(PlotTest, MarkGlyphsInkOnlyWithinTheirReach) {
  testing::QtWarningsFail warnings;
  const QFont font = Plot::markFont();
  const QFontMetricsF metrics(font);
  for (std::string_view glyph :
       {ChartTexts::grew, ChartTexts::shrank, ChartTexts::approximate}) {
    for (const QPointF at : {QPointF(40, 40), QPointF(40.3, 40.7),
                             QPointF(40.5, 40.5), QPointF(40.9, 40.1)}) {
      for (bool antialiased : {false, true}) {
        SCOPED_TRACE(std::string(glyph) + " at " + std::to_string(at.x()) +
                     "," + std::to_string(at.y()));
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
          QPainter painter(&image);
          painter.setRenderHint(QPainter::TextAntialiasing);
          painter.setRenderHint(QPainter::Antialiasing, antialiased);
          DrawAnchored(painter, Q(glyph), font, Qt::white, at.x(), at.y(), 0.5,
                       0.5);
        }
        const QSizeF size(metrics.horizontalAdvance(Q(glyph)),
                          metrics.height());
        const QRect reach =
            QRectF(at - QPointF(size.width() / 2, size.height() / 2), size)
                .adjusted(-Plot::kMarkInk, -Plot::kMarkInk, Plot::kMarkInk,
                          Plot::kMarkInk)
                .toAlignedRect();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
          for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) continue;
            ++inked;
            EXPECT_TRUE(reach.contains(x, y)) << x << "," << y;
          }
        }
        EXPECT_GT(inked, 0);
      }
    }
  }
}

}  // namespace
}  // namespace brevane::ui
