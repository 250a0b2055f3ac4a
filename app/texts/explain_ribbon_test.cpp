/*
 * Checks the explain panel's layout, ribbon path, number format and caption against worked values.
 * Layout tests go through Panel, which fixes the panel's measures so that a test varies the input
 * alone. WithPlaces makes uniform inputs for the row limit and the scale, while the remaining
 * tests fill in their values directly. Coordinates are compared exactly, which works because the
 * chosen sizes give scales of 2 and 0.5.
 */
#include "app/texts/explain_ribbon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brevane::kit::Instrument {
namespace {

// The panel's own arguments: width 200 (view 202), left 1, top 34, bar 26,
// gap 44.
ExplainLayout Panel(const ExplainInput& input) {
  // W is the right edge, not the width: 201 - 1 leaves 200 points, so a largest size of 100 gives
  // 2 points per byte.
  return explainLayout(input, 201, 1, 34, 26, 44);
}

// The folder's size is 100, so places with a total up to 100 leave the scale at 2 and larger ones
// shrink it.
ExplainInput WithPlaces(int n, double total) {
  ExplainInput in{.path = "/w", .distinct = 100, .exclusive = 50};
  for (int i = 0; i < n; ++i) {
    in.places.push_back({"/p" + std::to_string(i), 10, total});
  }
  return in;
}

TEST(ExplainRibbonTest, LaysOutBarRowsAndRibbons) {
  const ExplainInput in{.path = "/w",
                        .distinct = 100,
                        .exclusive = 40,
                        .places = {{"/a", 30, 50}, {"/b", 30, 35}}};
  const ExplainLayout l = Panel(in);
  EXPECT_EQ(l.scale, 2);
  EXPECT_EQ(l.folder, (Rect{1, 201, 34, 60}));
  EXPECT_EQ(l.free, (Rect{1, 81, 34, 60}));
  EXPECT_EQ(l.shared, (Rect{81, 201, 34, 60}));
  ASSERT_EQ(l.rows.size(), 2u);
  // Each row's stretch of the shared part follows the one before; a slice
  // that would stick out past its bar's end is pushed left to end there.
  EXPECT_EQ(l.rows[0].whole, (Rect{1, 101, 104, 130}));
  // The stretch starts at 81, but a 60-point slice from there would end at 141, past the bar's end
  // at 101, so it starts at 101 - 60 = 41.
  EXPECT_EQ(l.rows[0].slice, (Rect{41, 101, 104, 130}));
  // The stretch on the top bar is not moved along with the slice: it stays 81 to 141, and the
  // ribbon slants between the two.
  EXPECT_EQ(l.rows[0].from, std::make_pair(81.0, 141.0));
  EXPECT_EQ(l.rows[1].whole, (Rect{1, 71, 152, 178}));
  EXPECT_EQ(l.rows[1].slice, (Rect{11, 71, 152, 178}));
  EXPECT_EQ(l.rows[1].from, std::make_pair(141.0, 201.0));
  EXPECT_EQ(l.rows[1].ribbonTop, 60);
  EXPECT_EQ(l.rows[1].ribbonBottom, 152);
  // The last row's bottom, 178, less the top bar's y of 34.
  EXPECT_EQ(l.height, 144);
  EXPECT_EQ(l.more, 0);
}

TEST(ExplainRibbonTest, ShowsAtMostFiveRows) {
  const struct {
    int places;
    std::size_t rows;
    int more;
  } cases[] = {{0, 0, 0}, {5, 5, 0}, {6, 5, 1}, {9, 5, 4}};
  for (const auto& c : cases) {
    const ExplainLayout l = Panel(WithPlaces(c.places, 20));
    EXPECT_EQ(l.rows.size(), c.rows) << c.places;
    EXPECT_EQ(l.more, c.more) << c.places;
  }
  // Without rows the height is the bar's alone, with no gap below it.
  EXPECT_EQ(Panel(WithPlaces(0, 20)).height, 26);
}

// Only shown places set the scale: a bigger seventh place does not.
TEST(ExplainRibbonTest, TheLargestShownPlaceSetsTheScale) {
  const ExplainLayout l = Panel(WithPlaces(1, 400));
  EXPECT_EQ(l.scale, 0.5);
  // 100 bytes at 0.5 points each, from x = 1.
  EXPECT_EQ(l.folder.x1, 51);
  EXPECT_EQ(l.rows[0].whole.x1, 201);

  ExplainInput hidden = WithPlaces(6, 20);
  // Index 5 is the first place past the five rows; if it counted, the scale would drop to 0.2.
  hidden.places[5].total = 1000;
  EXPECT_EQ(Panel(hidden).scale, 2);
}

// Nothing has a size: a finite picture without rows, never NaN.
TEST(ExplainRibbonTest, NoScaleGivesAnEmptyFinitePicture) {
  // These places still share 10 bytes each, but the scale comes from the folder's size and the
  // totals, which are 0 here.
  ExplainInput zeroTotals = WithPlaces(2, 0);
  zeroTotals.distinct = 0;
  zeroTotals.exclusive = 0;
  const ExplainInput nothing{.path = "/w"};
  for (const ExplainInput& in : {zeroTotals, nothing}) {
    const ExplainLayout l = Panel(in);
    EXPECT_TRUE(l.rows.empty());
    EXPECT_EQ(l.more, static_cast<int>(in.places.size()));
    EXPECT_EQ(l.scale, 0);
    EXPECT_EQ(l.folder, (Rect{1, 1, 34, 60}));
    EXPECT_EQ(l.height, 26);
  }
}

TEST(ExplainRibbonTest, RibbonPath) {
  ExplainRow row;
  row.from = {10, 20};
  row.slice = {5, 15, 74, 100};
  row.ribbonTop = 30;
  row.ribbonBottom = 74;
  // The control height is halfway between 30 and 74, which is 52.
  EXPECT_EQ(ribbonSVG(row), "M10 30C10 52 5 52 5 74L15 74C15 52 20 52 20 30Z");
  row.from = {10.125, 20.004};
  row.ribbonTop = 30.5;
  EXPECT_EQ(ribbonSVG(row),
            "M10.13 30.5C10.13 52.25 5 52.25 5 74L15 74C15 52.25 20 52.25 20 "
            "30.5Z");
}

TEST(ExplainRibbonTest, SvgNumbers) {
  // Two decimals at most, without trailing zeros or a "-0". 1.005 gives "1" because the nearest
  // double lies just below it.
  const struct {
    double v;
    const char* want;
  } cases[] = {{12, "12"},    {12.5, "12.5"},    {0.004, "0"},
               {-0.001, "0"}, {3.14159, "3.14"}, {1.005, "1"}};
  for (const auto& c : cases) EXPECT_EQ(svgNumber(c.v), c.want) << c.v;
}

TEST(ExplainRibbonTest, Captions) {
  // The paths cover a plain folder, a trailing slash, one directly under the root and a bare name;
  // n can be at most 4, the length of the array.
  const auto places = [](int n) {
    std::vector<ExplainInput::Place> out;
    const char* paths[] = {"/x/A", "/y/B/", "/C", "D"};
    for (int i = 0; i < n; ++i) out.push_back({paths[i], 1, 1});
    return out;
  };
  const struct {
    double distinct, exclusive, unit;
    int places;
    const char* want;
  } cases[] = {
      {5e9, 5e9, 1, 2,
       "Deleting frees ≈ 5 GB of 5 GB. Nothing else uses its "
       "blocks."},
      // However little is shared, the picture labels it: so does the text.
      {3e9, 3e9 - 999'999, 1, 1,
       "Deleting frees ≈ 3 GB of 3 GB. 1 MB is shared with A."},
      {3e9, 3e9 - 1, 1, 1,
       "Deleting frees ≈ 3 GB of 3 GB. 1 B is shared with A."},
      // Shared, but the engine found no place in time.
      {3e9, 1e9, 1, 0,
       "Deleting frees ≈ 1 GB of 3 GB. 2 GB is also used elsewhere."},
      {3e9, 3e9 - 1e6, 1, 1,
       "Deleting frees ≈ 3 GB of 3 GB. 1 MB is shared with A."},
      {3e6, 1e6, 1000, 2,
       "Deleting frees ≈ 1 GB of 3 GB. 2 GB is shared with A and B."},
      {3e9, 1.5e9, 1, 4,
       "Deleting frees ≈ 1.5 GB of 3 GB. 1.5 GB is shared with A and B and 2 "
       "more."},
      {-5, -9, 1, 0,
       "Deleting frees ≈ 0 B of 0 B. Nothing else uses its blocks."},
  };
  for (const auto& c : cases) {
    const ExplainInput in{.path = "/w",
                          .distinct = c.distinct,
                          .exclusive = c.exclusive,
                          .places = places(c.places)};
    EXPECT_EQ(explainCaption(in, c.unit), c.want);
  }
}

}  // namespace
}  // namespace brevane::kit::Instrument
