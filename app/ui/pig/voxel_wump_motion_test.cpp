#include "app/ui/pig/voxel_wump_motion.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "app/chart/tokens.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

namespace VP = kit::VoxelPig;
using Instant = VoxelWumpMotion::Instant;
using testing::SaveRender;

// A motion on a canvas, stepped by hand: each frame is `dt` seconds after
// the one before.
struct Canvas {
  VoxelWumpMotion motion{7};
  QImage image;
  Instant at{};

  explicit Canvas(QSize size = {400, 300})
      : image(size, QImage::Format_ARGB32_Premultiplied) {}

  void frame(double now, double dt = 1.0 / 60, bool still = false,
             std::optional<double> eta = std::nullopt, double hours = 0) {
    at += std::chrono::duration_cast<Instant::duration>(
        std::chrono::duration<double>(dt));
    image.fill(Colour(kit::Tokens::dark.bg));
    QPainter painter(&image);
    motion.frame(painter, image.size(), at, now, eta, hours, still);
  }
  // Frames a 60th of a second apart for that many seconds.
  void run(double now, double seconds, bool still = false) {
    for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60)
      frame(now, 1.0 / 60, still);
  }
};

TEST(VoxelWumpMotionTest, TheFirstFrameStandsAndALongGapStepsOneThirtieth) {
  Canvas canvas;
  canvas.frame(0.5, 100);
  EXPECT_EQ(canvas.motion.clock(), 0);
  canvas.frame(0.5, 1);
  EXPECT_DOUBLE_EQ(canvas.motion.clock(), 1.0 / 30);
  canvas.frame(0.5, 0.01);
  EXPECT_NEAR(canvas.motion.clock(), 1.0 / 30 + 0.01, 1e-9);
  // A still frame does not advance, whatever the gap.
  canvas.frame(0.5, 1, true);
  EXPECT_NEAR(canvas.motion.clock(), 1.0 / 30 + 0.01, 1e-9);
}

TEST(VoxelWumpMotionTest, FallsAtTheThresholdAndRisesBelowTheOther) {
  const struct {
    double full;
    bool fallen;
  } steps[] = {{0.89, false}, {0.9, true},   {0.87, true},
               {0.861, true}, {0.86, false}, {0.895, true}};
  Canvas canvas;
  for (const auto& s : steps) {
    canvas.frame(s.full);
    EXPECT_EQ(canvas.motion.fallen(), s.fallen) << s.full;
  }
}

TEST(VoxelWumpMotionTest, ALandingRaisesDustOnce) {
  Canvas canvas;
  canvas.frame(0.5);
  canvas.frame(0.92);
  ASSERT_TRUE(canvas.motion.fallen());
  while (canvas.motion.fallTime() < 0.95) {
    EXPECT_TRUE(canvas.motion.sparks().empty());
    EXPECT_FALSE(canvas.motion.landed());
    canvas.frame(0.92);
  }
  // The landing frame spawned the dust and painted it.
  EXPECT_TRUE(canvas.motion.landed());
  EXPECT_FALSE(canvas.motion.dustPending());
  EXPECT_EQ(canvas.motion.sparks().size(), 18u);
  // No more dust in the rest of the fall; the puff settles and is gone.
  canvas.run(0.92, 0.5);
  EXPECT_EQ(canvas.motion.sparks().size(), 18u);
  canvas.run(0.92, 0.2);
  EXPECT_TRUE(canvas.motion.sparks().empty());
  canvas.run(0.92, 2);
  EXPECT_TRUE(canvas.motion.sparks().empty());
}

TEST(VoxelWumpMotionTest, ABurstingPigThrowsSparksThatFadeAndGo) {
  Canvas canvas;
  canvas.frame(0.99);
  canvas.run(0.99, 2);
  ASSERT_FALSE(canvas.motion.sparks().empty());
  for (const auto& s : canvas.motion.sparks()) {
    EXPECT_LT(canvas.motion.clock() - s.t0, s.life);
  }
  // Space comes back: it stands up and the sparks run out.
  canvas.run(0.5, 1);
  EXPECT_FALSE(canvas.motion.fallen());
  EXPECT_TRUE(canvas.motion.sparks().empty());
}

