#include "app/ui/top/gauge_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

TEST(GaugeViewTest, LabelRoundsTheRawShareAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double used;
    const char* label;
  } cases[] = {
      {0, "Disk 0 percent full"},
      {0.125, "Disk 13 percent full"},  // 12.5 rounds away from zero
      {0.97, "Disk 97 percent full"},
      {1, "Disk 100 percent full"},
      {1.234, "Disk 123 percent full"},  // unclamped, unlike the dial
      {-0.005, "Disk -1 percent full"},
      {nan, "Disk 0 percent full"},
      {inf, "Disk 9223372036854775807 percent full"},
      {-inf, "Disk -9223372036854775808 percent full"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GaugeView::label(c.used), c.label) << c.used;
  }
  GaugeView gauge(0.125, false, kit::Tokens::dark);
  EXPECT_EQ(gauge.accessibleName(), "Disk 13 percent full");
  gauge.set(nan, true);
  EXPECT_EQ(gauge.accessibleName(), "Disk 0 percent full");
}

// The dial's point at angle a and radius rr (the top bar's frame: centre
// (39, 42)).
QPoint OnGauge(double a, double rr) {
  return {static_cast<int>(std::lround(39 + rr * std::cos(a))),
          static_cast<int>(std::lround(42 + rr * std::sin(a)))};
}

// Pixels of exactly this colour near the dial's point.
int ColourNear(const QImage& image, double a, double rr, QRgb colour) {
  const QPoint p = OnGauge(a, rr);
  return testing::CountColour(image, QRect(p.x() - 2, p.y() - 2, 5, 5), colour);
}

// Pixels near the dial's point that are the signal colour at full or
// nearly full strength (thin strokes are smoothed into the background);
// the warning zone's faded signal is too dark to count.
int SignalNear(const QImage& image, double a, double rr) {
  const QPoint p = OnGauge(a, rr);
  int n = 0;
  for (int y = p.y() - 2; y <= p.y() + 2; ++y) {
    for (int x = p.x() - 2; x <= p.x() + 2; ++x) {
      if (!image.rect().contains(x, y)) continue;
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.red() - c.green() > 80) ++n;
    }
  }
  return n;
}

TEST(GaugeViewTest, DrawsTheUsedArcNeedleAndFillingArcWhereTheyBelong) {
  testing::QtWarningsFail strict;
  const double pi = std::numbers::pi;
  const QRgb ink2 = Colour(kit::Tokens::dark.ink2).rgb();
  const QRgb rule = Colour(kit::Tokens::dark.rule).rgb();
  const struct {
    double used;
    const char* name;
  } cases[] = {{0, "gauge-0.png"},
               {0.125, "gauge-0.125.png"},
               {0.97, "gauge-0.97.png"},
               {1, "gauge-1.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GaugeView gauge(c.used, true, kit::Tokens::dark);
    gauge.resize(GaugeView::kWidth, GaugeView::kHeight);
    const QImage image = testing::RenderAlike(gauge, c.name);
    // The track (r = 31) is ink2 up to the used share and rule after it,
    // short of the warning zone.
    const double early = pi + 0.02 * pi;
    const double late = pi + 0.9 * pi;
    EXPECT_EQ(ColourNear(image, early, 31, ink2) > 0, c.used > 0.05);
    EXPECT_EQ(ColourNear(image, late, 31, rule) > 0, c.used < 0.9);
    // The dashed filling arc (r = 22) runs from the needle to the end,
    // and not at all on a full disk.
    int dashes = 0;
    for (double f = std::min(c.used + 0.1, 1.0); f < 0.95; f += 0.01) {
      dashes += SignalNear(image, pi + f * pi, 22);
    }
    EXPECT_EQ(dashes > 0, c.used < 0.85) << "dashes " << dashes;
    if (c.used == 1) {
      int full = 0;
      for (double f = 0; f < 0.95; f += 0.01) {
        full += SignalNear(image, pi + f * pi, 22);
      }
      EXPECT_EQ(full, 0) << "no filling arc on a full disk";
    }
    // The needle (to r = 25) points at the share.
    EXPECT_GT(SignalNear(image, pi + c.used * pi, 20), 0);
  }
}

}  // namespace
}  // namespace brevane::ui
