#include "app/tree/vtree_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app/tree/generated_tree.h"
#include "app/tree/test_trees.h"

namespace brevane::kit {
namespace {

VTree finishedTree() {
  testing::Builder b("R");
  b.add("R", std::nullopt, {10});
  b.add("A", "R", {6});
  b.add("A1", "A", {4});
  b.add("A2", "A", {2}, NodeKind::file);
  b.add("B", "R", {3});
  b.add("B1", "B", {3}, NodeKind::file);
  return b.finished();
}

// A tree changed after its last finish keeps links that no longer name
// its kids: the check must judge the tree as it is, and the numbers it
// hands on must name each node's kids and parent (and its remainders:
// the root's "other files" row).
TEST(VTreeCheck, TreesChangedAfterTheirFinish) {
  struct Case {
    const char* name;
    std::function<void(VTree&)> change;
    bool broken;
  };
  auto kids = [](VTree& t, const char* id) -> KidList& {
    return t.nodes.findToEdit(id)->kids;
  };
  const Case cases[] = {
      {"kids reordered",
       [&](VTree& t) { std::swap(kids(t, "R")[0], kids(t, "R")[1]); }, false},
      {"a kid moved with its parent",
       [&](VTree& t) {
         std::erase(kids(t, "A"), "A1");
         kids(t, "B").push_back("A1");
         t.nodes.findToEdit("A1")->parent = "B";
       },
       false},
      {"kids swapped between parents, counts kept",
       [&](VTree& t) {
         kids(t, "A")[0] = "B1";
         kids(t, "B")[0] = "A1";
       },
       true},
      {"a kid without a node", [&](VTree& t) { kids(t, "A")[0] = "nope"; },
       true},
      {"a kid listed twice, its brother left out",
       [&](VTree& t) {
         kids(t, "A")[1] = "A1";
         const NodeTable::Number a1 = *t.nodes.number("A1");
         const NodeTable::Number a2 = *t.nodes.number("A2");
         for (std::size_t j = 0; j < t.links.kids.size(); ++j) {
           if (t.links.kids[j] == a2) t.links.kids[j] = a1;
         }
       },
       true},
      {"a kid naming another parent",
       [](VTree& t) { t.nodes.findToEdit("A1")->parent = "B"; }, true},
      {"links gone", [](VTree& t) { t.links = {}; }, false},
      {"a link past the table", [](VTree& t) { t.links.kids[0] = 999; }, false},
      {"link starts beyond the links",
       [](VTree& t) { t.links.start[t.links.start.size() - 2] = 1000; }, false},
      {"the last links past their end, as many as the kids",
       [](VTree& t) {
         auto& start = t.links.start;
         auto n = static_cast<NodeTable::Number>(start.size() - 2);
         while (start[n] == start[n + 1]) --n;
         t.nodes.edit(n).kids.push_back("nope");
         start[n + 1] += 1;
         // No room past the links: a read beyond them is caught.
         t.links.kids.shrink_to_fit();
       },
       true},
      {"links one kid short of the kids",
       [](VTree& t) {
         t.links.kids.pop_back();
         for (std::uint32_t& s : t.links.start) {
           s = std::min(s, static_cast<std::uint32_t>(t.links.kids.size()));
         }
       },
       false},
      {"order permuted", [](VTree& t) { std::swap(t.order[1], t.order[4]); },
       false},
      {"order lists a node twice", [](VTree& t) { t.order[2] = t.order[1]; },
       true},
  };
  for (const Case& c : cases) {
    VTree t = finishedTree();
    c.change(t);
    CheckedTree checked;
    const std::optional<std::string> broken = brokenInvariant(t, checked);
    EXPECT_EQ(broken.has_value(), c.broken)
        << c.name << ": " << broken.value_or("");
    if (broken) continue;
    for (std::size_t i = 0; i < t.order.size(); ++i) {
      EXPECT_EQ(t.nodes[checked.order[i]].id, t.order[i]) << c.name;
    }
    for (NodeTable::Number n = 0; n < t.nodes.size(); ++n) {
      const VNode& node = t.nodes[n];
      EXPECT_EQ(checked.rest[n] != 0, node.id.ends_with("/rest:"))
          << c.name << " " << node.id;
      const auto numbers = checked.kids.of(n);
      ASSERT_EQ(numbers.size(), node.kids.size()) << c.name << " " << node.id;
      for (std::size_t j = 0; j < numbers.size(); ++j) {
        EXPECT_EQ(t.nodes[numbers[j]].id, node.kids[j]) << c.name;
        EXPECT_EQ(checked.parent[numbers[j]], n) << c.name;
      }
    }
    EXPECT_EQ(t.nodes[checked.root].id, "R") << c.name;
  }
}

// A tree as finish left it is judged from its links and depths; the same
// tree without them takes the walk from the root. Both give the same
// numbers, and a finished tree whose depths were changed is refused.
TEST(VTreeCheck, AFinishedTreeGivesTheNumbersOfTheWalk) {
  for (const VTree& tree : {finishedTree(), generatedTree(600, 2)}) {
    CheckedTree linked;
    ASSERT_FALSE(brokenInvariant(tree, linked));
    VTree unlinked = tree;
    unlinked.links = {};
    unlinked.depth.clear();
    CheckedTree walked;
    ASSERT_FALSE(brokenInvariant(unlinked, walked));
    EXPECT_EQ(linked.order, walked.order);
    EXPECT_EQ(linked.kids.start, walked.kids.start);
    EXPECT_EQ(linked.kids.at, walked.kids.at);
    EXPECT_EQ(linked.parent, walked.parent);
    EXPECT_EQ(linked.root, walked.root);
    EXPECT_EQ(linked.rest, walked.rest);
    VTree deeper = tree;
    std::vector<int> depth = tree.links.depth;
    depth.back() += 1;
    deeper.depth = DepthMap(tree.nodes.index(), depth);
    EXPECT_TRUE(brokenInvariant(deeper));
  }
}

// The remembered check is the last one while the tree stays as it was,
// and any change to the tree (through a copy that shared the memo, too)
// is checked anew: a tree broken after a check is still refused.
TEST(VTreeCheck, ARememberedCheckSeesEveryChange) {
  struct Case {
    const char* name;
    std::function<void(VTree&)> change;
  };
  const Case cases[] = {
      {"a negative size", [](VTree& t) { t.nodes.edit(1).a[0] = -1; }},
      {"another number of sizes",
       [](VTree& t) {
         t.nodes.findToEdit("B1")->a = {3, 1};
       }},
      {"a kid without a node",
       [](VTree& t) { t.nodes.findToEdit("A")->kids.push_back("nope"); }},
      {"a node nobody lists",
       [](VTree& t) {
         VNode lone("L", "lone", SharedText("R"), {1});
         t.nodes.insert(std::move(lone));
         t.order.push_back("L");
       }},
      {"a node gone", [](VTree& t) { t.nodes.erase("B1"); }},
      {"order lists a node twice", [](VTree& t) { t.order[2] = t.order[1]; }},
      {"order permuted", [](VTree& t) { std::swap(t.order[1], t.order[4]); }},
      {"another root", [](VTree& t) { t.root = "A"; }},
      {"another table", [](VTree& t) { t.nodes = finishedTree().nodes; }},
      {"a wrong depth",
       [](VTree& t) {
         VTree other = finishedTree();
         other.nodes.edit(0).kids.pop_back();
         other.finish();
         t.depth = other.depth;
       }},
      {"sizes raised, still whole",
       [](VTree& t) { t.nodes.findToEdit("A2")->a = {3}; }},
      {"finished again", [](VTree& t) { t.finish(); }},
  };
  for (const Case& c : cases) {
    const VTree source = finishedTree();
    const std::shared_ptr<const CheckMemo> first = rememberedCheck(source);
    ASSERT_FALSE(first->broken) << c.name;
    EXPECT_EQ(rememberedCheck(source), first) << c.name;
    VTree t = source;  // shares the memo
    EXPECT_EQ(rememberedCheck(t), first) << c.name;
    c.change(t);
    CheckedTree fresh;
    const std::optional<std::string> broken = brokenInvariant(t, fresh);
    const std::shared_ptr<const CheckMemo> again = rememberedCheck(t);
    EXPECT_EQ(again->broken, broken) << c.name;
    EXPECT_EQ(again->checked.order, fresh.order) << c.name;
    EXPECT_EQ(again->checked.parent, fresh.parent) << c.name;
    EXPECT_EQ(again->checked.rest, fresh.rest) << c.name;
    // The source, unchanged, keeps its memo.
    EXPECT_EQ(rememberedCheck(source), first) << c.name;
  }
}

}  // namespace
}  // namespace brevane::kit
