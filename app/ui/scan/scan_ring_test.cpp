/*
 * Checks the ring's arithmetic as plain numbers and its direction as painted pixels. The tables
 * run the fraction functions through ordinary, overflowing and undefined quotients, and the
 * spinner's phase through times on both sides of its reference date. The last test paints a
 * quarter of progress and compares two points mirrored about the vertical axis.
 */
#include "app/ui/scan/scan_ring.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

constexpr double kRingNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRingInf = std::numeric_limits<double>::infinity();

TEST(ScanRingTest, FractionsSaturateAndNoNumberCountsAsWhole) {
  struct Case {
    double done, total, loader, capsule;
  };
  // 1 of 100 tells the two rings apart: the loader shows 0.01, while the capsule rises to its
  // minimum of 0.02. 1e308 / 1e-308 overflows to infinity and is clamped to 1.
  const Case cases[] = {
      {0, 100, 0, 0.02},     {1, 100, 0.01, 0.02},       {50, 100, 0.5, 0.5},
      {250, 100, 1, 1},      {10, 0, 0, 0.02},           {10, -5, 0, 0.02},
      {kRingNaN, 100, 1, 1}, {kRingInf, kRingInf, 1, 1}, {5, kRingNaN, 0, 0.02},
      {-3, 100, 0, 0.02},    {kRingInf, 100, 1, 1},      {1e308, 1e-308, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ScanRing::loaderFraction(c.done, c.total), c.loader)
        << c.done << " of " << c.total;
    EXPECT_DOUBLE_EQ(ScanRing::capsuleFraction(c.done, c.total), c.capsule)
        << c.done << " of " << c.total;
  }
}

TEST(ScanRingTest, SpinnerTurnsOnceEvery1Point6SecondsFromTheReferenceDate) {
  using std::chrono::milliseconds;
  const kit::Time epoch = kit::Time(std::chrono::seconds(978'307'200));
  struct Case {
    kit::Time t;
    double seconds;
  };
  // A full 1600 ms must give 0 and not 1.6. A million turns plus 800 ms, some 18 days on, must
  // still give 0.8, so no error builds up over time.
  const Case cases[] = {
      {epoch, 0},
      {epoch + milliseconds(400), 0.4},
      {epoch + milliseconds(1600), 0},
      {epoch + milliseconds(1600 * 1'000'000 + 800), 0.8},
      // Before the reference date the phase still runs forward.
      {epoch - milliseconds(400), 1.2},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ScanRing::spinSeconds(c.t), c.seconds, 1e-9);
  }
  EXPECT_NEAR(ScanRing::spinnerStart(epoch), -std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(ScanRing::spinnerStart(epoch + milliseconds(400)), 0, 1e-9)
      << "a quarter turn on, the spinner starts at 3 o'clock";
}

// The arc starts at 12 o'clock and grows clockwise on screen.
TEST(ScanRingTest, AQuarterOfProgressCoversTheTopRightQuarter) {
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  QImage image(260, 260, QImage::Format_ARGB32_Premultiplied);
  image.fill(Colour(t.bg));
  QPainter painter(&image);
  ScanRing::paintLoader(painter, QSizeF(260, 260), {0.25, std::nullopt}, t);
  // Painting has to be finished before the image's pixels are read.
  painter.end();
  const QRgb ink2 = Colour(t.ink2).rgb(), rule = Colour(t.rule).rgb();
  // On the ring (radius 122) at 45° right of 12 o'clock and at 45° left.
  const double r = 122, d = r / std::numbers::sqrt2;
  // d is about 86.3, so the samples are the pixels (216, 43) and (43, 43), both well inside the 6
  // px stroke. An arc growing anticlockwise would swap their colours.
  EXPECT_EQ(image.pixel(static_cast<int>(130 + d), static_cast<int>(130 - d)),
            ink2);
  EXPECT_EQ(image.pixel(static_cast<int>(130 - d), static_cast<int>(130 - d)),
            rule);
}

}  // namespace
}  // namespace brevane::ui
