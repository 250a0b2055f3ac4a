/*
 * Checks the icon by drawing it and probing single pixels, and the icon files by writing them to a
 * temporary folder and reading them back. Probe points are given in icon units and scaled to the
 * image, so one set of coordinates serves several sizes. The tests repeat the drawing's geometry
 * and reading as literals, so a deliberate change to the drawing needs the same change here.
 */
#include "app/ui/pig/app_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <limits>

#include "app/chart/pig.h"
#include "app/chart/tokens.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

using testing::SaveRender;
const kit::Tokens::Palette& kDark = kit::Tokens::dark;

// The colour at a point given in icon units (a 1024 square).
QColor Probe(const QImage& image, double x, double y) {
  const double k = image.width() / 1024.0;
  // The cast truncates, so the probe reads the one pixel holding the point: in a 64-pixel image, x
  // = 113 gives 113 / 16 = 7.06, column 7.
  return image.pixelColor(static_cast<int>(x * k), static_cast<int>(y * k));
}

// The slack of 6 applies to each colour channel only; a pixel that is not fully opaque fails
// however close its colour is.
bool Near(const QColor& got, const kit::RGB& want) {
  const QColor w = Colour(want);
  return got.alpha() == 255 && std::abs(got.red() - w.red()) <= 6 &&
         std::abs(got.green() - w.green()) <= 6 &&
         std::abs(got.blue() - w.blue()) <= 6;
}

// The name includes the alpha, since Near() may have failed on that alone.
std::string Name(const QColor& c) {
  return c.name(QColor::HexArgb).toStdString();
}

TEST(AppIconTest, FilesOfTheIconSet) {
  ASSERT_EQ(AppIcon::files.size(), 10u);
  const char* stems[] = {"icon_16x16", "icon_32x32", "icon_128x128",
                         "icon_256x256", "icon_512x512"};
  const int points[] = {16, 32, 128, 256, 512};
  for (int i = 0; i < 5; ++i) {
    // Even entries are the 1x files and odd ones the 2x: i = 1 checks files[2] at 32 pixels and
    // files[3] at 64.
    EXPECT_EQ(AppIcon::files[2 * i].name, std::string(stems[i]) + ".png");
    EXPECT_EQ(AppIcon::files[2 * i].pixels, points[i]);
    EXPECT_EQ(AppIcon::files[2 * i + 1].name,
              std::string(stems[i]) + "@2x.png");
    EXPECT_EQ(AppIcon::files[2 * i + 1].pixels, 2 * points[i]);
  }
}

TEST(AppIconTest, TileGaugeAndPigAtEachLevelOfDetail) {
  // At 16 pixels an icon unit is a 64th of a pixel: the tile alone is
  // probed there.
  for (int px : {16, 64, 128, 512, 1024}) {
    const QImage icon = AppIcon::image(px);
    SaveRender(icon, "app-icon-" + std::to_string(px) + ".png");
    const bool large = px > 64;
    // The gauge's centre and radius for the two levels of detail, which switch above 64 pixels as
    // in the drawing.
    const double cy = large ? 560 : 500, r = large ? 300 : 290;
    SCOPED_TRACE(px);
    // Transparent outside the tile, its surface inside.
    EXPECT_EQ(Probe(icon, 40, 512).alpha(), 0);
    EXPECT_EQ(Probe(icon, 512, 40).alpha(), 0);
    EXPECT_TRUE(Near(Probe(icon, 200, 800), kDark.surface))
        << Name(Probe(icon, 200, 800));
    if (px == 16) continue;
    // The outline and the major tick at the top of the gauge: none up to
    // 64 pixels; from 512 on wide enough to show their colour whole.
    // (The outline's pixel at 64 would reach past the tile: the first one
    // wholly inside it shows no outline either.)
    const QPointF outline(large ? 101 : 113, 700), tick(512, cy - (r + 54));
    // At 128 pixels the outline's pixel spans units 96 to 104 but the stroke only 97 to 103, so
    // the colour is a blend and can only be told apart from the surface. At 512 the pixel spans
    // 100 to 102, wholly inside the stroke.
    for (QPointF at : {outline, tick}) {
      const QColor got = Probe(icon, at.x(), at.y());
      EXPECT_EQ(Near(got, kDark.surface), !large) << Name(got);
    }
    if (px >= 512) {
      EXPECT_TRUE(Near(Probe(icon, outline.x(), outline.y()), kDark.rule));
      EXPECT_TRUE(Near(Probe(icon, tick.x(), tick.y()), kDark.ink2));
    }
    // The hub and the needle.
    EXPECT_TRUE(Near(Probe(icon, 512, cy), kDark.signal));
    // The gauge runs from pi to 2 pi, so a reading of 0.78 points at 1.78 pi. Six tenths along the
    // needle clears the hub: with r = 300, n is 162 and the point is about (637, 457).
    const double a = 1.78 * std::numbers::pi, n = (r - 30) * 0.6;
    EXPECT_TRUE(Near(Probe(icon, 512 + n * std::cos(a), cy + n * std::sin(a)),
                     kDark.signal));
    // The band: used on the left, the track past the reading.
    EXPECT_TRUE(Near(Probe(icon, 512 - r, cy - 40), kDark.ink2));
    // 0.87 of the scale lies after the reading at 0.78 and before the last part at 0.95, where the
    // band is overlaid with another colour.
    const double b = 1.87 * std::numbers::pi;
    EXPECT_TRUE(Near(Probe(icon, 512 + r * std::cos(b), cy + r * std::sin(b)),
                     kDark.rule));
  }
}

