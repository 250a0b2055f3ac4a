/*
 * Pins where a chart label goes, how its name is shortened, and how the text, ruler and gauge
 * helpers behave. Most label cases use estimateMeasure, so widths can be worked out by hand: 0.56
 * x 13 = 7.28 points per UTF-16 unit of a name. Recorder stands in for it where the lengths tried
 * matter more than the result. The tests share no state and can run in any order.
 */
#include "app/chart/label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/chart/ruler_gauge.h"
#include "app/chart/text_clusters.h"

namespace brevane::kit::Instrument {
namespace {

constexpr double kLabelPi = std::numbers::pi;

std::vector<Point> box(double x0, double x1, double y0, double y1) {
  return outline(Patch::rect(x0, x1, y0, y1), 16, 0, 1);
}

std::optional<Label> rectLabel(double w, double h, Mode mode,
                               std::string_view name = "ab",
                               std::string_view size = "1 GB") {
  return label(box(0, w, 0, h), name, size, mode, Patch::rect(0, w, 0, h),
               estimateMeasure());
}

// The narrowest labelled width is 30 + 2 x 6 = 42, so 41 gets nothing. A single line has its
// baseline 4 below the middle: 20 / 2 + 4 = 14.
TEST(LabelRect, RoomAndHeight) {
  EXPECT_FALSE(rectLabel(41, 20, Mode::flame));
  EXPECT_EQ(rectLabel(42, 20, Mode::flame), (Label{6, 14, "start", "ab"}));
  EXPECT_FALSE(rectLabel(500, 14, Mode::flame));
  EXPECT_FALSE(rectLabel(500, 14, Mode::blocks));
  // The size needs 34 points of height; the baseline moves up with it.
  EXPECT_EQ(rectLabel(200, 33, Mode::flame),
            (Label{6, 16.5 + 4, "start", "ab"}));
  EXPECT_EQ(rectLabel(200, 34, Mode::flame),
            (Label{6, 17 - 3, "start", "ab", "1 GB"}));
  // Without a patch (while animating) a rings label is placed like flame.
  EXPECT_EQ(label(box(0, 200, 0, 34), "ab", "1 GB", Mode::rings, std::nullopt,
                  estimateMeasure()),
            (Label{6, 14, "start", "ab", "1 GB"}));
}

// The room is the width less 12. A width of 120 leaves 108, enough for the 96.48 of name and size
// together; 100 leaves 88, which holds the name alone.
TEST(LabelRect, BlocksInlineOrNameAlone) {
  // "Movies" and "  1.2 GB" in the size's face: 43.68 + 52.8 points by
  // estimate.
  EXPECT_EQ(rectLabel(120, 40, Mode::blocks, "Movies", "1.2 GB"),
            (Label{6, 12, "start", "Movies", "1.2 GB", true}));
  EXPECT_EQ(rectLabel(100, 40, Mode::blocks, "Movies", "1.2 GB"),
            (Label{6, 12, "start", "Movies"}));
  // A narrow block takes the name cut to as few as three characters.
  EXPECT_EQ(rectLabel(43, 40, Mode::blocks, "Movies", "1.2 GB"),
            (Label{6, 12, "start", "Mov\u2026"}));
  // In blocks these 31 points held three letters and the ellipsis, 4 x 7.28 = 29.12. Flame keeps
  // at least six characters, so a six-letter name can't be cut, and whole it needs 43.68.
  EXPECT_FALSE(rectLabel(43, 40, Mode::flame, "Movies", "1.2 GB"));
}

// A measure that fits nothing but records the lengths (in characters,
// without the ellipsis) it was asked about.
struct Recorder {
  std::vector<std::size_t> tried;
  // The function holds a pointer to this Recorder, which must outlive the Measure. Passing false
  // for growsWithLength makes fitName try every length instead of bisecting.
  Measure measure() {
    return {[this](std::string_view text, double, bool) {
              if (text.ends_with("\u2026")) {
                // clusterBounds returns one bound more than there are characters, so taking off 2
                // drops that and the ellipsis.
                tried.push_back(clusterBounds(text).size() - 2);
              }
              return std::numeric_limits<double>::infinity();
            },
            false};
  }
};

TEST(FitName, ShortestTriedLength) {
  struct Case {
    std::size_t chars;
    double keep;
    std::optional<std::size_t> shortest;  // none: nothing is tried
  };
  // With keep 0 a cut leaves at least 6 characters and drops at least one: 7 can only become 6,
  // and 6 leaves nothing to try.
  for (const Case& c : std::vector<Case>{{6, 0, std::nullopt},
                                         {7, 0, 6},
                                         {12, 0, 6},
                                         {20, wedgeKeep, 10},
                                         {9, wedgeKeep, 7},
                                         {8, wedgeKeep, 6},
                                         {6, wedgeKeep, std::nullopt}}) {
    Recorder r;
    EXPECT_FALSE(
        fitName(std::string(c.chars, 'x'), 100, 13, r.measure(), c.keep));
    if (!c.shortest) {
      EXPECT_TRUE(r.tried.empty()) << c.chars;
      continue;
    }
    ASSERT_FALSE(r.tried.empty()) << c.chars;
    // Lengths are tried from the longest down, so the first that fits is also the longest that
    // fits.
    EXPECT_EQ(r.tried.front(), c.chars - 1);
    EXPECT_EQ(r.tried.back(), *c.shortest) << c.chars << " " << c.keep;
  }
}

TEST(FitName, BisectionAgreesWithTryingEveryLength) {
  const std::string name =
      "Caf\u00e9 Bilder e\u0301t\u00e9 \U0001F1EC\U0001F1E7 "
      "2024 backup";
  // These are byte offsets, so the cut below is worked out from byte sizes too; the ellipsis is
  // one character but several bytes.
  const std::vector<std::size_t> bounds = clusterBounds(name);
  Measure linear = estimateMeasure();
  linear.growsWithLength = false;
  // The whole name is 33 UTF-16 units, or 240.24 points, so every room in this sweep gives a cut
  // name or nothing.
  for (double room = 0; room < 200; room += 1.5) {
    auto fast = fitName(name, room, 13, estimateMeasure(), 0);
    EXPECT_EQ(fast, fitName(name, room, 13, linear, 0)) << room;
    if (fast && *fast != name) {
      // Cut only where a character begins: never an accent from its
      // letter, never a flag in half.
      const std::size_t cut = fast->size() - std::string_view("\u2026").size();
      EXPECT_TRUE(std::ranges::count(bounds, cut) == 1) << *fast;
    }
  }
  // Six letters and the ellipsis make 7 units, exactly the room given: a text as wide as its room
  // still fits.
  EXPECT_EQ(fitName("abcdefghij", 0.56 * 13 * 7, 13, estimateMeasure(), 0),
            "abcdef\u2026");
}

// The 1 taken off each count is the closing bound. Two bytes that aren't valid UTF-8 count as a
// character each.
TEST(TextClusters, MarksFlagsAndJoins) {
  EXPECT_EQ(clusterBounds("ae\u0301b").size() - 1, 3u);
  EXPECT_EQ(
      clusterBounds("\U0001F1EC\U0001F1E7\U0001F1EB\U0001F1F7").size() - 1, 2u);
  EXPECT_EQ(clusterBounds("\U0001F468\u200D\U0001F469x").size() - 1, 2u);
  EXPECT_EQ(clusterBounds("\xff\xfe").size() - 1, 2u);
  // The emoji lies beyond U+FFFF and takes a surrogate pair: 1 + 2 = 3.
  EXPECT_EQ(utf16Length("a\U0001F600"), 3u);
}

TEST(HalfSpan, InsideAndOutside) {
  std::vector<Point> r = box(0, 100, 0, 20);
  EXPECT_DOUBLE_EQ(halfSpan(r, 50, 10), 50);
  EXPECT_DOUBLE_EQ(halfSpan(r, 10, 10), 10);
  EXPECT_DOUBLE_EQ(halfSpan(r, 150, 10), 0);
  EXPECT_DOUBLE_EQ(halfSpan({}, 0, 0), 0);
  // The name's box runs from 10 above the baseline to 3 below, the size's from 7 to 18 below,
  // leaving 4 between them.
  EXPECT_EQ(lineBoxes(true, 20),
            (std::vector<std::pair<double, double>>{{10, 23}, {27, 38}}));
}

// The name needs 9 x 7.28 = 65.52 points but the ring is only 30 thick, so the text follows the
// tangent, which is vertical at 3 o'clock.
TEST(LabelWedge, TurnsAlongTheRingWhenFlatDoesNotFit) {
  // Thin radially, long along the ring, its middle at 3 o'clock.
  Patch side = Patch::wedge(0, 0, -0.5, 0.5, 100, 130);
  auto l = label(outline(side, 16, 0, 1), "Documents", "2 GB", Mode::rings,
                 side, estimateMeasure());
  ASSERT_TRUE(l);
  EXPECT_DOUBLE_EQ(l->rotate, 90);
  EXPECT_EQ(l->anchor, "middle");
  EXPECT_DOUBLE_EQ(l->cx, 115);
  EXPECT_NEAR(l->cy, 0, 1e-12);
  // At 12 o'clock the tangent is horizontal: one try only, rotate 0.
  Patch top =
      Patch::wedge(0, 0, -kLabelPi / 2 - 0.5, -kLabelPi / 2 + 0.5, 100, 160);
  auto t = label(outline(top, 16, 0, 1), "Documents", "2 GB", Mode::rings, top,
                 estimateMeasure());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rotate, 0);
  EXPECT_EQ(t->size, "2 GB");
  // The middle radius is 130, and a label with a size line has its baseline 3 above the middle, as
  // in a rectangle.
  EXPECT_NEAR(t->y, -130 - 3, 1e-9);
}

// A zero, negative, NaN or infinite span gives a step of 1.
TEST(TickStep, Steps) {
  struct Case {
    double span, width, step;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : std::vector<Case>{{1000, 440, 500},
                                         {1000, 100, 500},
                                         {7, 1100, 1},
                                         {0.3, 330, 0.1},
                                         {0, 440, 1},
                                         {-5, 440, 1},
                                         {nan, 440, 1},
                                         {inf, 440, 1}}) {
    EXPECT_NEAR(tickStep(c.span, c.width), c.step, 1e-12)
        << c.span << " " << c.width;
  }
}

// The needle is 34 long for a radius of 40 and swings from left at 0 to right at 1. Use beyond
// capacity stops at 1, and a negative one at 0.
TEST(GaugeTest, NeedleAndEmptyCapacity) {
  Gauge empty = gauge(0, 100, 10, 50, 50, 40);
  EXPECT_NEAR(empty.needle().x, 50 - 34, 1e-9);
  EXPECT_NEAR(empty.needle().y, 50, 1e-9);
  EXPECT_DOUBLE_EQ(empty.reserveFrac, 0.9);
  Gauge full = gauge(150, 100, 0, 50, 50, 40);
  EXPECT_EQ(full.frac, 1);
  EXPECT_NEAR(full.needle().x, 50 + 34, 1e-9);
  EXPECT_NEAR(full.point(0.5).y, 10, 1e-9);
  for (double capacity : {0.0, -1.0}) {
    Gauge none = gauge(5, capacity, 1, 0, 0, 10);
    EXPECT_EQ(none.frac, 0);
    EXPECT_EQ(none.reserveFrac, 1);
  }
  EXPECT_EQ(gauge(-5, 100, 0, 0, 0, 1).frac, 0);
}

}  // namespace
}  // namespace brevane::kit::Instrument
