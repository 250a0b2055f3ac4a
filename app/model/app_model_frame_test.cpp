#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <limits>

#include "app/model/testing/chart_fixture.h"

namespace brevane::model {
namespace {

using kit::Instrument::Mode;
using testing::ChartModel;
using testing::Ids;
using testing::Item;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(EaseTest, RisesFastAndSettlesSlowly) {
  const struct {
    double x, want;
  } cases[] = {{-1, 0},       {0, 0}, {0.25, 0.767}, {0.5, 0.946},
               {0.75, 0.991}, {1, 1}, {2, 1}};
  for (const auto& c : cases) {
    EXPECT_NEAR(AppModel::ease(c.x), c.want, 0.0005) << c.x;
  }
  EXPECT_TRUE(std::isfinite(AppModel::ease(kNaN)));
}

TEST(LayoutCacheTest, HoverChangesTheLayoutKeyButNotTheResting) {
  ChartModel m;
  const QSizeF size(800, 500);
  const kit::Instrument::Layout* plain = m->layout(size);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(m->restingLayout(size), plain);  // no hover: the same layout
  EXPECT_EQ(m->layout(size), plain);         // from the cache

  m->setHoverID("b");
  const kit::Instrument::Layout* hovered = m->layout(size);
  const std::string layoutKey = m->layoutCache->key;
  const kit::Instrument::Layout* resting = m->restingLayout(size);
  ASSERT_NE(resting, hovered);
  const std::string restingKey = m->restingCache->key;
  EXPECT_NE(hovered->geom("b"), resting->geom("b"));  // the enlargement

  m->setHoverID("a");
  m->layout(size);
  m->restingLayout(size);
  EXPECT_NE(m->layoutCache->key, layoutKey);
  EXPECT_EQ(m->restingCache->key, restingKey);

  m->clearLayoutCache();
  EXPECT_FALSE(m->layoutCache || m->restingCache);
}

// The key names the tree only by its root and node count: a new tree of
// the same shape reuses the layout until the caller clears the cache.
TEST(LayoutCacheTest, ASameShapedTreeKeepsTheKey) {
  ChartModel m;
  const QSizeF size(800, 500);
  const kit::Patch before = m->layout(size)->geom("a");
  kit::VTree other = testing::TwoScans();
  other.nodes.findToEdit("a")->a = {0.9e9, 1.9e9};
  other.nodes.findToEdit("b")->a = {0.1e9, 0.1e9};
  m->setTree(other);
  EXPECT_EQ(m->layout(size)->geom("a"), before);
  m->clearLayoutCache();
  EXPECT_NE(m->layout(size)->geom("a"), before);
}

TEST(LayoutCacheTest, NoLayoutOrFrameForBadSizesOrAFocusNotInTheTree) {
  const QSizeF bad[] = {{0, 0},    {0, 500},    {800, -1},
                        {kNaN, 1}, {800, kInf}, {-kInf, 500}};
  for (const QSizeF& size : bad) {
    ChartModel m;
    EXPECT_EQ(m->layout(size), nullptr) << size.width() << "x" << size.height();
    EXPECT_EQ(m->restingLayout(size), nullptr);
    m->lastSize = size;
    EXPECT_FALSE(m.frame());
    m->morph(0.22, false, [&] { m->setFocusID("a"); });
    EXPECT_EQ(m->focusID(), "a");
    EXPECT_FALSE(m->transition());
  }
  ChartModel m;
  m->setFocusID("nowhere");
  EXPECT_EQ(m->layout(m->lastSize), nullptr);
  EXPECT_FALSE(m.frame());
  EXPECT_EQ(AppModel::hit({1, 1}, m.frame()), std::nullopt);
  ChartModel empty(std::nullopt);
  EXPECT_FALSE(empty.frame());
}

TEST(DrawFrameTest, ASteadyFrameDrawsTheLayoutWithItsBands) {
  kit::VTree tree = testing::TwoScans();
  tree.nodes.findToEdit("a")->xs = 0.3e9;  // a quarter of its 1.2 GB
  tree.nodes.findToEdit("b")->xs = 5e9;    // more than its size
  tree.nodes.findToEdit("a2")->rest = true;
  ChartModel m(tree);
  const std::optional<DrawFrame> f = m.frame();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->steady);
  EXPECT_EQ(f->progress, 1);
  EXPECT_EQ(Ids(*f), f->layout.visible);