TEST(VoxelWumpMotionTest, AStillPigShowsTheEndStateAtOnce) {
  const struct {
    double full, angle;
    bool legs;
  } cases[] = {{0.5, 0, false}, {0.92, 168, true}, {0.99, 168, true}};
  for (const auto& c : cases) {
    Canvas canvas;
    for (int k = 0; k < 4; ++k) canvas.frame(c.full, 1, true);
    EXPECT_EQ(canvas.motion.angle(), c.angle) << c.full;
    EXPECT_EQ(canvas.motion.pose().angle, c.angle) << c.full;
    EXPECT_EQ(canvas.motion.pose().legs.has_value(), c.legs) << c.full;
    if (c.legs) {
      EXPECT_EQ((*canvas.motion.pose().legs)[1], 2.9);
    }
    EXPECT_EQ(canvas.motion.pose().ear, 0);
    EXPECT_EQ(canvas.motion.pose().tail, 0);
    EXPECT_FALSE(canvas.motion.pose().shut);
    EXPECT_TRUE(canvas.motion.sparks().empty()) << c.full;
    EXPECT_EQ(canvas.motion.clock(), 0);
  }
}

TEST(VoxelWumpMotionTest, BlocksDropInAndFloatAwayOnlyWhileItStands) {
  Canvas canvas;
  canvas.frame(0.3);
  // The first picture arrives whole.
  for (int i = 0; i < VP::kCells; ++i) ASSERT_EQ(canvas.motion.bornAt(i), -9);
  // Growing upright: the new blocks drop in after now.
  canvas.frame(0.6);
  int dropping = 0;
  for (int i = 0; i < VP::kCells; ++i) {
    if (canvas.motion.bornAt(i) > 0) {
      ++dropping;
      EXPECT_TRUE(canvas.motion.cells()[i]);
      EXPECT_GE(canvas.motion.bornAt(i), canvas.motion.clock());
      EXPECT_LE(canvas.motion.bornAt(i), canvas.motion.clock() + 0.12);
    }
  }
  EXPECT_GT(dropping, 100);
  // Shrinking upright: the freed blocks float away and are gone.
  canvas.frame(0.3);
  EXPECT_GT(canvas.motion.departing().size(), 100u);
  canvas.run(0.3, 0.8);
  EXPECT_TRUE(canvas.motion.departing().empty());

  // Lying down, a change of size comes and goes at once.
  Canvas down;
  down.frame(0.92);
  down.run(0.92, 2);
  ASSERT_GE(std::abs(down.motion.angle()), 1);
  down.frame(0.97);
  for (int i = 0; i < VP::kCells; ++i) {
    if (down.motion.cells()[i]) {
      EXPECT_LE(down.motion.bornAt(i), 0) << i;
    }
  }
  EXPECT_TRUE(down.motion.departing().empty());
}

TEST(VoxelWumpMotionTest, AnEmptyCanvasPaintsNothing) {
  for (QSize size : {QSize(0, 300), QSize(300, 0)}) {
    Canvas canvas(size);
    canvas.frame(0.99);
    canvas.run(0.99, 2);  // landing dust and burst sparks, unpainted
  }
  // A tiny canvas still draws blocks of two points.
  Canvas tiny({40, 30});
  tiny.frame(0.5);
  EXPECT_NE(tiny.image.pixelColor(20, 20), Colour(kit::Tokens::dark.bg));
}

// The pictures to look at, with a fixed seed.
TEST(VoxelWumpMotionTest, Renders) {
  Canvas upright({1200, 800});
  upright.frame(0.5);
  SaveRender(upright.image, "voxel-upright-50.png");

  Canvas fallen({1200, 800});
  fallen.frame(0.96);
  fallen.run(0.96, 2);
  SaveRender(fallen.image, "voxel-fallen-96-after-2s.png");
  EXPECT_FALSE(fallen.motion.sparks().empty());

  Canvas tiny({60, 40});
  tiny.frame(0.7);
  SaveRender(tiny.image, "voxel-tiny.png");
}

}  // namespace
}  // namespace brevane::ui
