// The scan move on the model alone (no engine): when a change plays, its
// chip and target, its clock on the manual monotonic time, the hand-over,
// reduced motion, the before picture's cache and moves that replace each
// other.
#include <gtest/gtest.h>

#include "app/model/testing/chart_fixture.h"
#include "app/tree/test_trees.h"

namespace brevane::model {
namespace {

using namespace std::chrono_literals;
using kit::testing::Builder;
using testing::ChartModel;

// R ─┬─ P ─┬─ K
//    │     └─ X (2 GB, deleted in the new scan)
//    └─ Q
kit::VTree MoveBefore() {
  Builder b("R");
  b.add("R", std::nullopt, {5e9});
  b.add("P", "R", {4e9});
  b.add("K", "P", {2e9});
  b.add("X", "P", {2e9});
  b.add("Q", "R", {1e9});
  return b.finished();
}

// The same tree with X gone and Q grown by `grown` bytes.
kit::VTree MoveAfter(double grown, bool deleteX = true) {
  Builder b("R");
  b.add("R", std::nullopt, {(deleteX ? 3e9 : 5e9) + grown});
  b.add("P", "R", {deleteX ? 2e9 : 4e9});
  b.add("K", "P", {2e9});
  if (!deleteX) b.add("X", "P", {2e9});
  b.add("Q", "R", {1e9 + grown});
  return b.finished();
}

const std::vector<Stop> kThreeStops{Stop{"a", "2 d ago", std::nullopt},
                                    Stop{"b", "1 d ago", std::nullopt},
                                    Stop::now()};

// Moves the manual clock on in ticks, letting every task due run.
void Tick(ChartModel& m, double seconds) {
  for (double s = 0; s < seconds - 1e-9; s += 0.016) {
    m.advance(0.016);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
}

TEST(ScanMoveTest, WhichChangesPlay) {
  struct Case {
    const char* what;
    kit::VTree to;
    bool plays;
    std::optional<std::string> chip;
  } cases[] = {
      {"nothing changed", MoveBefore(), false, std::nullopt},
      {"kinds kept, a small net change", MoveAfter(5e7, false), false,
       std::nullopt},
      {"kinds kept, 100 MB net", MoveAfter(1e8, false), true,
       "+100 MB since last scan"},
      {"a folder deleted", MoveAfter(0), true, "Freed 2 GB since last scan"},
  };
  for (const Case& c : cases) {
    ChartModel m(MoveBefore());
    m->setScanChip(kit::ScanTransition::Chip{"old", true});
    m->playScanChange(MoveBefore(), c.to, kThreeStops, m.clock->monotonic(),
                      true);
    EXPECT_EQ(m->scanMove().has_value(), c.plays) << c.what;
    EXPECT_EQ(m->scanChip() ? std::optional(m->scanChip()->text) : std::nullopt,
              c.chip)
        << c.what;
    if (!c.plays) {
      EXPECT_EQ(*m->tree(), MoveBefore()) << c.what << ": the caller commits";
      continue;
    }
    EXPECT_EQ(m->stops(),
              (std::vector<Stop>{Stop{std::nullopt, "Last scan", std::nullopt},
                                 Stop::now()}));
    EXPECT_EQ(m->t(), 0);
    EXPECT_EQ(m->focusID(), "R");
  }
}

TEST(ScanMoveTest, TheChipTargetsWhereTheFreedSpaceWas) {
  ChartModel m(MoveBefore());
  m->playScanChange(MoveBefore(), MoveAfter(0), std::nullopt,
                    m.clock->monotonic(), false);
  ASSERT_TRUE(m->scanChip());
  EXPECT_TRUE(m->scanChip()->freed);
  // X is gone: the chip zooms to the folder it was in.
  ASSERT_TRUE(m->scanChipTarget);
  const std::string target = *m->scanChipTarget;
  EXPECT_NE(target.rfind("gone:", 0), 0u) << target;
  EXPECT_NE(m->tree()->node(target), nullptr);
}

TEST(ScanMoveTest, TheClockRunsOnMonotonicTimeAndHandsOver) {
  for (bool reduce : {false, true}) {
    ChartModel m(MoveBefore());
    m->reduceMotion = [reduce] { return reduce; };
    m->playScanChange(MoveBefore(), MoveAfter(0), kThreeStops,
                      m.clock->monotonic(), true);
    ASSERT_TRUE(m->scanMove());
    EXPECT_EQ(m->t(), reduce ? 1 : 0);
    // A step of the wall clock neither ends the move nor stretches it.
    m.clock->setNow(m.clock->now() + std::chrono::hours(48));
    Tick(m, 0.4);
    ASSERT_TRUE(m->scanMove());
    if (!reduce) {
      EXPECT_GT(m->t(), 0);
      EXPECT_LT(m->t(), 1);
    }
    Tick(m, 0.5);
    EXPECT_NEAR(m->t(), 1, 0.02) << "the curve has arrived by 0.8 s";
    Tick(m, 1.0);
    ASSERT_TRUE(m->scanMove()) << "still playing before 2 s";
    Tick(m, 0.2);
    ASSERT_FALSE(m->scanMove()) << "reduce " << reduce;
    EXPECT_EQ(*m->tree(), MoveAfter(0));
    EXPECT_EQ(m->stops(), kThreeStops);
    EXPECT_EQ(m->t(), 2);
    EXPECT_EQ(m->focusID(), "R");
    EXPECT_EQ(m.clock->scheduled(), 0u) << "the clock stopped";
  }
}

TEST(ScanMoveTest, AReplacedMoveStopsItsClock) {
  ChartModel m(MoveBefore());
  m->playScanChange(MoveBefore(), MoveAfter(0), kThreeStops,
                    m.clock->monotonic(), true);
  Tick(m, 0.5);
  const double shown = m->t();
  // A drag's move: the caller drives t, and no clock may end it.
  m->playScanChange(MoveAfter(0), MoveBefore(), std::nullopt,
                    m.clock->monotonic(), false);
  m->setT(0.3);
  Tick(m, 3);
  ASSERT_TRUE(m->scanMove());
  EXPECT_EQ(m->t(), 0.3);
  // Without next stops the move puts back the stops and t it found.
  m->finishScanMove();
  EXPECT_EQ(m->stops(),
            (std::vector<Stop>{Stop{std::nullopt, "Last scan", std::nullopt},
                               Stop::now()}));
  EXPECT_EQ(m->t(), shown);
  EXPECT_EQ(*m->tree(), MoveBefore());
}

TEST(ScanMoveTest, TheBeforePictureIsCachedPerModeAndWholeSize) {
  ChartModel m(MoveBefore());
  EXPECT_EQ(m->beforeLayout(QSizeF(800, 500)), nullptr) << "no move";
  m->playScanChange(MoveBefore(), MoveAfter(0), kThreeStops,
                    m.clock->monotonic(), false);
  const kit::Instrument::Layout* first = m->beforeLayout(QSizeF(800, 500));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(m->scanMove()->before->key, "flame|800x500");
  // X still has its old size in the before picture.
  const kit::Patch patch = first->geom("gone:X");
  const kit::Instrument::Rect* ghost = patch.asRect();
  ASSERT_NE(ghost, nullptr);
  EXPECT_GT(ghost->x1 - ghost->x0, 0);
  m->setT(1);
  EXPECT_EQ(m->beforeLayout(QSizeF(800.7, 500.2)), first) << "same key";
  m->beforeLayout(QSizeF(640, 480));
  EXPECT_EQ(m->scanMove()->before->key, "flame|640x480");
  m->storeMode(kit::Instrument::Mode::rings);
  m->beforeLayout(QSizeF(640, 480));
  EXPECT_EQ(m->scanMove()->before->key, "rings|640x480");
  EXPECT_EQ(m->beforeLayout(QSizeF(0, 480)), nullptr);
}

}  // namespace
}  // namespace brevane::model