// Where a point of the pig's box lands on the icon.
QPointF PigPoint(bool large, double x, double y) {
  // Repeats the drawing's placing of the 36 x 28 box: centred on x = 512, its bottom on the
  // baseline. For a large icon, box point (18, 28) lands on (512, 900).
  const double w = large ? 560 : 760, base = large ? 900 : 930;
  const double s = w / 36;
  return {512 - 18 * s + s * x, base - 28 * s + s * y};
}

TEST(AppIconTest, ThePigsEyeShowsTheTile) {
  // The eye and body are looked up in the shape at the fatness the icon uses; another reading
  // could put them elsewhere.
  const kit::PigShape shape = kit::Pig::shape(kit::Pig::fatness(0.78));
  const auto& eye = std::get<kit::PigPart::Ellipse>(shape.holes[0]);
  const auto& body = std::get<kit::PigPart::Ellipse>(shape.fill[0]);
  for (int px : {128, 512, 1024}) {
    const QImage icon = AppIcon::image(px);
    // Passing true holds for each size in this loop, as they are all above 64 pixels.
    const QPointF at = PigPoint(true, eye.cx, eye.cy);
    EXPECT_TRUE(Near(Probe(icon, at.x(), at.y()), kDark.surface))
        << px << " " << Name(Probe(icon, at.x(), at.y()));
    const QPointF belly = PigPoint(true, body.cx, body.cy);
    EXPECT_TRUE(Near(Probe(icon, belly.x(), belly.y()), kDark.ink)) << px;
  }
}

TEST(AppIconTest, LeavesThePaintersStateAsItFoundIt) {
  QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.translate(10, 20);
  painter.scale(1.5, 1.5);
  painter.setPen(QPen(Qt::green, 3));
  painter.setBrush(Qt::blue);
  painter.setOpacity(0.75);
  const QTransform transform = painter.transform();
  AppIcon::draw(painter, 128);
  EXPECT_EQ(painter.transform(), transform);
  EXPECT_EQ(painter.pen(), QPen(Qt::green, 3));
  EXPECT_EQ(painter.brush(), QBrush(Qt::blue));
  EXPECT_EQ(painter.opacity(), 0.75);
  // Drawing turns antialiasing on, and it is off by default on this painter, so this shows that
  // the hint is restored too.
  EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
}

TEST(AppIconTest, ASizeOutOfRangeDrawsNothing) {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // NaN fails every comparison, so it is caught only because the range check is a negated "inside"
  // test; 1e300 is finite but far above the limit.
  for (double px : {0.0, -5.0, std::nan(""), 1e300,
                    std::numeric_limits<double>::infinity()}) {
    AppIcon::draw(painter, px);
  }
  painter.end();
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) ASSERT_EQ(image.pixel(x, y), 0u) << x << y;
  }
}

TEST(IconSetTest, WritesEveryFileAtItsSizeAndOverwrites) {
  files::testing::TempDir tmp;
  const std::string dir = tmp.path() + "/new/Brevane.iconset";
  // The first round has to create the folder and its parent; the second finds every file already
  // there and must replace it.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(IconSet::write(dir)) << round;
    for (const AppIcon::File& file : AppIcon::files) {
      const QImage read(
          QString::fromStdString(dir + "/" + std::string(file.name)));
      EXPECT_EQ(read.size(), QSize(file.pixels, file.pixels)) << file.name;
    }
  }
  // Exactly ten entries after both rounds also means that no temporary file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            10);
}

TEST(IconSetTest, HicolorIconsAtEachSize) {
  files::testing::TempDir tmp;
  ASSERT_TRUE(IconSet::writeHicolor(tmp.path()));
  for (int n : AppIcon::hicolorSizes) {
    const std::string path = IconSet::hicolorPath(tmp.path(), n);
    // The path is spelled out because the writer gets its paths from hicolorPath() too; reading
    // back alone would not notice a wrong one.
    EXPECT_EQ(path, tmp.path() + "/hicolor/" + std::to_string(n) + "x" +
                        std::to_string(n) + "/apps/app.brevane.Brevane.png");
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(n, n)) << n;
  }
}

TEST(IconSetTest, AFolderThatCannotBeMadeIsAnError) {
  files::testing::TempDir tmp;
  // A regular file stands where a parent folder is needed, so creating the folder fails before any
  // icon is written.
  files::testing::WriteText(tmp.path() + "/file", "x");
  const Status written = IconSet::write(tmp.path() + "/file/icons");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message().find("file/icons"), std::string::npos)
      << written.error().message();
}

}  // namespace
}  // namespace brevane::ui
