/*
 * Checks how a tree of sizes, with one size per node and stop, is completed, folded, renamed and
 * looked up. Builder or generatedTree supplies the nodes, finish adds remainder rows, orders the
 * kids and sets links and depths, and the tests then read nodes back by id. The finish tests come
 * first because folded, renamed and crumbs are mostly tried on finished trees. Several tests
 * compare two trees built in different ways, since a shortcut taken from an earlier finish must
 * give what a full finish gives. The last tests build a tree from a JSON timeline and try
 * documents that must be refused.
 */
#include "app/tree/vtree.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tree/generated_tree.h"
#include "app/tree/test_trees.h"
#include "app/tree/timeline.h"

namespace brevane::kit {
namespace {

using testing::Builder;

// Returns the list by value, so it stays as it was even if the tree is changed afterwards.
KidList kidsOf(const VTree& t, const std::string& id) { return t[id].kids; }

// A remainder is the folder's size less the sum of its kids, worked out for each stop. The root
// has 300 - (60 + 30 + 100 + 100) = 10 at both stops, which goes into the row r0.
TEST(VTreeFinish, RemaindersPerGeneration) {
  Builder b;
  b.add("0", std::nullopt, {300, 300});
  b.add("a", "0", {60, 60});
  b.add("b", "0", {30, 30});
  b.add("c", "0", {100, 100});
  b.add("c1", "c", {100, 90});
  b.add("d", "0", {100, 100});
  b.add("d1", "d", {60, 60});
  b.add("d2", "d", {50, 50});
  VTree& t = b.tree;
  t.finish();
  ASSERT_NE(t.node("r0"), nullptr);
  EXPECT_EQ(t["r0"].name, "other files");
  EXPECT_EQ(t["r0"].kind, NodeKind::other);
  EXPECT_TRUE(t["r0"].rest);
  EXPECT_EQ(t["r0"].parent, "0");
  EXPECT_EQ(t["r0"].a, (std::vector<double>{10, 10}));
  // One stop with something left over is enough for a row: c leaves 100 - 100 = 0 at the first
  // stop and 100 - 90 = 10 at the second. The kids of d add up to 110 of 100, so d gets no row,
  // and its kids are not scaled down to fit.
  EXPECT_EQ(t["rc"].a, (std::vector<double>{0, 10}));
  EXPECT_EQ(t.node("rd"), nullptr);
  EXPECT_EQ(t["d1"].a[0], 60);
  EXPECT_EQ(t.depth.at("c1"), 2);

  // A second finish must count the remainder rows of the first as kids: the root's kids now add up
  // to 290 + 10 = 300, so nothing is left and no second row appears.
  VTree again = t;
  again.finish();
  EXPECT_EQ(again, t);
}

// In a volume, what the kids leave goes to the system row if there is one: 20 - 10 - 5 = 5 is
// added to its 5, making 10. Without a system row the whole 20 - 10 = 10 gets a row of its own.
TEST(VTreeFinish, VolumeGivesItsRemainderToSystem) {
  for (bool withSystem : {true, false}) {
    Builder b;
    b.add("0", std::nullopt, {20}).role = DiskRole::volume;
    b.add("u", "0", {10});
    if (withSystem) b.add("s", "0", {5}).role = DiskRole::system;
    b.tree.finish(VTree::restRemainder);
    if (withSystem) {
      EXPECT_EQ(b.tree["s"].a[0], 10);
      EXPECT_EQ(b.tree.node("0/rest:"), nullptr);
    } else {
      EXPECT_EQ(b.tree["0/rest:"].a[0], 10);
    }
  }
}

// Ordinary kids come first, largest first, and rest rows follow them, also by size. The kids add
// up to 15 and 26, so the root's remainder is 85 at the first stop and 0 at the last.
TEST(VTreeFinish, ChildOrder) {
  Builder b;
  b.add("0", std::nullopt, {100, 26});
  b.add("A", "0", {1, 5});
  b.add("B", "0", {9, 9}).rest = true;
  b.add("C", "0", {3, 7});
  b.add("D", "0", {2, 5});
  VTree last = b.tree;
  last.finish();
  // The last stop decides when no frame is given: C has 7, A and D tie at 5 and keep the order
  // they were added in. B is a rest row, so its 9 does not bring it forward, and r0 with 0 comes
  // last.
  EXPECT_EQ(kidsOf(last, "0"),
            (std::vector<std::string>{"C", "A", "D", "B", "r0"}));
  VTree oldest = b.tree;
  // Frame 0 orders by the first stop instead: C 3, D 2, A 1, then the rest rows r0 with 85 and B
  // with 9.
  oldest.finish(VTree::plainRemainder, 0);
  EXPECT_EQ(kidsOf(oldest, "0"),
            (std::vector<std::string>{"C", "D", "A", "r0", "B"}));

  // Kids in order already, whose remainder outgrows the rest row before it.
  Builder s;
  // The remainder is 30 - 7 - 5 - 2 = 16, more than B's 2. Finding the kids already sorted is
  // therefore no reason to skip sorting: the new row must still move ahead of B.
  s.add("0", std::nullopt, {30});
  s.add("C", "0", {7});
  s.add("A", "0", {5});
  s.add("B", "0", {2}).rest = true;
  s.tree.finish();
  EXPECT_EQ(kidsOf(s.tree, "0"),
            (std::vector<std::string>{"C", "A", "r0", "B"}));

  // The kids of a volume keep the order they were given in, so x with 1 stays before y with 15.
  // They fill the 16 exactly, which keeps a remainder row out of the comparison.
  Builder v;
  v.add("0", std::nullopt, {16}).role = DiskRole::volume;
  v.add("x", "0", {1});
  v.add("y", "0", {15});
  v.tree.finish();
  EXPECT_EQ(kidsOf(v.tree, "0"), (std::vector<std::string>{"x", "y"}));
}

// Finish walks the folders as order lists them, whatever their numbers:
// listed backwards or twice they finish as in number order, and a folder
// order leaves out gets no remainder but still has its kids ordered and
// linked.
TEST(VTreeFinish, FoldersAsOrderListsThem) {
  struct Case {
    std::string name;
    std::vector<std::string> order;
    bool aRemainder;
  };
  // Whatever the order, the root keeps 100 - 50 - 40 - 5 = 5 and a keeps 50 - 10 - 30 = 10, while
  // b is filled by b1. Listing a twice must still give it one remainder row.
  const std::vector<Case> cases = {
      {"in number order", {"0", "a", "a1", "a2", "b", "b1", "f"}, true},
      {"backwards", {"f", "b1", "b", "a2", "a1", "a", "0"}, true},
      {"a folder twice", {"0", "a", "a1", "a2", "a", "b", "b1", "f"}, true},
      {"a folder left out", {"0", "a1", "a2", "b", "b1", "f"}, false},
  };
  auto texts = [](const auto& ids) {
    return std::vector<std::string>(ids.begin(), ids.end());
  };
  for (const Case& c : cases) {
    Builder b;
    b.add("0", std::nullopt, {100});
    b.add("a", "0", {50});
    b.add("a1", "a", {10});
    b.add("a2", "a", {30});
    b.add("b", "0", {40});
    b.add("b1", "b", {40});
    b.add("f", "0", {5}, NodeKind::file);
    VTree& t = b.tree;
    // Replaces the order Builder made before the finish, as finish reads this list to choose the
    // folders that get a remainder.
    t.order.assign(c.order.begin(), c.order.end());
    t.finish(VTree::restRemainder);
    std::vector<std::string> aKids = {"a2", "a1"};
    if (c.aRemainder) aKids.push_back("a/rest:");
    const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
        {"0", {"a", "b", "f", "0/rest:"}}, {"a", aKids}, {"b", {"b1"}}};
    for (const auto& [id, kids] : want) {
      EXPECT_EQ(texts(kidsOf(t, id)), kids) << c.name << ", " << id;
      std::vector<std::string> linked;
      // Links work with node numbers and kids with ids, so each number is turned back into its id.
      // The two lists must agree in order as well as in content.
      for (NodeTable::Number k : t.links.childrenOf(*t.nodes.number(id))) {
        linked.push_back(std::string(t.nodes[k].id));
      }
      EXPECT_EQ(linked, kids) << c.name << ", " << id;
    }
    // Depths follow the kids from the root and not the order list, so a1 is at depth 2 even when
    // its folder a is not listed.
    EXPECT_EQ(t.depth.at("a1"), 2) << c.name;
    EXPECT_EQ(t.depth.at("0/rest:"), 1) << c.name;
    EXPECT_EQ(t.depth.contains("a/rest:"), c.aRemainder) << c.name;
  }
}

// Depths are those of a walk from the root, whatever order the nodes
// were numbered in, and in a broken tree too: a node under two folders
// keeps the depth the walk meets it at first, and one the root does not
// reach has none.
TEST(VTreeFinish, DepthsAreThoseOfAWalkFromTheRoot) {
  struct Case {
    std::string name;
    std::vector<std::string> numbered;  // the nodes, in number order
    std::vector<std::pair<std::string, KidList>> kids;
    std::vector<std::pair<std::string, int>> depths;  // -1: none
  };
  // In the second case x is a kid of b, at depth 2, and of a1, which would put it at 3. The
  // expected 2 means the walk goes level by level; going down through a first would give 3. In the
  // third case the root is met at depth 0, and coming back to it from b neither changes that nor
  // goes round again.
  const std::vector<Case> cases = {
      {"kids before their folders",
       {"c", "b1", "b", "0"},
       {{"0", {"b"}}, {"b", {"b1"}}, {"b1", {"c"}}},
       {{"0", 0}, {"b", 1}, {"b1", 2}, {"c", 3}}},
      {"a node under two folders",
       {"0", "a", "b", "a1", "x"},
       {{"0", {"a", "b"}}, {"a", {"a1"}}, {"b", {"x"}}, {"a1", {"x"}}},
       {{"a1", 2}, {"x", 2}}},
      {"the root under a folder",
       {"0", "a", "b"},
       {{"0", {"a"}}, {"a", {"b"}}, {"b", {"0"}}},
       {{"0", 0}, {"a", 1}, {"b", 2}}},
      {"a folder the root does not reach",
       {"0", "a", "u", "v"},
       {{"0", {"a"}}, {"u", {"v"}}},
       {{"a", 1}, {"u", -1}, {"v", -1}}},
  };
  for (const Case& c : cases) {
    Builder b;
    // The nodes are added without parents so that they can be numbered in any order, and their
    // kids are set by hand afterwards. Sizes of 0 leave no remainder, so no extra rows join the
    // tree.
    for (const std::string& id : c.numbered) b.add(id, std::nullopt, {0});
    for (const auto& [id, kids] : c.kids)
      b.tree.nodes.findToEdit(id)->kids = kids;
    b.tree.finish(VTree::restRemainder);
    for (const auto& [id, depth] : c.depths) {
      if (depth < 0) {
        EXPECT_FALSE(b.tree.depth.contains(id)) << c.name << ", " << id;
      } else {
        EXPECT_EQ(b.tree.depth.at(id), depth) << c.name << ", " << id;
      }
    }
  }
}

// A finish takes the links of the last one as guesses only: a tree changed
// since finishes as one that never had links, and so does its fold.
TEST(VTreeFinish, StaleLinksAreOnlyGuesses) {
  const VTree changed = testing::changedSinceFinish(generatedTree(400, 2));
  VTree unlinked = changed;
  // The copy without links is the reference: with nothing to guess from, its results cannot be
  // bent by links that no longer fit the changed nodes.
  unlinked.links = {};
  for (double below : {0.0, 1e9}) {
    const VTree f = changed.folded(below);
    EXPECT_CONSISTENT(f);
    EXPECT_EQ(f, unlinked.folded(below)) << below;
  }
  VTree t = changed;
  t.finish(VTree::restRemainder);
  unlinked.finish(VTree::restRemainder);
  EXPECT_CONSISTENT(t);
  EXPECT_EQ(t, unlinked);
  // Links are compared on their own, so the check does not depend on whether comparing the trees
  // covers them.
  EXPECT_EQ(t.links, unlinked.links);
}

// A tree that its last finish left as it is finishes and folds without
// walking it all again. Whatever was done to it since, the result is the
// one of the same tree with no memory of that finish: links and depths too.
TEST(VTreeFinish, AFinishedTreeGivesWhatAFreshOneGives) {
  auto smallTree = [] {
    Builder b;
    b.add("0", std::nullopt, {100, 100});
    // Each folder keeps another rest row that its folded row passes.
    b.add("a", "0", {50, 43});
    // The kids of a add up to 50 and 43, its full size, so a has no remainder row to fold s1 into.
    // The new row takes {20, 8} and must go before x, since 8 is more than 5 at the last stop.
    b.add("s1", "a", {20, 8});  // folds into a new row of a
    b.add("s2", "a", {30, 30});
    b.add("x", "a", {0, 5}).rest = true;
    b.add("b", "0", {30, 50});
    // The finish leaves b a row of {30 - 5, 50 - 42} = {25, 8}, which sorts after y with 22. With
    // b1 folded in it becomes {30, 28} and must move ahead of y, so a fold has to sort the rest
    // rows again.
    b.add("b1", "b", {5, 20});  // folds into b's row of other files
    b.add("y", "b", {0, 22}).rest = true;
    b.add("f", "0", {5, 1}, NodeKind::file);
    return b.tree;
  };
  // Two stops as the engine sends them: serve finishes the tree itself.
  auto servedTree = [] {
    // In the newest stop the row "more" is balanced to 50 - 10 - 30 = 10 in place of its 4, and
    // the root is left with 100 - 50 - 6 - 25 = 19 for a remainder row.
    const std::vector<TreeNode> replies = {
        reply(R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 90,
            "children": [
              {"h": "2", "name": "a", "kind": "dir", "alloc": 40, "children": [
                {"name": "a1", "kind": "file", "alloc": 10},
                {"name": "a2", "kind": "file", "alloc": 20}]},
              {"h": "3", "name": "b", "kind": "dir", "alloc": 8}]})"),
        reply(R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 100,
            "children": [
              {"h": "2", "name": "a", "kind": "dir", "alloc": 50, "children": [
                {"name": "a1", "kind": "file", "alloc": 10},
                {"name": "a2", "kind": "file", "alloc": 30},
                {"name": "more", "kind": "rest", "alloc": 4}]},
              {"h": "3", "name": "b", "kind": "dir", "alloc": 6},
              {"name": "c", "kind": "file", "alloc": 25}]})")};
    return VTree::serve(replies);
  };
  struct Start {
    std::string name;
    VTree tree;
    VTree::RemainderIDs ids;
    std::optional<int> frame;
    bool served = false;
  };
  const std::vector<Start> starts = {
      {"generated", generatedTree(2'000, 3), VTree::restRemainder, {}},
      {"small", smallTree(), VTree::restRemainder, {}},
      {"plain", smallTree(), VTree::plainRemainder, {}},
      {"oldest", smallTree(), VTree::restRemainder, 0},
      {"served", servedTree(), VTree::restRemainder, {}, true},
  };
  // Each change edits the fields directly after the finish, without telling the tree. Folding and
  // finishing must notice by themselves that the remembered result no longer fits. The "kid"
  // change adds an id that has no node, which both ways must treat alike.
  const std::vector<std::pair<std::string, std::function<void(VTree&)>>>
      changes = {
          {"none", [](VTree&) {}},
          {"size", [](VTree& t) { t.nodes.findToEdit(t.order[1])->a[0] *= 3; }},
          {"order", [](VTree& t) { std::swap(t.order[1], t.order.back()); }},
          {"links", [](VTree& t) { t.links.kids.clear(); }},
          {"kid",
           [](VTree& t) {
             t.nodes.findToEdit(t.root)->kids.insert(
                 t.nodes.findToEdit(t.root)->kids.begin(), "gone");
           }},
      };
  for (const Start& start : starts) {
    VTree finished = start.tree;
    // A served tree is not finished again here, as that would replace the state serve itself
    // leaves, which is the one to be tested.
    if (!start.served) finished.finish(start.ids, start.frame);
    // Without a remembered finish, both copies below would take the same full path and the
    // comparison would prove nothing.
    EXPECT_NE(finished.lastFinish, nullptr) << start.name;
    for (const auto& [name, change] : changes) {
      const std::string what = start.name + ", " + name;
      VTree remembered = finished;
      change(remembered);
      VTree fresh = remembered;
      // Only the memory of the finish is dropped; the nodes, order and links stay equal, so any
      // difference in the results comes from using that memory.
      fresh.lastFinish.reset();
      // For the small tree 12 and 26 matter: below 26 both s1 and b1 fold while s2, with 30,
      // stays. The large values fold whole folders of the small tree and are meant for the sizes
      // of the generated one.
      for (double below : {0.0, 12.0, 26.0, 1e8, 1e9, 1e10}) {
        const VTree f = remembered.folded(below);
        const VTree g = fresh.folded(below);
        EXPECT_EQ(f, g) << what << ", below " << below;
        EXPECT_EQ(f.order, g.order) << what << ", below " << below;
        EXPECT_EQ(f.links, g.links) << what << ", below " << below;
      }
      // The frame and the row ids are also tried where they differ from the remembered finish.
      // Kids sorted by the last stop must not be handed out as sorted by the first one.
      for (std::optional<int> frame : {std::optional<int>(), {0}}) {
        for (auto ids : {VTree::restRemainder, VTree::plainRemainder}) {
          VTree f = remembered;
          VTree g = fresh;
          f.finish(ids, frame);
          g.finish(ids, frame);
          EXPECT_EQ(f, g) << what;
          EXPECT_EQ(f.order, g.order) << what;
          EXPECT_EQ(f.links, g.links) << what;
        }
      }
    }
  }
}

// Only a folder strictly below the limit folds: small with 9.99 goes and big with exactly 10
// stays. The file with 1 and the disk root with 2 stay too, whatever their size.
TEST(VTreeFolded, FoldsSmallFoldersOnly) {
  Builder b;
  b.add("0", std::nullopt, {100});
  b.add("big", "0", {10});
  b.add("small", "0", {9.99});
  b.add("deep", "small", {9.99});
  b.add("deeper", "deep", {9.99});
  b.add("file", "0", {1}, NodeKind::file);
  b.add("root", "0", {2}).role = DiskRole::root;
  b.tree.finish(VTree::restRemainder);
  const VTree before = b.tree;
  VTree f = b.tree.folded(10);
  EXPECT_EQ(b.tree, before);                    // the original is unchanged
  EXPECT_EQ(f["0/rest:"].name, "other files");  // merged into finish's row
  EXPECT_EQ(f["0/rest:"].kind, NodeKind::other);
  // The finish left 100 - 10 - 9.99 - 1 - 2 = 77.01, and folding small adds 9.99 to make 87. What
  // lies under small is already in its size, so deep and deeper are removed without being added
  // again.
  EXPECT_NEAR(f["0/rest:"].a[0], 87, 1e-9);
  for (const char* gone : {"small", "deep", "deeper"}) {
    EXPECT_EQ(f.node(std::string(gone)), nullptr) << gone;
    EXPECT_FALSE(f.depth.contains(gone)) << gone;
    EXPECT_EQ(std::count(f.order.begin(), f.order.end(), gone), 0);
  }
  EXPECT_NE(f.node(std::string("big")), nullptr);
  EXPECT_NE(f.node(std::string("file")), nullptr);
  EXPECT_NE(f.node(std::string("root")), nullptr);
  EXPECT_EQ(f.folded(10), f);
}

// Folding copies the tree when most of it stays and rebuilds it when much
// folds away; either way the tree holds, what stays keeps its sizes, and a
// second fold changes nothing.
TEST(VTreeFolded, FewOrManyFoldsOfAGeneratedTree) {
  const VTree tree = generatedTree(3'000, 3);
  bool few = false, many = false;
  for (double below : {1e8, 1e9, 1e10, 1e12}) {
    const VTree f = tree.folded(below);
    EXPECT_CONSISTENT(f);
    // This is a net count, as the rest rows that folding adds make up for some of the folders it
    // removes.
    const std::size_t gone = tree.nodes.size() - f.nodes.size();
    few = few || (gone > 0 && 4 * gone < tree.nodes.size());
    many = many || 2 * gone > tree.nodes.size();
    for (const auto& id : f.order) {
      const VNode* was = tree.node(id);
      // Rest rows are left out because they grow by what folds into them, and a row new to the
      // folded tree has no earlier node to compare with.
      if (was != nullptr && !was->rest) {
        EXPECT_EQ(f[id].a, was->a) << id;
      }
    }
    EXPECT_EQ(f.folded(below), f) << below;
  }
  // Makes sure the limits led to both a fold of less than a quarter of the nodes and one of more
  // than half. If generatedTree changes its sizes, this fails rather than letting one of the two
  // ways go untested.
  EXPECT_TRUE(few && many);
}

TEST(VTreeFolded, NewRowAndUnitZero) {
  Builder b;
  b.add("0", std::nullopt, {1, 2});
  b.add("x", "0", {0.5, 1});
  b.add("y", "0", {0.5, 1});
  // A unit of 0 counts as 1e-9 bytes. At their largest x and y are 1 unit, 1e-9 bytes, which is
  // not below the first limit but is below 2e-9. They fill the root, so there is no row of other
  // files to join and folding makes one named "smaller items".
  b.tree.unit = 0;
  // 1e-9 units of a byte each: 2 units weigh 2e-9 bytes.
  VTree kept = b.tree.folded(1e-9);
  EXPECT_NE(kept.node(std::string("x")), nullptr);
  VTree f = b.tree.folded(2e-9);
  EXPECT_EQ(f["0/rest:"].name, "smaller items");
  EXPECT_EQ(f["0/rest:"].kind, NodeKind::rest);
  EXPECT_EQ(f["0/rest:"].a, (std::vector<double>{1, 2}));
}

// Renaming the root also renames the ids built on its own, here the file's and the remainder
// row's. The folder h:3:7 has an id of its own and keeps it, as does the file under it; only its
// parent changes.
TEST(VTreeRenamed, RootAndItsOwnIds) {
  Builder b("h:3:0");
  b.add("h:3:0", std::nullopt, {10});
  b.add("h:3:0/file:notes.txt", "h:3:0", {1}, NodeKind::file);
  b.add("h:3:7", "h:3:0", {5});
  b.add("h:3:7/file:x", "h:3:7", {5}, NodeKind::file);
  b.tree.finish(VTree::restRemainder);
  VTree r = b.tree.renamed("h:9:12");
  EXPECT_EQ(r.root, "h:9:12");
  EXPECT_EQ(r["h:9:12"].kids,
            (std::vector<std::string>{"h:3:7", "h:9:12/file:notes.txt",
                                      "h:9:12/rest:"}));
  EXPECT_EQ(r["h:3:7"].parent, "h:9:12");
  EXPECT_EQ(r["h:9:12/rest:"].parent, "h:9:12");
  EXPECT_EQ(r.depth.at("h:3:7/file:x"), 2);
  EXPECT_EQ(b.tree.renamed("h:3:0"), b.tree);
}

// A tree without nodes still reports one frame. The ancestors run from the root down to the node
// itself, and an unknown id gives a list of just that id.
TEST(VTreeLookups, NodesFramesAncestors) {
  VTree empty;
  EXPECT_EQ(empty.frames(), 1);
  EXPECT_EQ(empty.node(std::nullopt), nullptr);
  Builder b;
  b.add("0", std::nullopt, {1, 2, 3});
  b.add("1", "0", {1, 2, 3});
  b.add("2", "1", {1, 2, 3});
  b.tree.finish();
  EXPECT_EQ(b.tree.frames(), 3);
  EXPECT_EQ(b.tree.node(std::string("9")), nullptr);
  EXPECT_EQ(b.tree.ancestors("0"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(b.tree.ancestors("2"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(b.tree.ancestors("9"), (std::vector<std::string>{"9"}));
}

TEST(VTreeLookups, Paths) {
  struct Case {
    std::optional<std::string> rootPath;
    std::optional<std::string> ownPath;
    std::string want;
  };
  // A node's own full path wins over one put together from names. Otherwise the names are joined
  // to the root's path without doubling a slash it ends in, and a root without a path lends its
  // name.
  for (const Case& c : std::vector<Case>{
           {"/Users/Shared", std::nullopt, "/Users/Shared/Movies/Old"},
           {"/", std::nullopt, "/Movies/Old"},
           {"/Volumes/Backup/", std::nullopt, "/Volumes/Backup/Movies/Old"},
           {std::nullopt, std::nullopt, "top/Movies/Old"},
           {"/x", "/else/where", "/else/where"},
       }) {
    Builder b;
    b.add("0", std::nullopt, {1}).facts.edit().fullPath = c.rootPath;
    b.tree.nodes.findToEdit("0")->name = "top";
    b.add("m", "0", {1}).name = "Movies";
    VNode& old = b.add("o", "m", {1});
    old.name = "Old";
    old.facts.edit().fullPath = c.ownPath;
    EXPECT_EQ(b.tree.path("o"), c.want);
  }
}

// A label is the last part of the name, so "Users/Shared" shows as "Shared".
TEST(VTreeLookups, CrumbsOfAnOrdinaryTree) {
  Builder b;
  b.add("0", std::nullopt, {1}).name = "";
  VNode& m = b.add("m", "0", {1});
  m.name = "Users/Shared";
  m.handle = "h7";
  b.tree.finish();
  EXPECT_EQ(b.tree.crumbs("m"),
            (std::vector<Breadcrumb>{{"", "/", "0", std::nullopt},
                                     {"h7", "Shared", "m", std::nullopt}}));
}

TEST(VTreeLookups, CrumbsOfANestedRoot) {
  Builder b;
  // Each node is filled in before the next add, so no reference is used after another node has
  // joined the table.
  VNode& top = b.add("0", std::nullopt, {10});
  top.name = "Disk";
  top.role = DiskRole::volume;
  top.facts.edit().fullPath = "/";
  VNode& users = b.add("u", "0", {10});
  users.name = "Users";
  users.role = DiskRole::joiner;
  users.facts.edit().fullPath = "/Home";  // no folder has the path /Users
  VNode& shared = b.add("s", "u", {10});
  shared.name = "Shared";
  shared.handle = "hs";
  shared.facts.edit().fullPath = "/Users/Shared";
  VNode& lib = b.add("r", "s", {10});
  lib.name = "Library";
  lib.role = DiskRole::root;
  lib.handle = "hr";
  lib.facts.edit().inside = "/Users";
  lib.facts.edit().fullPath = "/Users/Shared/Library";
  b.add("f", "r", {10}).name = "Fonts";
  b.tree.finish();
  // Between the disk and Library the crumbs follow the full path of the nested root, one for each
  // part. /Users/Shared belongs to s, which gives that crumb its id and handle. /Users belongs to
  // no node, so its crumb has a path but no id, and the joiner's "/Home" does not count as a
  // match.
  EXPECT_EQ(b.tree.crumbs("f"),
            (std::vector<Breadcrumb>{
                {"", "Disk", "0", std::nullopt},
                {"", "Users", std::nullopt, "/Users"},
                {"hs", "Shared", "s", "/Users/Shared"},
                {"hr", "Library", "r", "/Users/Shared/Library"},
                {"", "Fonts", "f", std::nullopt},
            }));
}

// A crumb's path is what zooming to it sends to the engine: the bytes of a
// name that display text does not keep.
TEST(VTreeLookups, CrumbPathsOfANestedRootAreBytes) {
  Builder b;
  VNode& top = b.add("0", std::nullopt, {10});
  top.role = DiskRole::volume;
  top.facts.edit().fullPath = "/";
  VNode& lib = b.add("r", "0", {10});
  lib.role = DiskRole::root;
  lib.facts.edit().inside = "/";
  lib.facts.edit().fullPath = "/odd\uFFFD/line\\nfeed";
  lib.facts.edit().rawFullPath = "/odd\xFF/line\nfeed";
  b.tree.finish();
  const std::vector<Breadcrumb> crumbs = b.tree.crumbs("r");
  // Stops the test here if the count is wrong, as the lines below index into the list.
  ASSERT_EQ(crumbs.size(), 3u);
  EXPECT_EQ(crumbs[1].label, "odd\uFFFD");
  EXPECT_EQ(crumbs[1].path, "/odd\xFF");
  EXPECT_EQ(crumbs[2].label, "line\\nfeed");
  EXPECT_EQ(crumbs[2].path, "/odd\xFF/line\nfeed");
}

// withoutKids copies every field but the kids (each one set here).
TEST(VNodeTest, WithoutKidsKeepsEveryOtherField) {
  VNode n("h:1:2", "name", "h:1:1", {1, 2});
  n.rawName = "raw";
  n.kids = {"h:1:3", "h:1:2/file:x"};
  n.ns = 3;
  n.xs = 4;
  n.rest = true;
  n.handle = "1:2";
  n.kind = NodeKind::file;
  n.growthApprox = true;
  n.unsure = {0};
  n.unmeasured = true;
  n.facts.edit().why = "no access";
  n.facts.edit().measuredAt = 5;
  n.ident = "v:1:2";
  n.role = DiskRole::root;
  n.facts.edit().fullPath = "/p";
  n.facts.edit().rawFullPath = "/q";
  n.facts.edit().volumeName = "Disk";
  n.facts.edit().volumeCapacity = 6;
  n.facts.edit().inside = "/";
  n.facts.edit().indexAge = 7;
  n.stale = true;
  n.facts.edit().snapshots = 8;
  n.overcounted = true;
  // The expected node starts as a full copy, so a field still at its default would match even if
  // withoutKids dropped it. A field added to VNode needs a value above to be covered.
  VNode want = n;
  want.kids.clear();
  EXPECT_EQ(withoutKids(n), want);
}

// The match key is the identity when the node has one, and otherwise the kind and the name.
TEST(VNodeTest, MatchKeyAndSynthetic) {
  VNode folder("1", "x", std::nullopt, {1});
  folder.ident = "v:1:2";
  EXPECT_EQ(folder.matchKey(), "v:1:2");
  VNode file("2", "notes.txt", std::nullopt, {1});
  file.kind = NodeKind::file;
  EXPECT_EQ(file.matchKey(), "file:notes.txt");
  EXPECT_FALSE(file.synthetic());
  // Goes through the roles by number, which relies on the values 0 to 7 all being roles. A role
  // numbered beyond 7 would not be tried.
  for (int r = 0; r < 8; ++r) {
    auto role = static_cast<DiskRole>(r);
    file.role = role;
    bool drawnFolder = role == DiskRole::volume || role == DiskRole::root ||
                       role == DiskRole::joiner;
    // A node without a role is not synthetic, and a role makes it so unless it is volume, root or
    // joiner. The node is a file throughout, so its kind does not decide this.
    EXPECT_EQ(file.synthetic(), !drawnFolder) << rawValue(role);
    EXPECT_EQ(DiskRoleFromRaw(rawValue(role)), role);
  }
  EXPECT_EQ(DiskRoleFromRaw("Volume"), std::nullopt);
  // The flag separates a volume from another volume. An index store has its role even without the
  // flag, and a file has none even with it.
  EXPECT_EQ(role(NodeKind::volume, true), DiskRole::volume);
  EXPECT_EQ(role(NodeKind::volume, false), DiskRole::otherVolume);
  EXPECT_EQ(role(NodeKind::indexStore, false), DiskRole::indexStore);
  EXPECT_EQ(role(NodeKind::file, true), std::nullopt);
}

// A decoding error is passed on as it is, so the caller gets one result whether the text or the
// tree built from it was at fault.
Result<VTree> fromText(const char* text) {
  auto doc = DecodeAs<Timeline>(Json::parse(text));
  if (!doc) return std::unexpected(doc.error());
  return VTree::timeline(*doc);
}

TEST(TimelineTest, BuildsAFinishedTree) {
  auto t = fromText(R"({"root":"/","unit":4096,"capacity":0,"reserve":0,
    "frames":[{"date":"d","used":1}],
    "nodes":[{"n":"top","p":-1,"a":[100]},{"n":"x","p":0,"a":[60],"ns":3},
             {"n":"y","p":0,"a":[30],"xs":2},{"n":"far","p":-1,"a":[5]}]})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->root, "0");
  EXPECT_EQ(t->unit, 4096);
  // Ids are positions in the node list, and "p" is the parent's position or -1 for none. The root
  // keeps 100 - 60 - 30 = 10 for r0. The second node without a parent, "3", is not under the root
  // and so has no depth.
  EXPECT_EQ((*t)["0"].kids, (std::vector<std::string>{"1", "2", "r0"}));
  EXPECT_EQ((*t)["r0"].a, std::vector<double>{10});
  EXPECT_EQ((*t)["1"].ns, 3);
  EXPECT_EQ((*t)["1"].xs, 0);
  EXPECT_EQ((*t)["2"].xs, 2);
  EXPECT_FALSE(t->depth.contains("3"));
  // 60 units of 4096 bytes stay; 30 units fall under 40 units.
  VTree f = t->folded(40 * 4096.0);
  EXPECT_EQ(f.node(std::string("2")), nullptr);
  EXPECT_NE(f.node(std::string("1")), nullptr);
}

TEST(TimelineTest, RefusesBrokenDocuments) {
  const std::string head =
      R"({"root":"/","unit":1,"capacity":0,"reserve":0,"frames":[],)";
  // In turn: no frames, a parent given as text, no nodes, a node without sizes, size lists of
  // different lengths, a parent position past the end, two nodes that are each other's parent, and
  // a node that is its own parent. The last two would send a walk up the parents round for ever.
  for (const char* bad : {
           R"({"root":"/","unit":1,"capacity":0,"reserve":0,"nodes":[]})",
           R"("nodes":[{"n":"x","p":"0","a":[1]}]})",
           R"("nodes":[]})",
           R"("nodes":[{"n":"x","p":-1,"a":[]}]})",
           R"("nodes":[{"n":"x","p":-1,"a":[1]},{"n":"y","p":0,"a":[1,2]}]})",
           R"("nodes":[{"n":"x","p":-1,"a":[1]},{"n":"y","p":2,"a":[1]}]})",
           R"("nodes":[{"n":"x","p":1,"a":[1]},{"n":"y","p":0,"a":[1]}]})",
           R"("nodes":[{"n":"x","p":-1,"a":[1]},{"n":"y","p":1,"a":[1]}]})",
       }) {
    // A text that starts with a brace is a whole document; the others are only the nodes part and
    // need the head in front.
    std::string text = bad[0] == '{' ? std::string(bad) : head + bad;
    EXPECT_FALSE(fromText(text.c_str())) << text;
  }
}

}  // namespace
}  // namespace brevane::kit
