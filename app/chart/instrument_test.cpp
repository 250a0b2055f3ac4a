/*
 * Checks chart geometry against figures worked out by hand and against properties that must hold
 * on larger generated trees. Two small builders make finished trees, a chain for depth and a fan
 * for the sizes of siblings, and the layouts of these are compared with exact shapes. The
 * generated trees are used for containment, hit tests, labels and morphs, where one layout's
 * patches pass through outline, label and mix. Each test builds its own trees, so the tests need
 * no particular order.
 */
#include "app/chart/instrument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/chart/label.h"
#include "app/tree/generated_tree.h"

namespace brevane::kit::Instrument {
namespace {

constexpr double kPi = std::numbers::pi;

// A chain 0 -> 1 -> ... -> n-1, each of size 10, finished.
VTree chain(int n) {
  VTree t;
  for (int i = 0; i < n; ++i) {
    std::optional<std::string> parent;
    if (i > 0) parent = std::to_string(i - 1);
    VNode node(std::to_string(i), "n", parent, {10});
    // The last node gets no kids, so that no id points past the end of the chain.
    if (i + 1 < n) node.kids = {std::to_string(i + 1)};
    t.order.push_back(node.id);
    t.nodes.insert(std::move(node));
  }
  t.finish();
  return t;
}

// A root of `size` with children of the given sizes, finished.
VTree fan(double size, std::vector<double> kids) {
  VTree t;
  VNode root("0", "root", std::nullopt, {size});
  for (std::size_t i = 0; i < kids.size(); ++i) {
    std::string id = "k" + std::to_string(i);
    root.kids.push_back(id);
    t.nodes.insert(VNode(id, id, std::string("0"), {kids[i]}));
  }
  // The root is inserted only after the loop has filled its kids list, while order still names it
  // ahead of its children.
  t.nodes.insert(root);
  t.order.push_back("0");
  for (std::size_t i = 0; i < kids.size(); ++i) {
    t.order.push_back("k" + std::to_string(i));
  }
  t.finish();
  return t;
}

TEST(InstrumentSizes, SizeAtAndDeltaAt) {
  VNode n("x", "x", std::nullopt, {10, 20, 40});
  EXPECT_EQ(sizeAt(n, 1), 20);
  // Halfway between 20 and 40. Times outside the history hold the nearest end: 7 reads the last
  // size and -3 the first.
  EXPECT_EQ(sizeAt(n, 1.5), 30);
  EXPECT_EQ(sizeAt(n, 7), 40);
  EXPECT_EQ(sizeAt(n, -3), 10);
  EXPECT_EQ(deltaAt(n, 0), 0);
  // At a whole generation the growth is counted from the one before it, 20 - 10, not from t
  // itself, which would give 0.
  EXPECT_EQ(deltaAt(n, 1), 10);
  EXPECT_EQ(deltaAt(n, 1.5), 10);  // half of 40 - 20
  EXPECT_EQ(sizeAt(VNode(), 1), 0);
}

TEST(InstrumentSquarify, ClassicExample) {
  std::vector<double> sizes{6, 6, 4, 3, 2, 2, 1};
  std::vector<Rect> got = squarify(sizes, {0, 6, 0, 4});
  // The sizes add up to 24, the area of the 6 x 4 rectangle, so each size is its own area. The two
  // sixes fill a column 12 / 4 = 3 wide. Then 4 and 3 share a row 7 / 3 = 2.333 high, the first 4
  // / 2.333 = 1.714 wide, and 2, 2 and 1 split what is left.
  std::vector<Rect> want{{0, 3, 0, 2},         {0, 3, 2, 4},
                         {3, 4.714, 0, 2.333}, {4.714, 6, 0, 2.333},
                         {3, 4.2, 2.333, 4},   {4.2, 5.4, 2.333, 4},
                         {5.4, 6, 2.333, 4}};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The expected corners are rounded to three decimals, hence a tolerance of half a thousandth.
    EXPECT_NEAR(got[i].x0, want[i].x0, 5e-4) << i;
    EXPECT_NEAR(got[i].x1, want[i].x1, 5e-4) << i;
    EXPECT_NEAR(got[i].y0, want[i].y0, 5e-4) << i;
    EXPECT_NEAR(got[i].y1, want[i].y1, 5e-4) << i;
  }
  EXPECT_TRUE(squarify({}, {0, 1, 0, 1}).empty());
  std::vector<double> zeros{0, 0};
  // With a total of zero there is no area to share out, and each rectangle shrinks to the top-left
  // corner (2, 3).
  EXPECT_THAT(squarify(zeros, {2, 6, 3, 4}), testing::Each(Rect{2, 2, 3, 3}));
}

TEST(InstrumentFlame, RowsAndCollapse) {
  VTree t = chain(8);
  Layout l = flame(t, {.t = 0, .focus = "0", .W = 100, .H = 650, .top = 50});
  EXPECT_EQ(l.visible.size(), 6u);
  // Six rows share 650 - 50 = 600, so each is 100 high and depth 2 starts at 50 + 200. Node 6, one
  // level too deep, collapses to a line on the bottom edge.
  EXPECT_EQ(l.geom("0"), Patch::rect(0, 100, 50, 150));
  EXPECT_EQ(l.geom("2"), Patch::rect(0, 100, 250, 350));
  EXPECT_EQ(l.geom("6"), Patch::rect(0, 100, 650, 650));
  Layout zoomed = flame(t, {.focus = "2", .hover = "3", .W = 100, .H = 600});
  EXPECT_EQ(zoomed.depth("0"), -2);
  EXPECT_EQ(zoomed.geom("1"), Patch::rect(0, 100, -100, 0));
  // The hovered node's row, 100 to 200, grows by 2 on each side.
  EXPECT_EQ(zoomed.geom("3"), Patch::rect(-2, 102, 98, 202));
  // Children that sum to less than the parent leave its end empty.
  Layout part = flame(fan(100, {50}), {.focus = "0", .W = 100, .H = 600});
  // The tree was a temporary, gone by the time geom is called, so a layout must answer from what
  // it kept itself. Half of the size takes half of the width, 0 to 50.
  EXPECT_EQ(part.geom("k0"), Patch::rect(0, 50, 100, 200));
}

TEST(InstrumentRings, Figures) {
  VTree t = fan(10000, {16});
  Layout l = rings(t, {.focus = "0", .W = 1000, .H = 600});
  ASSERT_EQ(l.center, (Point{500, 300}));
  // Half the shorter side less 8. The hole r0 is 0.34 of that, and the focus disk ends 2 short of
  // it.
  EXPECT_DOUBLE_EQ(l.R, 292);
  EXPECT_DOUBLE_EQ(l.r0, 99.28);
  const Wedge focus = *l.geom("0").asWedge();
  EXPECT_DOUBLE_EQ(focus.r1, 97.28);
  EXPECT_DOUBLE_EQ(focus.a0, -kPi / 2);
  EXPECT_DOUBLE_EQ(focus.a1, 3 * kPi / 2);
  const Wedge kid = *l.geom("r0").asWedge();
  EXPECT_DOUBLE_EQ(kid.r0, 99.28);
  // The four rings around the focus share 292 - 99.28 = 192.72, which is 48.18 each.
  EXPECT_NEAR(kid.r1 - kid.r0, 48.18, 1e-9);
  // Exactly 0.0016 of the focus is not drawn; a little more is.
  EXPECT_THAT(l.visible, testing::ElementsAre("0", "r0"));
  Layout more = rings(fan(10000, {16.01}), {.focus = "0", .W = 1000, .H = 600});
  EXPECT_THAT(more.visible, testing::ElementsAre("0", "k0", "r0"));
}

TEST(InstrumentBlocks, InsetsAndSlivers) {
  // A block too narrow for a label has no band for one.
  Layout narrow = blocks(fan(10, {10}), {.focus = "0", .W = 41, .H = 100});
  // Each side is inset by 3. One more unit of width, in the next case, brings the label band, and
  // the child's top moves from 3 to 16.
  EXPECT_EQ(narrow.geom("k0"), Patch::rect(3, 38, 3, 97));
  Layout labelled = blocks(fan(10, {10}), {.focus = "0", .W = 42, .H = 100});
  EXPECT_EQ(labelled.geom("k0"), Patch::rect(3, 39, 16, 97));
  Layout flat = blocks(fan(10, {10}), {.focus = "0", .W = 100, .H = 36});
  EXPECT_EQ(flat.geom("k0"), Patch::rect(3, 97, 3, 33));
  Layout header = blocks(fan(10, {10}), {.focus = "0", .W = 61, .H = 37});
  EXPECT_EQ(header.geom("k0"), Patch::rect(3, 58, 16, 34));
  // In a 100 x 100 view the inner area is 94 x 81.
  const double tiny = 1000 * 5.9 / (94.0 * 81.0);
  // The inner area stands for size 1000, so this child gets an area of 5.9. That is too little to
  // be listed as visible, but geom still gives its true rectangle.
  Layout l = blocks(fan(1000, {tiny}), {.focus = "0", .W = 100, .H = 100});
  EXPECT_THAT(l.visible, testing::Not(testing::Contains("k0")));
  const Rect r = *l.geom("k0").asRect();
  EXPECT_NEAR((r.x1 - r.x0) * (r.y1 - r.y0), 5.9, 1e-9);
}

TEST(InstrumentLayout, UnknownFocusIsEmpty) {
  VTree t = chain(3);
  for (Mode m : {Mode::flame, Mode::rings, Mode::blocks}) {
    Layout l = layout(m, t, {.focus = "nope", .W = 100, .H = 100});
    EXPECT_TRUE(l.visible.empty());
    EXPECT_EQ(l.depth("1"), 0);
    // The result is not compared; the call only has to return for an id that an empty layout has
    // no shape for.
    l.geom("1");
  }
  EXPECT_EQ(ModeFromRaw("rings"), Mode::rings);
  EXPECT_EQ(ModeFromRaw("pie"), std::nullopt);
}

// Over a generated tree: children stay inside their parents and blocks
// inside the focus, in every mode and at a fractional generation.
TEST(InstrumentLayout, ChildrenStayInsideTheirParents) {
  const VTree t = generatedTree(3000, 4);
  const std::string focus = t[t.root].kids.front();
  const Options o{.t = 1.5, .focus = focus, .W = 800, .H = 600, .top = 20};
  const double eps = 1e-9;
  Layout f = flame(t, o);
  // Without this an empty layout would pass, as the loop below would check nothing.
  ASSERT_GT(f.visible.size(), 10u);
  for (const std::string& id : f.visible) {
    // The focus is skipped because its parent lies outside the zoomed view. Reading the parent of
    // the other ids relies on the tree's root not being visible, since a root has no parent.
    if (id == focus) continue;
    const Rect kid = *f.geom(id).asRect();
    const Rect parent = *f.geom(*t[id].parent).asRect();
    EXPECT_GE(kid.x0, parent.x0 - eps);
    EXPECT_LE(kid.x1, parent.x1 + eps);
  }
  Layout r = rings(t, o);
  ASSERT_GT(r.visible.size(), 10u);
  for (const std::string& id : r.visible) {
    if (id == focus) continue;
    const Wedge kid = *r.geom(id).asWedge();
    const Wedge parent = *r.geom(*t[id].parent).asWedge();
    // Only the angles are compared: a child's ring lies outside its parent's, so the radii do not
    // nest.
    EXPECT_GE(kid.a0, parent.a0 - eps);
    EXPECT_LE(kid.a1, parent.a1 + eps);
  }
  Layout b = blocks(t, o);
  ASSERT_GT(b.visible.size(), 10u);
  for (const std::string& id : b.visible) {
    const Rect x = *b.geom(id).asRect();
    EXPECT_GE(x.x0, -eps);
    EXPECT_LE(x.x1, 800 + eps);
    EXPECT_GE(x.y0, 20 - eps);
    EXPECT_LE(x.y1, 600 + eps);
  }
  // The focus's parent lies outside the view, around it.
  const Rect up = *b.geom(t.root).asRect();
  EXPECT_LE(up.x0, 0);
  EXPECT_GE(up.x1, 800);
}

// A folded generated tree with a rings focus below the root: finishing
// again changes nothing, every visible wedge holds its own middle, labels
// fit inside their shapes, and a zoom morphs from the root's layout.
TEST(InstrumentLayout, GeneratedTreeEndToEnd) {
  VTree t = generatedTree(3000, 3).folded(2e9);
  VTree again = t;
  // finish works in place, so it runs on a copy that is then compared with the folded tree.
  again.finish(VTree::restRemainder);
  EXPECT_EQ(again, t);
  const std::string focus = t[t.root].kids.front();
  Layout zoomed = rings(t, {.t = 2, .focus = focus, .W = 900, .H = 700});
  Layout whole = rings(t, {.t = 2, .focus = t.root, .W = 900, .H = 700});
  int labelled = 0;
  for (const std::string& id : zoomed.visible) {
    Patch p = zoomed.geom(id);
    const Wedge w = *p.asWedge();
    // A wedge without angle or thickness holds no point, not even its own middle.
    if (w.a1 > w.a0 && w.r1 > w.r0) {
      Point mid = p.at(0.5, 0.5);
      EXPECT_TRUE(p.contains(mid.x, mid.y)) << id;
    }
    std::vector<Point> o = outline(p, 16, 0, 1);
    if (auto l =
            label(o, t[id].name, "1 GB", Mode::rings, p, estimateMeasure())) {
      ++labelled;
      EXPECT_TRUE(p.contains(l->cx, l->cy)) << id;
    }
    auto half = whole.geom(id).toward(p, 0.5);
    ASSERT_TRUE(half) << id;
    // At 1 the mix must have arrived at the second outline. Both have 16 points a side, so they
    // can be compared index by index.
    std::vector<Point> arrived = mix(outline(whole.geom(id), 16, 0, 1), o, 1);
    ASSERT_EQ(arrived.size(), o.size());
    for (std::size_t i = 0; i < o.size(); ++i) {
      EXPECT_NEAR(arrived[i].x, o[i].x, 1e-9);
      EXPECT_NEAR(arrived[i].y, o[i].y, 1e-9);
    }
  }
  // Guards the label check above against passing because hardly any label was produced.
  EXPECT_GT(labelled, 3);
}

TEST(PatchTest, HitTestAndMorph) {
  Patch full = Patch::wedge(0, 0, -kPi / 2, 3 * kPi / 2, 10, 20);
  EXPECT_TRUE(full.contains(15, 0));
  EXPECT_TRUE(full.contains(0, -15));
  EXPECT_FALSE(full.contains(5, 0));
  EXPECT_FALSE(full.contains(20, 0));  // the outer radius is outside
  Patch none = Patch::wedge(0, 0, 1, 1, 10, 20);
  // Equal angles mean an empty wedge and not a full turn, though the point lies at that very angle
  // and between the radii.
  EXPECT_FALSE(none.contains(15 * std::cos(1), 15 * std::sin(1)));
  // The quarter from 12 to 3 o'clock (y down: up is negative y).
  Patch quarter = Patch::wedge(0, 0, -kPi / 2, 0, 10, 20);
  // All three points are about 14.1 from the centre, between the radii, so the angle alone
  // decides.
  EXPECT_TRUE(quarter.contains(10, -10));
  EXPECT_FALSE(quarter.contains(-10, -10));
  EXPECT_FALSE(quarter.contains(10, 10));
  Patch r = Patch::rect(0, 10, 0, 10);
  // A rectangle includes its right edge, unlike a wedge's outer radius, and the next line shows
  // that reversed corners are accepted.
  EXPECT_TRUE(r.contains(10, 0));
  EXPECT_TRUE(Patch::rect(10, 0, 10, 0).contains(5, 5));
  EXPECT_EQ(r.toward(quarter, 0.5), std::nullopt);
  EXPECT_EQ(r.toward(Patch::rect(10, 30, 0, 20), 0.5),
            Patch::rect(5, 20, 0, 15));
  EXPECT_EQ(r.part(0.2, 0.5), Patch::rect(2, 5, 0, 10));
  // Outlines of 64 and 60 points mix to the shorter count.
  EXPECT_EQ(mix(outline(r, 16, 0, 1), outline(r, 15, 0, 1), 0.5).size(), 60u);
  std::vector<Point> o = outline(r, 2, 0, 1);
  // The outline starts at the top-left corner and runs along the top, right, bottom and left, each
  // side opening with its corner. The extent function takes the middles of the sides from this
  // order.
  EXPECT_EQ(o, (std::vector<Point>{{0, 0},
                                   {5, 0},
                                   {10, 0},
                                   {10, 5},
                                   {10, 10},
                                   {5, 10},
                                   {0, 10},
                                   {0, 5}}));
  Point mid = quarter.at(0.5, 0.5);
  EXPECT_NEAR(mid.x, 15 * std::cos(-kPi / 4), 1e-12);
  EXPECT_NEAR(mid.y, 15 * std::sin(-kPi / 4), 1e-12);
}

}  // namespace
}  // namespace brevane::kit::Instrument
