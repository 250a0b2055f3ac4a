/*
 * Exercises the scan move on small trees built by hand. A `Builder` adds nodes by id, parent and
 * sizes, and `finished` yields the tree; an old and a new tree then go to combine, match or fills,
 * directly or through one `Pairing`. Most combine tests use the helper `combined`, which adds its
 * own checks on the merged tree. Another group breaks or edits trees that were already paired,
 * because a tree remembers its check. The last tests feed sizes, byte counts and times to the
 * chip, band and curve functions.
 */
#include "app/transition/scan_transition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "app/tree/test_trees.h"
#include "app/tree/vtree_check.h"

namespace brevane::kit::ScanTransition {
namespace {

using testing::Builder;
using V = std::vector<double>;

// Combines and checks what every combined tree must hold.
Combined combined(const VTree& old, const VTree& current) {
  Combined c = combine(old, current);
  EXPECT_CONSISTENT(c.tree);
  for (const VNode& node : c.tree.nodes.all()) {
    EXPECT_EQ(node.a.size(), 2u) << node.id;
    // Remainders are told by an id ending in "/rest:"; the other nodes need a kind, and a
    // remainder must have none.
    EXPECT_EQ(c.kind.contains(node.id), !node.id.ends_with("/rest:"))
        << node.id;
  }
  return c;
}

// The input already carries two differing sizes a node, [90, 100] at the root, so equal sizes in
// the result show that before and after were read from the same one.
TEST(ScanTransitionCombine, ATreeWithItselfKeepsEverything) {
  Builder b("R");
  b.add("R", std::nullopt, {90, 100});
  b.add("A", "R", {50, 60});
  b.add("A1", "A", {40, 50}, NodeKind::file);
  const VTree t = b.finished();
  Combined c = combined(t, t);
  for (const auto& [id, kind] : c.kind) EXPECT_EQ(kind, Kind::kept) << id;
  for (const VNode& node : c.tree.nodes.all()) {
    EXPECT_EQ(node.a[0], node.a[1]) << node.id;
  }
  EXPECT_EQ(c.tree.nodes.size(), t.nodes.size());
  EXPECT_EQ(c.net, 0);
  EXPECT_FALSE(c.biggestFreed);
  EXPECT_FALSE(c.freedLabel);
}

// P drops from 5e9 to 2e9 while K stays, so X and Y become ghosts that shrink to 0. X, at 2e9,
// outweighs Y, at 1e9, and gives the caption.
TEST(ScanTransitionCombine, ADeletedFolderLeavesAGhost) {
  Builder o("R");
  o.add("R", std::nullopt, {5e9});
  o.add("P", "R", {5e9});
  o.add("K", "P", {1e9});
  o.add("X", "P", {2e9});
  o.add("Y", "P", {1e9}, NodeKind::file);
  o.add("Q", "R", {0});
  o.add("Z", "Q", {0});
  const VTree old = o.finished();
  Builder n("R");
  n.add("R", std::nullopt, {2e9});
  n.add("P", "R", {2e9});
  n.add("K", "P", {1e9});
  n.add("Q", "R", {0});
  Combined c = combined(old, n.finished());
  const VNode& ghost = c.tree["gone:X"];
  EXPECT_EQ(ghost.parent, "P");
  EXPECT_EQ(ghost.name, "X");
  EXPECT_EQ(ghost.a, (V{2e9, 0}));
  EXPECT_EQ(c.kind.at("gone:X"), Kind::deleted);
  EXPECT_EQ(c.tree["gone:Y"].kind, NodeKind::file);
  EXPECT_EQ(c.freedLabel, (FreedLabel{"gone:X", "\u22122 GB freed"}));
  EXPECT_EQ(c.net, -3e9);
  // Q's new node lists nothing: nothing is known about Z.
  EXPECT_EQ(c.tree.node(std::string("gone:Z")), nullptr);
  EXPECT_EQ(c.tree.order.front(), "R");
}

// M leaves P1 for P2 with its identity, so its 50 must leave one parent and arrive in the other: M
// grows from 0 under P2 while a ghost shrinks to 0 under P1. That accounts for P1 going from 60 to
// 10 and P2 from 40 to 90.
TEST(ScanTransitionCombine, AFolderMovedByIdentity) {
  Builder o("R");
  o.add("R", std::nullopt, {100});
  o.add("P1", "R", {60});
  o.add("K", "P1", {10});
  o.add("M", "P1", {50}).ident = "v:1:2";
  o.add("M1", "M", {50});
  o.add("P2", "R", {40});
  const VTree old = o.finished();
  Builder n("R");
  n.add("R", std::nullopt, {100});
  n.add("P1", "R", {10});
  n.add("K", "P1", {10});
  n.add("P2", "R", {90});
  n.add("M", "P2", {50}).ident = "v:1:2";
  n.add("M1", "M", {50});
  Combined c = combined(old, n.finished());
  EXPECT_EQ(c.kind.at("M"), Kind::moved);
  // M1 has no identity of its own; it counts as moved because its folder did.
  EXPECT_EQ(c.kind.at("M1"), Kind::moved);
  EXPECT_EQ(c.tree["M"].a, (V{0, 50}));
  EXPECT_EQ(c.tree["M1"].a, (V{0, 50}));
  EXPECT_EQ(c.tree["away:M"].parent, "P1");
  EXPECT_EQ(c.tree["away:M"].a, (V{50, 0}));
  EXPECT_EQ(c.kind.at("away:M"), Kind::movedAway);
  // Only the top of the moved folder leaves a ghost, whose 50 already includes M1.
  EXPECT_EQ(c.tree.node(std::string("away:M1")), nullptr);
}

// With no identity and another name nothing links the two, so the same 100 both goes and comes, as
// a ghost and as a folder that starts at 0.
TEST(ScanTransitionCombine, ARenamedFolderWithoutIdentityIsNewAndDeleted) {
  Builder o("R");
  o.add("R", std::nullopt, {100});
  o.add("old name", "R", {100});
  Builder n("R");
  n.add("R", std::nullopt, {100});
  n.add("new name", "R", {100});
  Combined c = combined(o.finished(), n.finished());
  EXPECT_EQ(c.kind.at("new name"), Kind::newItem);
  EXPECT_EQ(c.tree["new name"].a, (V{0, 100}));
  EXPECT_EQ(c.kind.at("gone:old name"), Kind::deleted);
}

// Remainders, and what a tree holds below one, are never copied: finish
// makes the merged tree's remainders afresh, and a folder left without
// children gets none. Here they are most of the new tree, and the copies
// that stay are numbered anew.
TEST(ScanTransitionCombine, RemaindersAndTheirSubtreesStayOut) {
  Builder o("R");
  o.add("R", std::nullopt, {100});
  o.add("A", "R", {60});
  o.add("B", "R", {20});
  Builder n("R");
  n.add("R", std::nullopt, {100});
  n.add("A", "R", {60});
  n.add("R/rest:", "R", {40}, NodeKind::other).rest = true;
  n.add("A/rest:", "A", {60}, NodeKind::other).rest = true;
  for (const char* id : {"A/rest:/1", "A/rest:/2", "A/rest:/3"}) {
    n.add(id, "A/rest:", {20}, NodeKind::other);
  }
  Combined c = combined(o.finished(), n.finished());
  EXPECT_EQ(c.tree.order,
            (std::vector<std::string>{"R", "A", "gone:B", "R/rest:"}));
  EXPECT_TRUE(c.tree["A"].kids.empty());
  EXPECT_EQ(c.tree["R"].kids,
            (std::vector<std::string>{"A", "gone:B", "R/rest:"}));
  // Before, 100 - 60 - 20 leaves 20; after, with B gone, 100 - 60 leaves 40.
  EXPECT_EQ(c.tree["R/rest:"].a, (V{20, 40}));
}

// Sizes measured only now, or known only as a parent's whole, are no
// change: the folders above them do not grow by them.
TEST(ScanTransitionCombine, WhatWasNotMeasuredBeforeIsNoGrowth) {
  Builder o("R");
  o.add("R", std::nullopt, {100});
  o.add("B", "R", {20});
  // Not measured in the old scan, so its 0 is no size to grow from; the new 50 stands on both
  // sides.
  o.add("U", "R", {0}).unmeasured = true;
  o.add("P", "R", {80});
  // The old scan knew P only as a remainder of 80, which is exactly X's 50 and Y's 30 in the new
  // one.
  o.add("P/rest:", "P", {80}, NodeKind::other).rest = true;
  Builder n("R");
  n.add("R", std::nullopt, {150});
  n.add("B", "R", {20});
  n.add("U", "R", {50}).facts.edit().measuredAt = 3;
  n.add("U1", "U", {50});
  n.add("P", "R", {80});
  n.add("X", "P", {50});
  n.add("Y", "P", {30});
  Combined c = combined(o.finished(), n.finished());
  EXPECT_EQ(c.kind.at("U"), Kind::kept);
  EXPECT_EQ(c.tree["U"].a, (V{50, 50}));
  EXPECT_EQ(c.tree["U1"].a, (V{50, 50}));
  // The old root is raised by U's 50, from 100 to 150, so the late measurement does not show up in
  // net.
  EXPECT_EQ(c.tree["R"].a, (V{150, 150}));
  EXPECT_EQ(c.net, 0);
  for (const char* id : {"X", "Y"}) {
    EXPECT_EQ(c.kind.at(id), Kind::kept) << id;
    EXPECT_EQ(c.tree[id].a[0], c.tree[id].a[1]) << id;
  }
}

// X frees 10, the most. Y frees 9.5 and so does Z inside it, which is near enough to count, and Z
// wins because it lies deepest.
TEST(ScanTransitionCombine, BiggestFreedIsTheDeepestNearTheMost) {
  Builder o("R");
  o.add("R", std::nullopt, {1000});
  o.add("X", "R", {20});
  o.add("Y", "R", {20});
  o.add("Z", "Y", {15});
  o.add("W", "R", {10});
  Builder n("R");
  n.add("R", std::nullopt, {1000});
  n.add("X", "R", {10});
  n.add("Y", "R", {10.5});
  n.add("Z", "Y", {5.5});
  n.add("W", "R", {7});
  EXPECT_EQ(combined(o.finished(), n.finished()).biggestFreed, "Z");
}

// The merged volume leaves over what its old remainder held, which finish
// gives to its system row: that row freed it.
TEST(ScanTransitionCombine, BiggestFreedWeighsWhatFinishGaveTheSystemRow) {
  Builder o("R");
  o.add("R", std::nullopt, {100});
  o.add("V", "R", {100});
  o.add("S", "V", {40});
  Builder n("R");
  n.add("R", std::nullopt, {100});
  n.add("V", "R", {100}).role = DiskRole::volume;
  n.add("S", "V", {40}).role = DiskRole::system;
  n.add("N", "V", {60});
  const Combined c = combined(o.finished(), n.finished());
  // Both scans list S at 40, but the old V had 60 more that no child named. Added to S that makes
  // 100, so S frees 60 although both scans give V and the root 100.
  EXPECT_EQ(c.tree["S"].a, (V{100, 40}));
  EXPECT_EQ(c.biggestFreed, "S");
}

TEST(ScanTransitionMatch, PairsByIdentityThenByPlace) {
  Builder o("R");
  o.add("R", std::nullopt, {3});
  testing::named(o.add("h:1", "R", {1}), "dup");
  testing::named(o.add("h:2", "R", {1}), "dup");
  o.add("h:3", "R", {1}).ident = "a";
  Builder n("S");
  n.add("S", std::nullopt, {3});
  testing::named(n.add("S/dir:dup", "S", {1}), "dup");
  n.add("h:4", "S", {1}).ident = "a";
  n.add("h:3", "S", {1}).ident = "b";  // same place, another identity
  auto m = match(o.finished(), n.finished());
  // The roots pair although their ids differ. Of the two old siblings named dup the second, h:2,
  // is taken. The old h:3 goes to h:4, which has its identity, and the new h:3, of identity b,
  // gets no partner.
  EXPECT_EQ(m, (std::unordered_map<std::string, std::string>{
                   {"S", "R"}, {"S/dir:dup", "h:2"}, {"h:4", "h:3"}}));
}

TEST(ScanTransition, BrokenTreesGiveNoMove) {
  Builder good("R");
  good.add("R", std::nullopt, {1});
  good.add("A", "R", {1});
  const VTree t = good.finished();
  VTree noRoot = t;
  noRoot.root = "nope";
  VTree lostKid = t;
  lostKid.nodes.findToEdit("R")->kids.push_back("ghost");
  VTree uneven = t;
  uneven.nodes.findToEdit("A")->a = {1, 2};
  // The faults are a root id that names no node, a listed kid without a node, two sizes on one
  // node and one on the other, and no nodes at all. Each is tried as the old tree and as the new
  // one.
  for (const VTree& bad : {noRoot, lostKid, uneven, VTree()}) {
    for (auto [x, y] : {std::pair{&bad, &t}, std::pair{&t, &bad}}) {
      EXPECT_TRUE(combine(*x, *y).tree.nodes.empty());
      EXPECT_TRUE(match(*x, *y).empty());
      EXPECT_TRUE(fills(*x, *y, 5).empty());
      const Pairing pairing(*x, *y);
      EXPECT_EQ(pairing.pairs(), nullptr);
      EXPECT_TRUE(combine(pairing).tree.nodes.empty());
      EXPECT_TRUE(match(pairing).empty());
      EXPECT_TRUE(fills(pairing, 5).empty());
    }
  }
}

// A tree paired once and broken since is refused as a tree never paired:
// the check each tree remembers no longer holds for it.
TEST(ScanTransition, TreesBrokenAfterAPairingGiveNoMove) {
  Builder good("R");
  good.add("R", std::nullopt, {1});
  good.add("A", "R", {1});
  const VTree t = good.finished();
  ASSERT_NE(Pairing(t, t).pairs(), nullptr);
  // The changes touch the root id, a node's kids, a node's sizes and the order, which gets its
  // last entry twice; each must undo the remembered check.
  const std::function<void(VTree&)> breaks[] = {
      [](VTree& x) { x.root = "nope"; },
      [](VTree& x) { x.nodes.findToEdit("R")->kids.push_back("ghost"); },
      [](VTree& x) {
        x.nodes.findToEdit("A")->a = {1, 2};
      },
      [](VTree& x) { x.order.push_back(x.order.back()); },
  };
  for (const auto& change : breaks) {
    VTree bad = t;
    // This pairing makes the tree remember a check that passed. Without it the change would meet a
    // first check, and a stale result could not show.
    ASSERT_NE(Pairing(bad, t).pairs(), nullptr);
    change(bad);
    // A pointer to const gives both pairs the same type, which the braced list needs.
    const VTree* broken = &bad;
    for (auto [x, y] : {std::pair{broken, &t}, std::pair{&t, broken}}) {
      EXPECT_EQ(Pairing(*x, *y).pairs(), nullptr);
      EXPECT_TRUE(combine(*x, *y).tree.nodes.empty());
      EXPECT_TRUE(match(*x, *y).empty());
      EXPECT_TRUE(fills(*x, *y, 5).empty());
    }
  }
}

// What a pairing keeps of a tree (the hashes of its names and
// identities) holds only while the tree stays as it was: a tree renamed
// since its pairings, as the new tree and as the old one, is paired as it
// now is.
TEST(ScanTransition, TreesChangedAfterAPairingArePairedAsTheyAre) {
  Builder o("R");
  o.add("R", std::nullopt, {2});
  o.add("X", "R", {1}, NodeKind::file);
  o.add("D", "R", {1}).ident = "d";
  const VTree old = o.finished();
  VTree current = old;
  testing::named(*current.nodes.findToEdit("X"), "Y");
  current.nodes.findToEdit("D")->ident = "e";
  const std::unordered_map<std::string, std::string> root{{"R", "R"}};
  // X lost its partner with its name. D kept name and place, but identities d and e differ, and
  // that bars pairing by place.
  EXPECT_EQ(match(old, current), root);
  EXPECT_EQ(match(current, old), root);
  testing::named(*current.nodes.findToEdit("X"), "X");
  current.nodes.findToEdit("D")->ident = "d";
  const std::unordered_map<std::string, std::string> all{
      {"R", "R"}, {"X", "X"}, {"D", "D"}};
  EXPECT_EQ(match(old, current), all);
  EXPECT_EQ(match(current, old), all);
}

// Two scans with a move, a deletion, a hidden item and a remainder on
// either side.
VTree olderScan() {
  Builder o("R");
  o.add("R", std::nullopt, {300});
  o.add("P", "R", {100}).ident = "p";
  o.add("M", "P", {30}).ident = "m";
  o.add("X", "P", {20});
  o.add("K", "P", {50});
  o.add("Q", "R", {100});
  o.add("Q/rest:", "Q", {100}, NodeKind::rest).rest = true;
  return o.finished();
}

// M comes back as M2 under Q, by identity m. X is gone from P, whose 50 is all K, so no remainder
// could hide it. C is newly listed and may have been in Q's old remainder.
VTree newerScan() {
  Builder n("R");
  n.add("R", std::nullopt, {260});
  n.add("P", "R", {50}).ident = "p";
  n.add("K", "P", {50});
  n.add("Q", "R", {110});
  n.add("M2", "Q", {30}).ident = "m";
  n.add("C", "Q", {60}, NodeKind::file);
  return n.finished();
}

// One pairing handed to each call gives what each call gives on the two
// trees.
TEST(ScanTransition, OnePairingServesEveryCall) {
  const VTree old = olderScan();
  const VTree current = newerScan();
  const Pairing pairing(old, current);
  ASSERT_NE(pairing.pairs(), nullptr);
  EXPECT_EQ(match(pairing), match(old, current));
  EXPECT_EQ(match(pairing).at("M2"), "M");
  const Combined apart = combine(old, current);
  const Combined shared = combine(pairing);
  EXPECT_EQ(shared.tree, apart.tree);
  EXPECT_EQ(shared.kind, apart.kind);
  EXPECT_EQ(shared.kind.at("gone:X"), Kind::deleted);
  EXPECT_EQ(shared.net, apart.net);
  EXPECT_EQ(shared.biggestFreed, apart.biggestFreed);
  EXPECT_EQ(shared.freedLabel, apart.freedLabel);
  EXPECT_EQ(fills(pairing, 5), fills(old, current, 5));
  EXPECT_FALSE(fills(pairing, 5).empty());
  // The trees are read, never changed.
  EXPECT_EQ(old, olderScan());
  EXPECT_EQ(current, newerScan());
}

// A pairing hashes a tree's names and identities while it checks a tree
// as finish leaves it, else after the check (a tree checked before, one
// changed since its finish): each way pairs alike.
TEST(ScanTransition, KeysMadeDuringOrAfterTheCheckPairAlike) {
  const Matches during = match(olderScan(), newerScan());
  ASSERT_EQ(during.at("M2"), "M");
  ASSERT_EQ(during.size(), 5u);
  // One way runs the check before match does; the other clears `links`, so the tree is no longer
  // as finish left it.
  const std::pair<const char*, std::function<void(VTree&)>> ways[] = {
      {"checked before", [](VTree& t) { rememberedCheck(t); }},
      {"changed since its finish", [](VTree& t) { t.links = {}; }},
  };
  for (const auto& [name, way] : ways) {
    // Fresh trees for each way, as a tree that match has seen would already remember its check.
    VTree old = olderScan();
    VTree current = newerScan();
    way(old);
    way(current);
    EXPECT_EQ(match(old, current), during) << name;
    EXPECT_EQ(match(current, old), match(newerScan(), olderScan())) << name;
  }
}

// Z's old remainder of 100 may hold D, Q's of 50 may hold C, and P's new one of 40 may hold B. The
// ids end in "/more", so a remainder is not told by its id here.
TEST(ScanTransitionFills, ParentsWhoseRemainderHidesTheOtherTreesItems) {
  Builder o("R");
  o.add("R", std::nullopt, {290});
  o.add("P", "R", {100});
  o.add("A", "P", {60});
  o.add("B", "P", {40});
  o.add("Q", "R", {50});
  o.add("Q/more", "Q", {50}, NodeKind::rest).rest = true;
  o.add("Z", "R", {0});
  o.add("Z/more", "Z", {100}, NodeKind::rest).rest = true;
  Builder n("R");
  n.add("R", std::nullopt, {290});
  n.add("P", "R", {100});
  n.add("A", "P", {60});
  n.add("P/more", "P", {40}, NodeKind::rest).rest = true;
  n.add("Q", "R", {50});
  n.add("C", "Q", {50}, NodeKind::file);
  n.add("Z", "R", {0});
  n.add("D", "Z", {100});
  const VTree old = o.finished();
  const VTree current = n.finished();

  // For C the floor is 50 * 0.25 = 12.5, which over Q's 50 is 0.25; for B it is 10 over P's 100. Q
  // comes first because C is larger than B.
  EXPECT_EQ(fills(old, current, 5),
            (std::vector<Fill>{{Fill::Side::old, "Q", 0.25, {"file:C"}},
                               {Fill::Side::current, "P", 0.1, {"dir:B"}}}));
  // Z (size 0) comes first and is dropped after the limit.
  EXPECT_EQ(fills(old, current, 2),
            (std::vector<Fill>{{Fill::Side::old, "Q", 0.25, {"file:C"}}}));
  EXPECT_TRUE(fills(old, current, 0).empty());
}

TEST(ScanTransitionChip, OnlyFrom100MB) {
  struct Case {
    double net;
    std::optional<Chip> chip;
  };
  const Case cases[] = {
      {-99'999'999, std::nullopt},
      {-1e8, Chip{"Freed 100 MB since last scan", true}},
      {2e9, Chip{"+2 GB since last scan", false}},
      {NAN, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chip(c.net), c.chip) << c.net;
  // Beyond every byte count the text saturates instead of overflowing.
  EXPECT_TRUE(chip(-INFINITY)->text.starts_with("Freed 18"));
}

TEST(ScanTransitionParts, GrowthFromAThresholdFreedAlways) {
  VNode grew("g", "g", std::nullopt, {0, 99'999'999});
  EXPECT_FALSE(growthPart(grew, 1, 1));
  grew.a = {1e8, 3e8};
  ASSERT_TRUE(growthPart(grew, 1, 1));
  EXPECT_NEAR(growthPart(grew, 1, 1)->u0, 1.0 / 3, 1e-12);
  EXPECT_TRUE(growthPart(grew, 1, 1)->grow);
  EXPECT_FALSE(growthPart(grew, 0, 1));  // no growth yet at t 0

  VNode shrank("s", "s", std::nullopt, {10, 9});
  ASSERT_TRUE(freedPart(shrank, 0));
  EXPECT_NEAR(freedPart(shrank, 0)->u0, 0.9, 1e-12);
  EXPECT_FALSE(freedPart(shrank, 0)->grow);
  // At t 1 the node has reached its new size and nothing is left to free.
  EXPECT_FALSE(freedPart(shrank, 1));
  shrank.rest = true;
  EXPECT_FALSE(freedPart(shrank, 0));
  EXPECT_FALSE(freedPart(VNode("x", "x", std::nullopt, {10, 9, 8}), 0));
}

TEST(ScanTransitionCurves, SpringFadeAndOpacities) {
  // `e` is the input and `t` the expected output, whichever function is tested: seconds or
  // progress in, position, fade or opacity out.
  struct Case {
    double e, t;
  };
  // Expected positions are rounded to four places, hence the wide tolerance. Time -1 counts as the
  // start, and NaN, like 5, as the end.
  for (const Case& c :
       {Case{0, 0}, Case{0.2, 0.3303}, Case{0.4, 0.7136}, Case{0.6, 0.9185},
        Case{0.8, 1}, Case{5, 1}, Case{-1, 0}, Case{NAN, 1}}) {
    const Progress p = progress(c.e, false);
    EXPECT_NEAR(p.t, c.t, 1e-4) << c.e;
    EXPECT_FALSE(p.fade) << c.e;
  }
  for (const Case& c :
       {Case{0, 1}, Case{0.15, 0.5}, Case{0.3, 0}, Case{2, 0}, Case{NAN, 0}}) {
    const Progress p = progress(c.e, true);
    EXPECT_EQ(p.t, 1);
    ASSERT_TRUE(p.fade);
    EXPECT_NEAR(*p.fade, c.t, 1e-12) << c.e;
  }
  for (const Case& c : {Case{0.6, 1}, Case{0.8, 0.5}, Case{1, 0}}) {
    EXPECT_NEAR(sliverOpacity(c.e), c.t, 1e-12) << c.e;
  }
  for (const Case& c : {Case{0.8, 1}, Case{1, 0.5}, Case{1.2, 0}, Case{3, 0}}) {
    EXPECT_NEAR(ghostOpacity(c.e), c.t, 1e-12) << c.e;
  }
}

}  // namespace
}  // namespace brevane::kit::ScanTransition
