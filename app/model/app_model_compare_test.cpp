/*
 * Checks how AppModel turns a remembered compare base into a stop index, when picking a stop
 * empties the layout caches, and how the focus depth and the mode set a canvas's row limit. The
 * models start without a tree, with the fixture's own tree, or with a chain deep enough to reach
 * the row caps. State goes in through the setters and comes back out through compareIndex,
 * anyUnsure, depthBelow and options.
 */
#include <gtest/gtest.h>

#include "app/model/testing/chart_fixture.h"

namespace brevane::model {
namespace {

using kit::Instrument::Mode;
using testing::ChartModel;

// The present always goes last, because compareIndex and compare treat the last stop as the
// present. An empty list therefore still gives one stop.
std::vector<Stop> Stops(std::vector<std::optional<std::string>> bases) {
  std::vector<Stop> out;
  for (auto& base : bases) out.push_back(Stop{base, "", std::nullopt});
  out.push_back(Stop::now());
  return out;
}

TEST(CompareStopTest, IndexFollowsTheChosenBaseElseTheDefault) {
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> bases;  // before the present
    std::optional<std::string> chosen;
    std::optional<int> want;
  } cases[] = {
      {"the 24h stop", {"48h", "24h", "1h"}, std::nullopt, 1},
      {"the last but one", {"48h", "1h"}, std::nullopt, 1},
      {"only the present", {}, std::nullopt, std::nullopt},
      {"chosen", {"48h", "24h", "1h"}, "48h", 0},
      {"chosen base gone", {"48h", "24h", "1h"}, "7d", 1},
  };
  for (const auto& c : cases) {
    ChartModel m(std::nullopt);
    m->setStops(Stops(c.bases));
    m->setCompareBase(c.chosen);
    EXPECT_EQ(m->compareIndex(), c.want) << c.name;
  }
  // A base that only the last stop has names the present: the default.
  ChartModel m(std::nullopt);
  m->setStops({Stop{"48h", "", std::nullopt}, Stop{"24h", "", std::nullopt},
               Stop{"7d", "Now", std::nullopt}});
  m->setCompareBase("7d");
  // The match is at index 2 of three stops, so i + 1 < 3 fails and the default picks index 1.
  EXPECT_EQ(m->compareIndex(), 1);
}

TEST(CompareStopTest, ChoosingEmptiesBothCachesOnlyForAPastStop) {
  ChartModel m;
  m->setHover("a");
  ASSERT_TRUE(m.frame());
  ASSERT_TRUE(m->layoutCache && m->restingCache);

  // The fixture has two stops, so index 1 is not below size - 1 and compare returns before it
  // touches the base or the caches.
  m->compare(1);  // the present
  m->compare(-1);
  EXPECT_TRUE(m->layoutCache && m->restingCache);
  EXPECT_EQ(m->compareBase(), std::nullopt);

  m->compare(0);
  EXPECT_EQ(m->compareBase(), "24h");
  EXPECT_FALSE(m->layoutCache || m->restingCache);

  ASSERT_TRUE(m.frame());
  // compare clears the caches without checking whether the base changed.
  m->compare(0);  // the same stop again
  EXPECT_FALSE(m->layoutCache || m->restingCache);
}

TEST(CompareStopTest, AnyUnsure) {
  kit::VTree tree = testing::TwoScans();
  // unsure holds stop indices, and 0 is the stop this two-stop model compares against.
  tree.nodes.findToEdit("a2")->unsure = {0};
  ChartModel m(tree);
  EXPECT_TRUE(m->anyUnsure());
  m->setScanMove(ScanMove{});
  EXPECT_FALSE(m->anyUnsure());
  m->setScanMove(std::nullopt);
  // With only the present left there is no compare index, so the mark still on a2 no longer
  // counts.
  m->setStops(Stops({}));
  EXPECT_FALSE(m->anyUnsure());

  ChartModel sure;
  EXPECT_FALSE(sure->anyUnsure());
}

// A chain of eleven folders, each the only child of the one above.
kit::VTree Chain() {
  kit::testing::Builder b("d0");
  b.add("d0", std::nullopt, {1e9});
  for (int i = 1; i <= 10; ++i) {
    b.add("d" + std::to_string(i), "d" + std::to_string(i - 1), {1e9});
  }
  return b.finished();
}

TEST(ChartOptionsTest, RowsFollowTheDepthBelowTheFocus) {
  const struct {
    const char* focus;
    int below;
    std::optional<int> flame, rings;
  } cases[] = {
      {"a11", 0, 1, 2}, {"b", 1, 2, 2},    {"a", 2, 3, 3},
      {"d0", 10, 6, 5}, {"gone", 0, 1, 2},
  };
  // The first letter picks the tree. For d0 the depth of 10 asks for 11 rows, cut to 6 for flame
  // and 5 for rings; an unknown id counts as depth 0.
  for (const auto& c : cases) {
    ChartModel m(c.focus[0] == 'd' ? Chain() : testing::TwoScans());
    m->setFocusID(c.focus);
    EXPECT_EQ(m->depthBelow(c.focus), c.below) << c.focus;
    const QSizeF size(800, 500);
    m->storeMode(Mode::flame);
    EXPECT_EQ(m->options(size).rows, c.flame) << c.focus;
    EXPECT_EQ(m->options(size).top, 24);
    m->storeMode(Mode::rings);
    EXPECT_EQ(m->options(size).rows, c.rings) << c.focus;
    EXPECT_EQ(m->options(size).top, 0);
    m->storeMode(Mode::blocks);
    EXPECT_EQ(m->options(size).rows, std::nullopt) << c.focus;
  }
}

TEST(ChartOptionsTest, CarryTheNavigationState) {
  ChartModel m;
  m->setT(0.5);
  m->setHoverID("b");
  const kit::Instrument::Options o = m->options(QSizeF(640.5, 480));
  EXPECT_EQ(o.t, 0.5);
  EXPECT_EQ(o.focus, "r");
  EXPECT_EQ(o.hover, "b");
  EXPECT_EQ(o.W, 640.5);
  EXPECT_EQ(o.H, 480);
}

}  // namespace
}  // namespace brevane::model