  const DrawItem& a = *Item(*f, "a");
  EXPECT_EQ(a.shape, a.patch);
  EXPECT_EQ(a.pts, kit::Instrument::outline(a.patch, 16, 0, 1));
  EXPECT_EQ(a.pts.size(), 64u);
  EXPECT_EQ(a.rel, 1);
  ASSERT_EQ(a.overlays.size(), 2u);
  EXPECT_TRUE(a.overlays[0].shared);
  EXPECT_EQ(a.overlays[0].part.u1, 0.25);
  EXPECT_EQ(a.overlays[0].pts, kit::Instrument::outline(a.patch, 16, 0, 0.25));
  // Grew from 0.5 to 1.2 GB since the 24h stop: the last 0.7/1.2.
  EXPECT_FALSE(a.overlays[1].shared);
  EXPECT_TRUE(a.overlays[1].part.grow);
  EXPECT_DOUBLE_EQ(a.overlays[1].part.u0, 1 - 0.7 / 1.2);

  const DrawItem& b = *Item(*f, "b");
  ASSERT_FALSE(b.overlays.empty());
  EXPECT_EQ(b.overlays[0].part.u1, 1);

  const DrawItem& b1 = *Item(*f, "b1");  // no shared blocks: the change only
  ASSERT_EQ(b1.overlays.size(), 1u);
  EXPECT_FALSE(b1.overlays[0].shared);
  EXPECT_TRUE(Item(*f, "a2")->rest);
  EXPECT_FALSE(b1.freed);
}

TEST(DrawFrameTest, TheRingsCentreHasNoBands) {
  kit::VTree tree = testing::TwoScans();
  tree.nodes.findToEdit("r")->xs = 0.5e9;
  ChartModel m(tree);
  m->storeMode(Mode::rings);
  const std::optional<DrawFrame> f = m.frame();
  ASSERT_TRUE(f);
  EXPECT_TRUE(Item(*f, "r")->overlays.empty());
  EXPECT_FALSE(Item(*f, "a")->overlays.empty());
}

// Zooming into a: the items that leave keep morphing after the visible
// ones, in id order, until the end; the finished morph is cleared on the
// next turn of the loop, never by frame itself.
TEST(DrawFrameTest, AZoomBlendsTheLeavingItemsUntilItEnds) {
  ChartModel m;
  ASSERT_TRUE(m.frame());
  const kit::Patch fromA = m->layout(m->lastSize)->geom("a");
  m->morph(0.22, false, [&] { m->setFocusID("a"); });
  ASSERT_TRUE(m->transition());

  m.advance(0.11);
  std::optional<DrawFrame> f = m.frame();
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->steady);
  EXPECT_NEAR(f->progress, AppModel::ease(0.5), 1e-12);
  std::vector<std::string> want = f->layout.visible;
  want.insert(want.end(), {"b", "b1", "r"});
  EXPECT_EQ(Ids(*f), want);
  const DrawItem& a = *Item(*f, "a");
  EXPECT_EQ(a.shape, fromA.toward(a.patch, f->progress));

  m.advance(0.2);
  f = m.frame();
  EXPECT_EQ(f->progress, 1);
  EXPECT_TRUE(f->steady);
  EXPECT_EQ(Ids(*f), f->layout.visible);
  EXPECT_TRUE(m->transition());
  QCoreApplication::processEvents();
  EXPECT_FALSE(m->transition());
}

TEST(DrawFrameTest, FlameToRingsMorphsEveryItemByPoints) {
  ChartModel m;
  const std::optional<DrawFrame> before = m.frame();
  m->setMode(Mode::rings);
  m.advance(0.05);
  const std::optional<DrawFrame> f = m.frame();
  ASSERT_TRUE(f);
  for (const DrawItem& item : f->items) {
    EXPECT_FALSE(item.shape) << item.id;
    ASSERT_EQ(item.pts.size(), 64u) << item.id;
    // On the way from the flame row's outline to the wedge's.
    const std::vector<kit::Point> to =
        kit::Instrument::outline(item.patch, 16, 0, 1);
    EXPECT_EQ(item.pts, kit::Instrument::mix(Item(*before, item.id)->pts, to,
                                             f->progress));
  }
}

void ExpectSameItems(const DrawFrame& got, const DrawFrame& want) {
  ASSERT_EQ(Ids(got), Ids(want));
  for (std::size_t i = 0; i < got.items.size(); ++i) {
    const DrawItem& a = got.items[i];
    const DrawItem& b = want.items[i];
    EXPECT_EQ(a.pts, b.pts) << a.id;
    EXPECT_EQ(a.patch, b.patch) << a.id;
    EXPECT_EQ(a.resting, b.resting) << a.id;
    EXPECT_EQ(a.shape, b.shape) << a.id;
    EXPECT_EQ(a.freed, b.freed) << a.id;
    ASSERT_EQ(a.overlays.size(), b.overlays.size()) << a.id;
    for (std::size_t k = 0; k < a.overlays.size(); ++k) {
      EXPECT_EQ(a.overlays[k].part, b.overlays[k].part) << a.id;
      EXPECT_EQ(a.overlays[k].pts, b.overlays[k].pts) << a.id;
      EXPECT_EQ(a.overlays[k].shared, b.overlays[k].shared) << a.id;
    }
  }
}

