/*
 * Checks what morph records and what later frames draw from it, both by calling morph directly and
 * through setHover and setMode. A test typically makes a change on a fixture model, then reads the
 * recorded Transition, the two layout caches or a later frame. The clock stands still between
 * calls to advance, so a frame and a morph with no advance between them share one instant and
 * their points can be compared exactly.
 */
#include <gtest/gtest.h>

#include "app/model/testing/chart_fixture.h"

namespace brevane::model {
namespace {

using kit::Instrument::Mode;
using testing::ChartModel;

// Moves the focus and clears the hover in one full morph, as zooming into a folder does, but with
// no tree lookup, cursor move or refine. The id goes in unchecked, so this also works on a model
// without a tree.
void ZoomInto(AppModel& model, const std::string& id) {
  model.morph(0.22, false, [&] {
    model.setFocusID(id);
    model.setHoverID(std::nullopt);
  });
}

TEST(MorphTest, RecordsThePictureAsDrawnBeforeTheChange) {
  ChartModel m;
  const std::optional<DrawFrame> before = m.frame();
  // Separates the morph from the frame above: start must be the time of the change, not of the
  // last frame.
  m.advance(0.5);
  int runs = 0;
  m->morph(0.22, false, [&] {
    ++runs;
    m->setFocusID("a");
  });
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(m->transition());
  const Transition& t = *m->transition();
  EXPECT_EQ(t.start, m.clock->monotonic());
  EXPECT_EQ(t.duration, 0.22);
  EXPECT_FALSE(t.hoverOnly);
  EXPECT_EQ(t.from.visible, before->layout.visible);
  // At rest the picture drawn was the old layout: each item its shape there.
  EXPECT_TRUE(t.fromAtRest);
  for (const DrawItem& item : before->items) {
    EXPECT_EQ(t.from.geom(item.id), item.shape);
  }
  // A full morph gives up the resting layout too; a hover-only one would put it back.
  EXPECT_FALSE(m->layoutCache || m->restingCache);
  // The first frame of the new morph draws what was on screen.
  const std::optional<DrawFrame> start = m.frame();
  ASSERT_TRUE(start);
  for (const DrawItem& item : start->items) {
    // Paired by id: an item that only the new frame has is passed over, having no earlier points
    // to match.
    for (const DrawItem& was : before->items) {
      if (was.id == item.id) {
        EXPECT_EQ(item.pts, was.pts) << item.id;
      }
    }
  }
}

// A zoom begun half-way through another starts from the half-way picture.
TEST(MorphTest, AZoomDuringAZoomStartsFromTheHalfWayPoints) {
  ChartModel m;
  m.frame();
  ZoomInto(*m, "a");
  // Half of 0.22, so the first zoom is still running when the second takes its snapshot.
  m.advance(0.11);
  const std::optional<DrawFrame> halfWay = m.frame();
  ASSERT_TRUE(halfWay && halfWay->progress < 1);
  ZoomInto(*m, "a1");
  const Transition& t = *m->transition();
  // The snapshot is keyed by id and emplace drops a repeat, so equal sizes mean each item drawn
  // has its own entry.
  ASSERT_EQ(t.pts.size(), halfWay->items.size());
  for (const DrawItem& item : halfWay->items) {
    EXPECT_EQ(t.pts.at(item.id), item.pts) << item.id;
  }
}

TEST(MorphTest, HoverDuringAZoomIsAFullTransition) {
  // The zoom lasts 0.22: at 0.1 it still runs and the hover joins it; at 0.3 it is over, and the
  // hover stands alone although the old transition is still held.
  const struct {
    double after;
    bool hoverOnly;
  } cases[] = {{0.1, false}, {0.3, true}};
  for (const auto& c : cases) {
    ChartModel m;
    ZoomInto(*m, "a");
    m.advance(c.after);
    m->setHover("a1");
    ASSERT_TRUE(m->transition());
    EXPECT_EQ(m->transition()->hoverOnly, c.hoverOnly) << c.after;
    EXPECT_EQ(m->transition()->duration, 0.12);
    EXPECT_EQ(m->hoverID(), "a1");
  }
}

// Over a still picture a hover change takes no snapshot: its frames blend
// every item from the old layout, the hovered one growing, the rest still.
TEST(MorphTest, HoverOverAStillPictureBlendsFromTheOldLayout) {
  ChartModel m;
  const std::optional<DrawFrame> rest = m.frame();
  ASSERT_TRUE(rest);
  m->setHover("a");
  ASSERT_TRUE(m->transition() && m->transition()->hoverOnly);
  EXPECT_TRUE(m->transition()->pts.empty() && m->transition()->shapes.empty());
  m.advance(0.06);
  const std::optional<DrawFrame> mid = m.frame();
  ASSERT_TRUE(mid && mid->progress > 0 && mid->progress < 1);
  ASSERT_EQ(testing::Ids(*mid), testing::Ids(*rest));
  for (const DrawItem& item : mid->items) {
    const DrawItem* was = testing::Item(*rest, item.id);
    // Asked after the change, this is the layout being blended towards, with the new hover in it.
    const kit::Patch hovered = m->layout(m->lastSize)->geom(item.id);
    EXPECT_EQ(item.shape, was->patch.toward(hovered, mid->progress)) << item.id;
    if (item.id != "a") {
      EXPECT_EQ(item.shape, was->patch) << item.id;
    }
  }
}

TEST(MorphTest, ReducedMotionShowsChangesAtOnce) {
  ChartModel m;
  m->reduceMotion = [] { return true; };
  ZoomInto(*m, "a");
  EXPECT_EQ(m->focusID(), "a");
  EXPECT_FALSE(m->transition());
  m->setMode(Mode::blocks);
  m->setHover("a1");
  EXPECT_FALSE(m->transition());
  const std::optional<DrawFrame> f = m.frame();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->steady);
  EXPECT_EQ(f->layout.mode, Mode::blocks);
}

TEST(MorphTest, WithoutATreeTheChangeStillApplies) {
  ChartModel m(std::nullopt);
  // Planted so that the test sees morph clear an old transition, not just record none.
  m->setTransition(Transition{});
  ZoomInto(*m, "x");
  EXPECT_EQ(m->focusID(), "x");
  EXPECT_FALSE(m->transition());
}

TEST(MorphTest, HoverOnlyKeepsTheRestingLayout) {
  ChartModel m;
  // Set without a morph, so the next frame has a hovered layout and a resting one to cache.
  m->setHoverID("b");
  m.frame();
  const std::string resting = m->restingCache->key;
  m->setHover("a");
  EXPECT_TRUE(m->transition()->hoverOnly);
  EXPECT_FALSE(m->layoutCache);
  ASSERT_TRUE(m->restingCache);
  EXPECT_EQ(m->restingCache->key, resting);
  m.frame();
  ZoomInto(*m, "a");
  EXPECT_FALSE(m->layoutCache || m->restingCache);
}

TEST(MorphTest, UnchangedHoverOrModeStartsNoMorph) {
  ChartModel m;
  m.frame();
  m->setHover(std::nullopt);
  EXPECT_FALSE(m->transition());
  m->setHover("b");
  // Drops what the first hover recorded; anything found below would come from the repeated one.
  m->setTransition(std::nullopt);
  m->setHover("b");
  EXPECT_FALSE(m->transition());

  m.frame();
  m->setShowWump(true);
  // The mode already in force: the mascot view closes, but setMode returns before morph, so the
  // cached layout survives.
  m->setMode(Mode::flame);
  EXPECT_FALSE(m->showWump());
  EXPECT_FALSE(m->transition());
  EXPECT_TRUE(m->layoutCache);

  m->setMode(Mode::rings);
  EXPECT_EQ(m->mode(), Mode::rings);
  EXPECT_EQ(m->hoverID(), std::nullopt);
  ASSERT_TRUE(m->transition());
  EXPECT_FALSE(m->transition()->hoverOnly);
  EXPECT_EQ(m->transition()->duration, 0.22);
}

}  // namespace
}  // namespace brevane::model
