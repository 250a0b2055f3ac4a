/*
 * Pins the flat pig's numbers with local tables and worked values: the fatness curve, the fullness
 * from two sizes, the figure with its crease and strain marks, the SVG text and the weight
 * classes. The tests reach into the shape by index, so the order of the parts counts: fill 0 is
 * the belly, 1 the head and 4 a leg, stroke 0 is the tail and 1 the first strain mark. A part
 * inserted ahead of these breaks the tests even when the drawing stays the same.
 */
#include "app/chart/pig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brevane::kit {
namespace {

// Between two points of kCurve the fatness runs straight: 0.78 lies 0.18 / 0.2 = 0.9 of the way
// from 0.6 to 0.8, so it gives 0.25 + 0.9 * 0.25 = 0.475. Input outside 0...1 takes the nearer
// end, and NaN counts as an empty disk.
TEST(PigTest, FatnessFollowsTheCurve) {
  const struct {
    double full, fat;
  } cases[] = {
      {-0.2, 0},         {0, 0},        {0.3, 0.125}, {0.6, 0.25},
      {0.7, 0.375},      {0.78, 0.475}, {0.85, 0.61}, {0.9, 0.72},
      {0.95, 0.88},      {0.96, 0.904}, {1, 1},       {1.3, 1},
      {std::nan(""), 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(Pig::fatness(c.full), c.fat, 1e-12) << c.full;
}

// An unknown size or a capacity of 0 reads as empty. With 200 available of 100 the available size
// is limited to the capacity first; the plain unsigned difference 100 - 200 would wrap round to a
// huge number.
TEST(PigTest, FullnessFromSizes) {
  using O = std::optional<std::uint64_t>;
  const struct {
    O avail, capacity;
    double want;
  } cases[] = {
      {O{}, O{100}, 0},
      {O{10}, O{}, 0},
      {O{10}, O{0}, 0},
      {O{200}, O{100}, 0},
      {O{25}, O{100}, 0.75},
      {O{0}, O{100}, 1},
      {O{0}, O{std::numeric_limits<std::uint64_t>::max()}, 1},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(Pig::full(c.avail, c.capacity), c.want);
}

TEST(PigTest, ShapeClampsAndKeepsItsParts) {
  EXPECT_EQ(Pig::shape(-1), Pig::shape(0));
  EXPECT_EQ(Pig::shape(2), Pig::shape(1));
  // NaN is unequal even to itself, so this also fails if a NaN reaches one of the compared
  // coordinates.
  EXPECT_EQ(Pig::shape(std::nan("")), Pig::shape(0));
  EXPECT_EQ(Pig::shape(2).p, 1);
  for (double f : {0.0, 0.5, 0.9, 1.0}) {
    EXPECT_EQ(Pig::shape(f).fill.size(), 8u) << f;
    EXPECT_EQ(Pig::shape(f).holes.size(), 2u) << f;
  }
  const PigShape thin = Pig::shape(0);
  // The belly's centre is (26 - 4.4 - 5.4) + 1.4 = 17.6 at fatness 0; at fatness 1 it is (26 - 2 -
  // 9) + 1.4 = 16.4.
  EXPECT_EQ(thin.belly, (PigShape::Oval{16.5, 17.6, 8.6, 5.4}));
  const auto thinHead = std::get<PigPart::Ellipse>(thin.fill[1]);
  // The head follows the belly's radii: 16.5 + 0.82 * 8.6 = 23.552 across and 17.6 - 0.38 * 5.4 =
  // 15.548 down.
  EXPECT_NEAR(thinHead.cx, 23.552, 1e-9);
  EXPECT_NEAR(thinHead.cy, 15.548, 1e-9);
  EXPECT_EQ(thinHead.rx, 4.5);
  const PigShape fat = Pig::shape(1);
  EXPECT_DOUBLE_EQ(fat.belly.cy, 16.4);
  const auto head = std::get<PigPart::Ellipse>(fat.fill[1]);
  EXPECT_NEAR(head.cx, 26.832, 1e-9);
  EXPECT_NEAR(head.cy, 12.98, 1e-9);
  // The top of a leg sits 0.45 of the belly's half height below its centre: 16.4 + 0.45 * 9 =
  // 20.45.
  EXPECT_NEAR(std::get<PigPart::RoundRect>(fat.fill[4]).y0, 20.45, 1e-9);
}

// The crease and the strain marks appear as the pig passes their bounds.
TEST(PigTest, CreaseAndStrainMarks) {
  // The crease starts above 0.62 and reaches its full width 0.1 later: 0.67 gives 0.9 * 0.05 / 0.1
  // = 0.45. The marks start above 0.75 and are full 0.2 later: 0.85 gives 0.1 / 0.2 = 0.5. All
  // four marks come together, which takes the strokes from 1 to 5.
  const struct {
    double f;
    std::size_t strokes;
    double crease;  // width, -1 for none
    double mark;    // length factor k of the marks, -1 for none
  } cases[] = {
      {0.62, 1, -1, -1},   {0.67, 1, 0.45, -1}, {0.75, 1, 0.9, -1},
      {0.85, 5, 0.9, 0.5}, {0.95, 5, 0.9, 1},   {1, 5, 0.9, 1},
  };
  for (const auto& c : cases) {
    const PigShape s = Pig::shape(c.f);
    // An ASSERT, because the lines below index into the list and would read past its end if a
    // stroke were missing.
    ASSERT_EQ(s.stroke.size(), c.strokes) << c.f;
    EXPECT_TRUE(std::holds_alternative<PigPart::Tail>(s.stroke[0].path));
    if (c.crease < 0) {
      EXPECT_TRUE(s.holeStrokes.empty()) << c.f;
    } else {
      ASSERT_EQ(s.holeStrokes.size(), 1u) << c.f;
      EXPECT_NEAR(s.holeStrokes[0].width, c.crease, 1e-9) << c.f;
    }
    if (c.mark >= 0) {
      const auto tick = std::get<PigPart::Tick>(s.stroke[1].path);
      EXPECT_NEAR(tick.dx, -1.1 * c.mark, 1e-9) << c.f;
      EXPECT_NEAR(tick.dy, -1.3 * c.mark, 1e-9) << c.f;
    }
  }
}

TEST(PigTest, RoundRectRadiusIsLimited) {
  EXPECT_DOUBLE_EQ(RoundRectRadius({0, 0, 2.3, 5, 0.8}), 0.8);  // a leg
  // Half the width, 1, is less than half the height and the radius asked for; in the next case
  // half the height, 1.5, is the limit.
  EXPECT_DOUBLE_EQ(RoundRectRadius({0, 0, 2, 10, 5}), 1);
  EXPECT_DOUBLE_EQ(RoundRectRadius({0, 0, 10, 3, 5}), 1.5);
}

TEST(PigTest, SvgNumbers) {
  // The ties 0.125 and 0.005 go away from zero, and -0.001 must lose its sign once it has rounded
  // to nothing.
  const struct {
    double v;
    const char* want;
  } cases[] = {{2.5, "2.5"},    {3.0, "3"},        {-0.001, "0"},
               {0.125, "0.13"}, {0.005, "0.01"},   {100.004, "100"},
               {-0.3, "-0.3"},  {-0.005, "-0.01"}, {0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(svgNumber(c.v), c.want) << c.v;
}

TEST(PigTest, SvgPaths) {
  // Four quarter arcs, starting at the leftmost point 16.5 - 8.6 = 7.9 and passing the top at 17.6
  // - 5.4 = 12.2.
  EXPECT_EQ(svg(Pig::shape(0).fill[0]),
            "M7.9 17.6A8.6 5.4 0 0 1 16.5 12.2A8.6 5.4 0 0 1 25.1 17.6"
            "A8.6 5.4 0 0 1 16.5 23A8.6 5.4 0 0 1 7.9 17.6Z");
  EXPECT_EQ(svg(PigPart::Ear{10, 20}),
            "M7.4 16.6Q8.2 12.2 10.9 12.4Q10.4 14.6 11 16.1Z");
  // The radius 5 shrinks to 1, half the width, so the horizontal edges have no length left but are
  // still written.
  EXPECT_EQ(svg(PigPart::RoundRect{0, 0, 2, 10, 5}),
            "M1 0H1Q2 0 2 1V9Q2 10 1 10H1Q0 10 0 9V1Q0 0 1 0Z");
  EXPECT_EQ(svg(PigPart::Tail{1, 2}),
            "M1 2c-1.4 0 -2.2 -1.7 -1.2 -2.5c0.9 -0.7 1.9 0.5 1 1.1"
            "c-0.8 0.5 -1.9 -0.2 -2.4 -1.2");
  EXPECT_EQ(svg(PigPart::Belt{1, 2, 3, 4, 5}), "M1 2Q3 4 1 5");
  EXPECT_EQ(svg(PigPart::Tick{1, 2, -0.5, 0.25}), "M1 2l-0.5 0.25");
}

TEST(PigTest, Weight) {
  // The lower bounds 0.6, 0.8 and 0.9 belong to the heavier class, while 0.95 itself is still
  // straining and popping begins just above it. A critical forecast pops even an empty disk.
  const struct {
    double full;
    bool critical;
    PigWeight want;
  } cases[] = {
      {0.5999, false, PigWeight::lean},    {0.6, false, PigWeight::plump},
      {0.8, false, PigWeight::fat},        {0.9, false, PigWeight::straining},
      {0.95, false, PigWeight::straining}, {0.9501, false, PigWeight::popping},
      {0, true, PigWeight::popping},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pigWeightOf(c.full, c.critical), c.want) << c.full;

  Forecast severe;
  severe.severity = 3;
  Forecast warn;
  warn.severity = 2;
  // The arguments are available, then capacity, so 90 of 100 is a disk only 10 % full; the
  // severity alone makes it pop.
  EXPECT_EQ(pigWeightOf(90, 100, severe), PigWeight::popping);
  EXPECT_EQ(pigWeightOf(90, 100, warn), PigWeight::lean);
  EXPECT_EQ(pigWeightOf(std::nullopt, 100, Forecast{}), PigWeight::lean);
  EXPECT_EQ(pigWeightOf(std::nullopt, std::nullopt, severe),
            PigWeight::popping);
  EXPECT_EQ(pigWeightOf(500, 100, std::nullopt), PigWeight::lean);
}

TEST(PigTest, WeightRawValues) {
  for (PigWeight w : kAllPigWeights)
    EXPECT_EQ(pigWeightFromRaw(rawValue(w)), w);
  // The match is case-sensitive, and an empty name is no class.
  EXPECT_EQ(pigWeightFromRaw("Popping"), std::nullopt);
  EXPECT_EQ(pigWeightFromRaw(""), std::nullopt);
}

}  // namespace
}  // namespace brevane::kit