// Frames reuse what they took from their inputs while those hold: after
// any change of an input, a frame is the one made from scratch.
TEST(DrawFrameTest, AFrameFollowsEveryChangeOfItsInputs) {
  const struct {
    const char* name;
    std::function<void(ChartModel&)> change;
  } cases[] = {
      {"t", [](ChartModel& m) { m->setT(0.5); }},
      {"compare stop", [](ChartModel& m) { m->compare(0); }},
      {"stops", [](ChartModel& m) { m->setStops({Stop::now()}); }},
      {"scan move", [](ChartModel& m) { m->setScanMove(ScanMove{}); }},
      {"hover", [](ChartModel& m) { m->setHoverID("a"); }},
      {"size",
       [](ChartModel& m) {
         m->lastSize = {640, 480};
       }},
      {"same-shaped tree",
       [](ChartModel& m) {
         kit::VTree other = testing::TwoScans();
         other.nodes.findToEdit("a")->a = {0.9e9, 1.9e9};
         other.nodes.findToEdit("a")->xs = 0.5e9;
         m->setTree(other);
       }},
      {"mode morph",
       [](ChartModel& m) {
         m->setMode(Mode::rings);
         m.advance(0.05);
       }},
  };
  for (const auto& c : cases) {
    ChartModel m;
    ASSERT_TRUE(m.frame()) << c.name;
    c.change(m);
    const std::optional<DrawFrame> got = m.frame();
    // Setting the transition again makes the next frame from scratch.
    m->setTransition(m->transition());
    const std::optional<DrawFrame> want = m.frame();
    ASSERT_TRUE(got && want) << c.name;
    SCOPED_TRACE(c.name);
    ExpectSameItems(*got, *want);
  }
}

TEST(HitTest, SteadyFramesAnswerByTheRestingPatches) {
  ChartModel m;
  m->reduceMotion = [] { return true; };
  m->setHover("b");
  const std::optional<DrawFrame> f = m.frame();
  ASSERT_TRUE(f && f->steady);
  const DrawItem& b = *Item(*f, "b");
  const kit::Instrument::Rect& grown = *b.patch.asRect();
  const kit::Instrument::Rect& still = *b.resting.asRect();
  ASSERT_LT(grown.y0, still.y0);
  // In the enlargement's margin above b: b's parent row, not b.
  const kit::Point margin{(still.x0 + still.x1) / 2, (grown.y0 + still.y0) / 2};
  EXPECT_NE(AppModel::hit(margin, f), "b");
  EXPECT_EQ(AppModel::hit({(still.x0 + still.x1) / 2, still.y1 - 1}, f), "b");
  EXPECT_EQ(AppModel::hit({-5, -5}, f), std::nullopt);
  EXPECT_EQ(AppModel::hit({1, 1}, std::nullopt), std::nullopt);
}

// Blocks nest: a point in a11 is also in a1, a and r; the last drawn wins.
TEST(HitTest, OverlappingItemsAnswerTheOneDrawnLast) {
  ChartModel m;
  m->storeMode(Mode::blocks);
  const std::optional<DrawFrame> f = m.frame();
  ASSERT_TRUE(f);
  const kit::Instrument::Rect& leaf = *Item(*f, "a11")->resting.asRect();
  EXPECT_EQ(
      AppModel::hit({(leaf.x0 + leaf.x1) / 2, (leaf.y0 + leaf.y1) / 2}, f),
      "a11");
}

// While a frame moves, an item with a shape answers by it, one morphing by
// points by its polygon (even-odd), never by its resting patch.
TEST(HitTest, MovingFramesAnswerByTheShapesDrawn) {
  DrawFrame f;
  f.steady = false;
  DrawItem ell;  // an L: the square 0…20 without its top-right quarter
  ell.id = "ell";
  ell.pts = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {0, 20}};
  ell.resting = kit::Patch::rect(100, 200, 100, 200);
  DrawItem box;
  box.id = "box";
  box.shape = kit::Patch::rect(30, 40, 0, 10);
  box.resting = kit::Patch::rect(100, 200, 100, 200);
  f.items = {ell, box};
  const struct {
    kit::Point p;
    std::optional<std::string> want;
  } cases[] = {
      {{5, 5}, "ell"},         {{15, 15}, "ell"}, {{15, 5}, std::nullopt},
      {{35, 5}, "box"},        {{40, 10}, "box"}, {{150, 150}, std::nullopt},
      {{-5, 5}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppModel::hit(c.p, f), c.want) << c.p.x << "," << c.p.y;
  }
  f.steady = true;
  EXPECT_EQ(AppModel::hit({150, 150}, f), "box");
}

}  // namespace
}  // namespace brevane::model
