/*
 * Renders tray images and pig layers and checks them by counting colours and reading alpha. The
 * tray tests go through TrayImage; the holes test calls PigLayer directly at a larger scale, where
 * single points of the shape can be looked up. Some renders are also handed to SaveRender under
 * names that tell the case.
 */
#include "app/ui/pig/tray_icon_image.h"

#include <gtest/gtest.h>

#include <QImage>

#include "app/chart/pig.h"
#include "app/entry/test_support.h"
#include "app/ui/pig/pig_paint.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

// How many pixels are (nearly) the colour, opaque.
int Count(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // A channel may be off by up to 7, which allows for rounding while leaving out clearly
      // blended edge pixels.
      if (c.alpha() == 255 && std::abs(c.red() - colour.red()) < 8 &&
          std::abs(c.green() - colour.green()) < 8 &&
          std::abs(c.blue() - colour.blue()) < 8) {
        ++n;
      }
    }
  }
  return n;
}

// Covers 2 appearances, 6 sizes and 3 badge states, 36 images in all.
TEST(TrayIconImageTest, PigHaloAndDotAtEverySize) {
  for (Appearance a : {Appearance::dark, Appearance::light}) {
    const TrayColours colours = TrayColoursFor(a);
    for (int px : kTraySizes) {
      for (auto badge : {std::optional<Badge>{}, std::optional(Badge::warn),
                         std::optional(Badge::critical)}) {
        const QImage image = TrayImage(0.3, badge, px, colours);
        ASSERT_EQ(image.size(), QSize(px, px));
        // The pig and its halo both show, and the corners stay clear.
        EXPECT_GT(Count(image, colours.pig), px * px / 16) << px;
        // The pig's bound grows with the area and the halo's with the width: 16 and 8 pixels at
        // size 16, 256 and 32 at size 64.
        EXPECT_GT(Count(image, colours.halo), px / 2) << px;
        EXPECT_EQ(qAlpha(image.pixel(0, px - 1)), 0) << px;
        // Both tones are added up, so an image without a badge must show neither.
        const int dots = Count(image, DotColour(Badge::warn)) +
                         Count(image, DotColour(Badge::critical));
        if (badge) {
          EXPECT_GT(Count(image, DotColour(*badge)), 0) << px;
          // The dot sits at the top right.
          const QImage corner = image.copy(px / 2, 0, px - px / 2, px / 2);
          // Equal counts mean that no dot pixel lies outside the top right quarter.
          EXPECT_EQ(Count(corner, DotColour(*badge)),
                    Count(image, DotColour(*badge)))
              << px;
        } else {
          EXPECT_EQ(dots, 0) << px;
        }
        if (px == 64) {
          testing::SaveRender(
              image, "tray-" +
                         std::string(a == Appearance::dark ? "dark" : "light") +
                         "-" +
                         (badge ? (*badge == Badge::warn ? "warn" : "critical")
                                : "plain") +
                         ".png");
        }
      }
    }
  }
}

TEST(TrayIconImageTest, FatnessIsCappedInTheTray) {
  const TrayColours colours = TrayColoursFor(Appearance::dark);
  // Above the cap the images must match pixel for pixel. The second check rules out that they
  // match just because fatness has no effect.
  EXPECT_EQ(TrayImage(0.95, std::nullopt, 32, colours),
            TrayImage(kTrayFatnessCap, std::nullopt, 32, colours));
  EXPECT_NE(TrayImage(0.1, std::nullopt, 32, colours),
            TrayImage(kTrayFatnessCap, std::nullopt, 32, colours));
}

// The eye and the crease are cut through the pig only: what lies under
// the pig's own layer shows through them.
TEST(TrayIconImageTest, HolesCutThroughThePigOnly) {
  // Full fatness, so that the belt crease is there to be cut.
  const kit::PigShape shape = kit::Pig::shape(1);
  const QImage layer = PigLayer(shape, Qt::black, QSize(360, 280));
  // The eye has to stay first among the holes: std::get throws if that entry is no ellipse. The
  // factor 10 is the scale from 36 x 28 units to 360 x 280 pixels.
  const auto eye = std::get<kit::PigPart::Ellipse>(shape.holes[0]);
  EXPECT_EQ(qAlpha(layer.pixel(static_cast<int>(eye.cx * 10),
                               static_cast<int>(eye.cy * 10))),
            0);
  // Three units left of the belly's centre, where the body is solid.
  const QPointF body(shape.belly.cx * 10 - 30, shape.belly.cy * 10);
  EXPECT_EQ(qAlpha(layer.pixel(body.toPoint())), 255);
  const auto belt = std::get<kit::PigPart::Belt>(shape.holeStrokes[0].path);
  // The curve's ends share one x, so its middle lies at 0.25x + 0.5cx + 0.25x, which is (x + cx) /
  // 2.
  EXPECT_EQ(qAlpha(layer.pixel(static_cast<int>((belt.x + belt.cx) / 2 * 10),
                               static_cast<int>(shape.belly.cy * 10))),
            0);
  testing::SaveRender(layer, "pig-fatness-1.png");
  testing::SaveRender(PigLayer(kit::Pig::shape(0), Qt::black, QSize(360, 280)),
                      "pig-fatness-0.png");
}

}  // namespace
}  // namespace brevane::ui
