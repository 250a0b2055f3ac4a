/*
 * Checks how the time bar chooses, steps and resets its two markers, using short hand-made stop
 * lists. Tree and Total build stops at an age before one fixed moment, which lets whole bars be
 * compared for equality. The lists mix both kinds on purpose, so that an index into stops and a
 * place among the tree stops differ.
 */
#include "app/history/history_bar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brevane::kit {
namespace {

using std::chrono::hours;

const Time kBarNow = Time{} + std::chrono::seconds(1'772'366'400);

// A negative age gives a stop after kBarNow.
HistoryStop Tree(hours ago, bool now = false) {
  return {kBarNow - ago, true, now, "raw"};
}
HistoryStop Total(hours ago) { return {kBarNow - ago, false, false, {}}; }

TEST(HistoryBarTest, InitialComparesWithTheStopNearestADayBefore) {
  struct Case {
    const char* name;
    std::vector<HistoryStop> stops;
    std::optional<HistoryBar> want;
  };
  // The target is 24 h before now: 30 h misses it by 6 h and 20 h by 4 h.
  const std::vector<HistoryStop> nearer{Tree(hours(30)), Tree(hours(20)),
                                        Tree(hours(0), true)};
  const std::vector<HistoryStop> tie{Tree(hours(30)), Tree(hours(18)),
                                     Tree(hours(0), true)};
  // Without a mark, now is the last tree stop, index 2 at 2 h, and the target moves with it to 26
  // h. The totals at both ends are passed over, which leaves index 1.
  const std::vector<HistoryStop> unmarked{Total(hours(99)), Tree(hours(48)),
                                          Tree(hours(2)), Total(hours(1))};
  // Two tree stops are present, but the other one comes after now, so there is nothing to compare
  // with.
  const std::vector<HistoryStop> nowFirst{Tree(hours(0), true),
                                          Tree(hours(-1))};
  const std::vector<HistoryStop> oneTree{Total(hours(30)),
                                         Tree(hours(0), true)};
  const Case cases[] = {
      {"4 h from the target beats 6 h", nearer, HistoryBar{nearer, 1, 2}},
      {"equal distance: the older", tie, HistoryBar{tie, 0, 2}},
      {"no now mark: the last tree stop", unmarked, HistoryBar{unmarked, 1, 2}},
      {"no tree stop before now", nowFirst, std::nullopt},
      {"fewer than two tree stops", oneTree, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HistoryBar::initial(c.stops), c.want) << c.name;
  }
}

TEST(HistoryBarTest, NowIndexAndTreeStops) {
  HistoryBar bar{{Total(hours(9)), Tree(hours(5), true), Tree(hours(4)),
                  Tree(hours(3), true), Total(hours(1))},
                 1,
                 3};
  EXPECT_EQ(bar.treeStops(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(bar.nowIndex(), 3) << "the last marked stop";
  EXPECT_TRUE(bar.showingNow());
  // Stop 2 has a tree but is not the last one marked now.
  bar.showing = 2;
  EXPECT_FALSE(bar.showingNow());
  const HistoryBar totalsOnly{{Total(hours(1))}, 0, 0};
  EXPECT_FALSE(totalsOnly.nowIndex());
}

TEST(HistoryBarTest, SteppingKeepsTheShownStopAfterTheComparedOne) {
  // Tree stops at 1, 2, 4 and 5 (now); 0 and 3 are totals.
  const HistoryBar start{
      {Total(hours(50)), Tree(hours(40)), Tree(hours(30)), Total(hours(20)),
       Tree(hours(10)), Tree(hours(0), true)},
      2,
      5};
  struct Case {
    const char* name;
    bool showing;  // step the shown stop, else the compared one
    int n;
    int wantCompare, wantShowing;
  };
  // Steps count places in the list 1, 2, 4, 5. From 5, one back is 4 and two back is 2, the
  // compared stop, so that move is refused. A refused move leaves both markers alone; it is not
  // shortened to the furthest stop allowed.
  const Case cases[] = {
      {"shown back one, over the total", true, -1, 2, 4},
      {"shown back onto the compared stop", true, -2, 2, 5},
      {"shown past the end", true, 1, 2, 5},
      {"compared back one", false, -1, 1, 5},
      {"compared forward over the total", false, 1, 4, 5},
      {"compared forward onto the shown stop", false, 2, 2, 5},
      {"compared before the first", false, -2, 2, 5},
  };
  for (const Case& c : cases) {
    HistoryBar bar = start;
    if (c.showing) {
      bar.stepShowing(c.n);
    } else {
      bar.stepCompare(c.n);
    }
    EXPECT_EQ(bar.compare, c.wantCompare) << c.name;
    EXPECT_EQ(bar.showing, c.wantShowing) << c.name;
  }
  HistoryBar offTree = start;
  offTree.showing = 3;  // a total: not a place to step from
  offTree.stepShowing(1);
  EXPECT_EQ(offTree.showing, 3);
}

TEST(HistoryBarTest, NearestTreeStopOnTheRightSideOfTheOtherMarker) {
  const HistoryBar bar{{Tree(hours(40)), Total(hours(30)), Tree(hours(20)),
                        Tree(hours(10)), Tree(hours(0), true)},
                       2,
                       4};
  const std::vector<double> positions{0, 0.2, 0.4, 0.6, 1};
  // Stop 0 is closest to 0.1, but the shown marker may only land on 3 or 4.
  EXPECT_EQ(bar.nearest(0.1, positions, true), 3) << "only after compare";
  EXPECT_EQ(bar.nearest(0.95, positions, true), 4);
  // Stop 0 is 0.15 away and stop 2 is 0.25 away; the total would be only 0.05 away.
  EXPECT_EQ(bar.nearest(0.15, positions, false), 0)
      << "the total at 0.2 is no candidate";
  EXPECT_EQ(bar.nearest(0.3, positions, false), 2);
  // Stops 0 and 2 both lie 0.2 away.
  EXPECT_EQ(bar.nearest(0.2, positions, false), 0) << "a tie: lower index";
  // Stops beyond the end of positions are not read.
  EXPECT_EQ(bar.nearest(0.9, {0, 0.2, 0.4, 0.6}, true), 3);
  // Three positions reach only to stop 2, which is the compared stop itself, so no candidate is
  // left.
  EXPECT_FALSE(bar.nearest(0.9, {0, 0.2, 0.4}, true));
  EXPECT_FALSE(bar.nearest(0.5, {}, false));
}

TEST(HistoryBarTest, BackToNow) {
  const HistoryBar start{{Tree(hours(40)), Total(hours(30)), Tree(hours(20)),
                          Tree(hours(10)), Tree(hours(0), true)},
                         0,
                         2};
  struct Case {
    int wished;
    int wantCompare;
  };
  // 0 and 3 are tree stops before now and are taken as wished. 1 is a total, 4 is now and 9 is
  // outside the list, so each falls back to 3, the latest tree stop before now.
  for (const Case c :
       {Case{0, 0}, Case{3, 3}, Case{1, 3}, Case{4, 3}, Case{9, 3}}) {
    HistoryBar bar = start;
    bar.backToNow(c.wished);
    EXPECT_EQ(bar.showing, 4);
    EXPECT_EQ(bar.compare, c.wantCompare) << c.wished;
  }
  // The shown marker still moves to now here, though no stop can be compared with it.
  HistoryBar onlyNow{{Total(hours(3)), Tree(hours(0), true)}, 0, 0};
  onlyNow.backToNow(0);
  EXPECT_EQ(onlyNow, (HistoryBar{onlyNow.stops, 0, 1}))
      << "no tree stop before now: compare keeps its value";
}

}  // namespace
}  // namespace brevane::kit
