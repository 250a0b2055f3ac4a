#include <gtest/gtest.h>

#include <algorithm>

#include "app/tree/generated_tree.h"
#include "app/tree/test_trees.h"

namespace brevane::kit {
namespace {

using testing::Builder;
using V = std::vector<double>;

// R(100) with A(60: A1 50) and B(30), two generations.
VTree shown() {
  Builder b("R");
  b.add("R", std::nullopt, {90, 100});
  b.add("A", "R", {50, 60});
  b.add("A1", "A", {40, 50});
  b.add("B", "R", {30, 30});
  return b.finished();
}

TEST(VTreeGrafting, ReplacesTheFolderItFits) {
  const VTree t = shown();
  Builder sub("A");
  sub.add("A", std::nullopt, {55, 70}).name = "other name";
  sub.add("A2", "A", {20, 40});
  sub.add("A3", "A", {5, 10});
  VTree g = t.grafting(sub.finished());
  EXPECT_CONSISTENT(g);
  EXPECT_EQ(g["A"].a, (V{55, 70}));
  EXPECT_EQ(g["A"].name, "A");  // name and parent stay the shown tree's
  EXPECT_EQ(g["A"].parent, "R");
  EXPECT_EQ(g.node(std::string("A1")), nullptr);
  EXPECT_EQ(g["A"].kids, (std::vector<std::string>{"A2", "A3", "A/rest:"}));
  EXPECT_EQ(g.depth.at("A2"), 2);
  EXPECT_EQ(t, shown());  // the input is unchanged
}

TEST(VTreeGrafting, EmbedsTheShownTreeInALargerOne) {
  Builder up("top");
  up.add("top", std::nullopt, {200, 300});
  up.add("R", "top", {1, 1});
  up.add("S", "top", {50, 50});
  VTree g = shown().grafting(up.finished());
  EXPECT_CONSISTENT(g);
  EXPECT_EQ(g.root, "top");
  EXPECT_EQ(g["R"].a, (V{1, 1}));  // the larger reply's sizes and fields
  EXPECT_EQ(g["A1"].parent, "A");
  EXPECT_EQ(g.depth.at("A1"), 3);
}

// Grafting keeps most of the tree's node numbers and takes its links as
// guesses: a tree changed since its finish grafts as one without links,
// wherever the graft goes.
TEST(VTreeGrafting, AgreesWhateverTheLinks) {
  const VTree tree = generatedTree(1'000, 2);
  const VTree changed = testing::changedSinceFinish(tree);
  for (const VTree* t : {&tree, &changed}) {
    VTree unlinked = *t;
    unlinked.links = {};
    std::vector<std::string> folders;
    for (const auto& id : t->order) {
      if ((*t)[id].kind == NodeKind::dir && !(*t)[id].kids.empty()) {
        folders.push_back(id);
      }
    }
    ASSERT_GT(folders.size(), 3u);
    for (const std::string& id :
         {folders[0], folders[1], folders[folders.size() / 2],
          folders.back()}) {
      VTree sub = *t->shallow(id);
      sub.finish(VTree::restRemainder);
      const VTree g = t->grafting(sub);
      EXPECT_CONSISTENT(g);
      EXPECT_EQ(g[id].kids, sub[id].kids) << id;
      for (const auto& kid : (*t)[id].kids) {
        for (const auto& below : (*t)[kid].kids) {
          EXPECT_EQ(g.node(below), nullptr) << below;
        }
      }
      const VTree h = unlinked.grafting(sub);
      EXPECT_EQ(g, h) << id;
      EXPECT_EQ(g.links, h.links) << id;
    }
  }
}

// The subtree of folder id in tree t, as a tree of its own.
VTree subtreeOf(const VTree& t, const std::string& id) {
  VTree sub;
  sub.root = id;
  std::vector<std::string> pending{id};
  while (!pending.empty()) {
    const std::string at = pending.back();
    pending.pop_back();
    sub.order.push_back(at);
    sub.nodes.insert(t[at]);
    pending.insert(pending.end(), t[at].kids.rbegin(), t[at].kids.rend());
  }
  sub.finish(VTree::restRemainder);
  return sub;
}

// A folder's own subtree grafted back changes nothing, whether the graft
// replaces most of the tree (near the root) or a small part of it.
TEST(VTreeGrafting, ItsOwnSubtreeGraftedBackChangesNothing) {
  const VTree t = generatedTree(2'000, 3);
  std::vector<std::string> folders;
  for (const auto& id : t.order) {
    if (t[id].kind == NodeKind::dir && !t[id].kids.empty()) {
      folders.push_back(id);
    }
  }
  ASSERT_GT(folders.size(), 3u);
  for (const std::string& id :
       {folders[0], folders[1], folders[folders.size() / 2], folders.back()}) {
    const VTree g = t.grafting(subtreeOf(t, id));
    EXPECT_CONSISTENT(g);
    EXPECT_EQ(g.nodes, t.nodes) << id;
    EXPECT_EQ(g.depth, t.depth) << id;
    std::vector<SharedText> was = t.order;
    std::vector<SharedText> is = g.order;
    std::ranges::sort(was);
    std::ranges::sort(is);
    EXPECT_EQ(is, was) << id;
  }
}

// A reply that holds a node the shown tree keeps elsewhere (B beside the
// grafted folder) leaves that node where it is, with its own subtree,
// whether the reply is smaller than the rest of the tree or larger.
TEST(VTreeGrafting, ANodeKeptElsewhereStaysWhereItIs) {
  for (int more : {0, 1, 6}) {
    Builder sub("A");
    sub.add("A", std::nullopt, {55, 70});
    sub.add("B", "A", {5, 10});
    sub.add("B9", "B", {5, 10});
    std::vector<std::string> kids;
    for (int i = 0; i < more; ++i) {
      kids.push_back("A" + std::to_string(i));
      sub.add(kids.back(), "A", {1, 1});
    }
    kids.push_back("A/rest:");
    VTree g = shown().grafting(sub.finished());
    EXPECT_CONSISTENT(g);
    EXPECT_EQ(g["B"].a, (V{30, 30})) << more;
    EXPECT_EQ(g["B"].parent, "R") << more;
    EXPECT_EQ(g.node(std::string("B9")), nullptr) << more;
    EXPECT_EQ(g["A"].kids, kids) << more;
  }
}

TEST(VTreeGrafting, ASubThatFitsNowhereReplacesTheTree) {
  Builder other("X");
  other.add("X", std::nullopt, {5, 5});
  Builder oneStop("A");
  oneStop.add("A", std::nullopt, {5});
  for (const VTree& sub : {other.finished(), oneStop.finished(), VTree()}) {
    EXPECT_EQ(shown().grafting(sub), sub);
  }
}

TEST(VTreeFilling, BringsChildrenOutOfTheRestRow) {
  Builder b("R");
  b.add("R", std::nullopt, {100, 100});
  b.add("K", "R", {10, 10});
  b.add("R/more", "R", {90, 90}, NodeKind::rest).rest = true;
  const VTree t = b.finished();

  Builder d("R");
  d.add("R", std::nullopt, {100, 100});
  d.add("K", "R", {10, 10});
  d.add("C", "R", {30, 30}).kids = {};
  d.add("C1", "C", {30, 30}, NodeKind::file);
  d.add("Big", "R", {20, 120});
  d.add("Dup", "R", {1, 1}).ident = "same";
  d.add("R/x", "R", {5, 5}, NodeKind::rest).rest = true;
  const VTree detail = d.finished();

  const std::unordered_set<std::string> keys{"dir:C", "dir:Big", "dir:K",
                                             "rest:R/x"};
  VTree f = t.filling("R", detail, keys);
  EXPECT_CONSISTENT(f);
  EXPECT_EQ(f["C"].parent, "R");
  EXPECT_EQ(f["C1"].parent, "C");
  // 90 - 20 - 30, and 90 - 120 - 30 stops at 0.
  EXPECT_EQ(f["R/more"].a, (V{40, 0}));
  EXPECT_EQ(f.node(std::string("R/x")), nullptr);  // its rest rows stay
  EXPECT_EQ(f.node(std::string("Dup")), nullptr);  // key not asked for

  const VTree none = t.filling("R", detail, {"dir:nothing"});
  EXPECT_EQ(none, t);
  // One child of 30 out of a rest row of 90 leaves 60.
  EXPECT_EQ(t.filling("R", detail, {"dir:C"})["R/more"].a, (V{60, 60}));
  // Nothing happens without a rest row, for another root or generations.
  EXPECT_EQ(shown().filling("R", detail, keys), shown());
  EXPECT_EQ(t.filling("K", detail, keys), t);
}

TEST(VTreeShallow, AFolderAndItsChildren) {
  std::optional<VTree> s = shown().shallow("R");
  ASSERT_TRUE(s);
  EXPECT_CONSISTENT(*s);
  EXPECT_EQ(s->order, (std::vector<std::string>{"R", "A", "B"}));
  EXPECT_TRUE((*s)["A"].kids.empty());
  EXPECT_TRUE(s->depth.empty());

  std::optional<VTree> leaf = shown().shallow("A1");
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->order, std::vector<std::string>{"A1"});
  EXPECT_FALSE((*leaf)["A1"].parent);
  EXPECT_FALSE(shown().shallow("nope"));
}

TEST(VTreeMeasuring, ReplacesAPlaceholderAndRaisesItsAncestors) {
  Builder b("R");
  b.add("R", std::nullopt, {100, 100});
  b.add("A", "R", {100, 100});
  b.add("A/dir:p", "A", {0, 0}).unmeasured = true;
  const VTree t = b.finished();
  Builder sub("h:9");
  sub.add("h:9", std::nullopt, {500, 500});
  sub.add("h:9/file:x", "h:9", {400, 400}, NodeKind::file);
  VTree m = t.measuring("A/dir:p", sub.finished(), 12.5);
  EXPECT_CONSISTENT(m);
  EXPECT_EQ(m["R"].a, (V{600, 600}));
  EXPECT_EQ(m["A"].a, (V{600, 600}));
  EXPECT_EQ(m["A"].kids.front(), "h:9");
  EXPECT_EQ(m["h:9"].facts->measuredAt, 12.5);
  EXPECT_FALSE(m["h:9/file:x"].facts->measuredAt);
  EXPECT_EQ(m.node(std::string("A/dir:p")), nullptr);

  const VTree again = sub.finished();
  EXPECT_EQ(t.measuring("R", again, 1), t);           // never the root
  EXPECT_EQ(m.measuring("h:9/file:x", again, 1), m);  // id already there
  Builder oneStop("h:9");
  oneStop.add("h:9", std::nullopt, {5});
  EXPECT_EQ(t.measuring("A/dir:p", oneStop.finished(), 1), t);
}

}  // namespace
}  // namespace brevane::kit
