/*
 * Checks the rollup of shared references against hand-worked trees and against Plainly, a slower
 * computation by ancestor chains. The fixtures write a .bvs through the shared writer and read it
 * back through SharedSide, while the tree comes from FakeTree in memory or, in one comparison,
 * from an index file behind IndexNodes. Random rounds use fixed seeds, so a failure can be
 * repeated. Other tests cover ties, the root, ended contexts, closed or absent files and trees
 * that break the numbering.
 */
#include "bvx/shared_with.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "bvx/reader.h"
#include "bvx/sample_index.h"
#include "bvx/shared_test_util.h"

namespace brevane::bvx {
namespace {

using testing::ScratchDir;
using testing::TestObject;
using testing::WriteFakeIndex;
using testing::WriteShared;

constexpr std::uint32_t kWithID = 77;

// A tree numbered breadth-first with each node's children in one run,
// given by the child count of every node in id order.
class FakeTree : public NodeSource {
 public:
  // The child counts must sum to one less than their number, since every node but the root is a
  // child of one other; parent_ is indexed without a check.
  explicit FakeTree(std::vector<std::uint32_t> child_counts)
      : counts_(std::move(child_counts)), parent_(counts_.size(), kNoNode) {
    std::uint32_t first = 1;
    for (std::uint32_t i = 0; i < counts_.size(); ++i) {
      // A childless node still gets the next free id as its first child, which subtreeRanges
      // relies on: in HomeTree node 8 has first child 15 and count 0.
      firsts_.push_back(first);
      for (std::uint32_t c = 0; c < counts_[i]; ++c) parent_[first + c] = i;
      first += counts_[i];
    }
  }
  std::uint32_t Len() const override {
    return static_cast<std::uint32_t>(counts_.size());
  }
  Result<Links> node(NodeID id) const override {
    if (id >= Len()) return Fail("bvx: node out of range");
    return Links{firsts_[id], counts_[id]};
  }
  std::vector<NodeID> Ancestors(NodeID id) const override {
    std::vector<NodeID> out;
    if (id >= Len()) return out;
    for (NodeID n = id; n != kNoNode; n = parent_[n]) out.push_back(n);
    std::reverse(out.begin(), out.end());
    return out;
  }

 private:
  // Declared before parent_, whose initialiser takes its size from here once child_counts has been
  // moved from.
  std::vector<std::uint32_t> counts_;
  std::vector<NodeID> firsts_;
  std::vector<NodeID> parent_;
};

// /                         0
//   Users 1, System 2
//   Users: alice 3, bob 4; System: Library 5
//   alice: Library 6, Documents 7, Desktop 8; bob: Downloads 9;
//   System/Library: Caches 10
//   alice/Library: Mail 11, Containers 12; Documents: Projects 13, Photos 14
//   Mail: V10 15; Projects: app 16, web 17
//   app: build 18
FakeTree HomeTree() {
  return FakeTree({2, 2, 1, 3, 1, 1, 2, 2, 0, 0, 0, 1, 0, 2, 0, 0, 1, 0, 0});
}
constexpr NodeID kProjects = 13;

struct Expected {
  std::vector<SharedGroup> groups;
  std::uint64_t bytes = 0;
  std::uint64_t count = 0;
};

// The rollup computed plainly: the nearest common ancestor of the
// directory and each outside reference, then the child of it on the
// reference's path.
Expected Plainly(const NodeSource& tree, const std::vector<TestObject>& objects,
                 NodeID d) {
  std::vector<NodeID> dchain = tree.Ancestors(d);
  // Counts d itself as inside, because a node's chain ends with the node.
  auto inside = [&](NodeID x) {
    auto c = tree.Ancestors(x);
    return std::find(c.begin(), c.end(), d) != c.end();
  };
  std::map<std::pair<NodeID, bool>, SharedGroup> groups;
  Expected out;
  for (const auto& o : objects) {
    // An object with no reference from inside isn't shared with d, so its other references don't
    // count.
    if (std::none_of(o.refs.begin(), o.refs.end(), inside)) continue;
    std::set<std::pair<NodeID, bool>> seen;
    for (NodeID x : o.refs) {
      if (inside(x)) continue;
      std::vector<NodeID> xchain = tree.Ancestors(x);
      std::size_t i = 0;
      // Leaves i at the length of the common prefix. For d 13, with chain 0, 1, 3, 7, 13, node 15
      // has chain 0, 1, 3, 6, 11, 15 and parts at 6, giving {6, false}. Node 7 runs out of chain
      // at i = 4, so it is itself an ancestor and gives {7, true}.
      while (i < xchain.size() && i < dchain.size() && xchain[i] == dchain[i]) {
        ++i;
      }
      std::pair<NodeID, bool> key =
          i == xchain.size() ? std::pair{x, true} : std::pair{xchain[i], false};
      SharedGroup& g = groups[key];
      g.Node = key.first;
      g.Direct = key.second;
      ++g.Refs;
      // The set lets an object's size count once per place, however many references it has there.
      if (seen.insert(key).second) g.Bytes += o.alloc;
    }
    if (!seen.empty()) {
      out.bytes += o.alloc;
      ++out.count;
    }
  }
  for (auto& [k, g] : groups) out.groups.push_back(g);
  // The map yields groups by node and then flag, and the stable sort keeps that order among equal
  // Bytes, which matches the tie rules of Grouping::Top.
  std::stable_sort(out.groups.begin(), out.groups.end(),
                   [](const SharedGroup& a, const SharedGroup& b) {
                     return a.Bytes > b.Bytes;
                   });
  if (out.groups.size() > 5) out.groups.resize(5);
  return out;
}

class SharedWithTest : public ::testing::Test {
 protected:
  // The reference stays valid until the next Write or the end of the test, since side_ owns the
  // reader.
  SharedSide& Write(const NodeSource& tree,
                    const std::vector<TestObject>& objects) {
    std::string index = WriteFakeIndex(dir_, tree.Len());
    EXPECT_TRUE(WriteShared(index, kWithID, objects));
    side_ = std::make_unique<SharedSide>(dir_ / "x.bvs", kWithID, tree.Len());
    return *side_;
  }
  ScratchDir dir_;
  // Declared after dir_, so the reader is destroyed first and the folder is removed once it is
  // gone.
  std::unique_ptr<SharedSide> side_;
};

TEST_F(SharedWithTest, RollsClonesUpToTheirPlaces) {
  FakeTree tree = HomeTree();
  SharedSide& side =
      Write(tree, {
                      {1000, 0, {13, 14}},  // next door: Photos
                      {2000, 0, {7, 16}, 2, kObjectHardLink},  // parent's files
                      {3000, 0, {15, 18}},     // far: alice/Library
                      {4000, 0, {9, 13}},      // farther: bob
                      {5000, 0, {10, 17}},     // farthest: System
                      {6000, 0, {0, 13}},      // the root's own files
                      {500, 0, {8, 8, 13}},    // twice from Desktop
                      {9999, 0, {16, 17}},     // only inside
                      {700, 0, {12, 13, 14}},  // two places at once
                      {50, 0, {1, 2}},         // not inside at all
                  });
  Context ctx;
  auto r = SharedWith(ctx, tree, side, kProjects);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(r->CutShort);
  // The object of 9999 bytes lies wholly inside and the one of 50 wholly outside, so neither
  // counts.
  EXPECT_EQ(r->SharedBytes,
            1000u + 2000 + 3000 + 4000 + 5000 + 6000 + 500 + 700);
  EXPECT_EQ(r->SharedObjectCount, 8u);
  // Node 6 gathers 3000 through reference 15 and 700 through reference 12, hence 3700 bytes with
  // two references.
  std::vector<SharedGroup> want = {
      {0, true, 6000, 1},  {2, false, 5000, 1}, {4, false, 4000, 1},
      {6, false, 3700, 2}, {7, true, 2000, 1},
  };
  EXPECT_EQ(r->Groups, want);
  EXPECT_EQ(r->GroupCount, 7u);  // Photos and Desktop are past the five

  // From app (16): Projects' own files and web are next door now.
  r = SharedWith(ctx, tree, side, 16);
  ASSERT_TRUE(r);
  std::vector<SharedGroup> want16 = {
      {17, false, 9999, 1},
      {6, false, 3000, 1},
      {7, true, 2000, 1},
  };
  EXPECT_EQ(r->Groups, want16);
  EXPECT_EQ(r->GroupCount, 3u);
  // Only the three objects with a reference from 16 or 18 count: 9999 + 3000 + 2000.
  EXPECT_EQ(r->SharedBytes, 14999u);
}

// The steps share one reader, so Close has to come last: after it, SharedWith fails for any
// directory.
TEST_F(SharedWithTest, EdgeCases) {
  FakeTree tree = HomeTree();
  SharedSide& side =
      Write(tree, {{100, 0, {13, 14}}, {100, 0, {8, 13}}, {7, 0, {16, 17}}});
  Context ctx;
  // Equal bytes: ascending node.
  auto r = SharedWith(ctx, tree, side, kProjects);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Groups, (std::vector<SharedGroup>{{8, false, 100, 1},
                                                 {14, false, 100, 1}}));
  // The root: nothing lies outside.
  r = SharedWith(ctx, tree, side, 0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Groups.empty());
  EXPECT_EQ(r->SharedBytes, 0u);
  EXPECT_FALSE(r->CutShort);
  // Shared with a sibling, then nothing shared at all.
  r = SharedWith(ctx, tree, side, 16);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Groups, (std::vector<SharedGroup>{{17, false, 7, 1}}));
  // No object refers to node 18, so this call ends before the rollup is built.
  r = SharedWith(ctx, tree, side, 18);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Groups.empty());
  // Out of range.
  r = SharedWith(ctx, tree, side, tree.Len());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "bvx: invalid or corrupt index");
  // Closed.
  ASSERT_TRUE(side.Close());
  r = SharedWith(ctx, tree, side, kProjects);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "bvx: index closed");
}

TEST_F(SharedWithTest, EndedContextCutsShortWithoutError) {
  FakeTree tree = HomeTree();
  SharedSide& side = Write(tree, {{100, 0, {13, 14}}});
  Context expired(Context::Clock::now() - std::chrono::seconds(1));
  Context cancelled;
  cancelled.Cancel();
  // With one object the collecting walk is far too short to look at the context; the stop comes
  // from newRollup.
  for (const Context* ctx : {&expired, &cancelled}) {
    auto r = SharedWith(*ctx, tree, side, kProjects);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->CutShort);
    EXPECT_TRUE(r->Groups.empty());
    EXPECT_EQ(r->SharedBytes, 0u);
    // Nothing shared inside: nothing to cut short.
    r = SharedWith(*ctx, tree, side, 8);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->CutShort);
  }
}

TEST_F(SharedWithTest, ManyGroupsAreCutWhileCollecting) {
  // Root with one folder of 2000 subfolders, each sharing with the root.
  std::vector<std::uint32_t> counts = {1, 2000};
  counts.resize(2002, 0);
  FakeTree tree(counts);
  std::vector<TestObject> objects;
  // Each object has one reference from the root and one from a subfolder, so the root's own group
  // gathers 2000 objects of 1 byte and 2000 references.
  for (NodeID n = 2; n < 2002; ++n) objects.push_back({1, 0, {0, n}});
  SharedSide& side = Write(tree, objects);
  Context ctx;
  auto r = SharedWith(ctx, tree, side, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Groups, (std::vector<SharedGroup>{{0, true, 2000, 2000}}));
  // The 2000 nodes with references exceed the 1024 groups between checks, so here the collecting
  // walk itself stops, before newRollup.
  ctx.Cancel();
  r = SharedWith(ctx, tree, side, 1);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->CutShort);
  EXPECT_TRUE(r->Groups.empty());
}

TEST_F(SharedWithTest, MissingSharedFileIsAnError) {
  FakeTree tree = HomeTree();
  // No file is written under this name, so loadShared fails and its errno has to reach the caller.
  SharedSide side(dir_ / "none.bvs", kWithID, tree.Len());
  Context ctx;
  auto r = SharedWith(ctx, tree, side, kProjects);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().sys_errno(), ENOENT);
}

TEST_F(SharedWithTest, MatchesTheNearestCommonAncestorOnRandomTrees) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 12; ++round) {
    std::uint32_t n = 20 + rng() % 400;
    std::vector<std::uint32_t> counts(n, 0);
    std::uint32_t made = 1;
    for (std::uint32_t i = 0; i < n && made < n; ++i) {
      std::uint32_t c = rng() % 4;
      // When i + 1 equals made, no node waits beyond i, and without a child here the numbering
      // would stop short of n.
      if (c == 0 && i + 1 == made) c = 1;  // keep the tree connected
      c = std::min(c, n - made);
      counts[i] = c;
      made += c;
    }
    FakeTree tree(counts);
    ASSERT_EQ(made, n);
    // Even rounds write 400 objects and odd ones 30. With 30, four wanted objects already switch
    // SharedWith to the full pass (8 * 4 = 32); with 400 it takes 50.
    std::vector<TestObject> objects(round % 2 ? 30 : 400);
    for (auto& o : objects) {
      o.alloc = 1 + rng() % 50;
      std::uint32_t k = 1 + rng() % 4;
      for (std::uint32_t i = 0; i < k; ++i) o.refs.push_back(rng() % n);
      // After sorting, the first entry, which WriteShared passes as the owner, is the lowest node.
      // Repeated nodes stay in, so several references from one node are covered too.
      std::sort(o.refs.begin(), o.refs.end());
    }
    ScratchDir dir;
    std::string index = WriteFakeIndex(dir, n);
    ASSERT_TRUE(WriteShared(index, kWithID, objects));
    SharedSide side(dir / "x.bvs", kWithID, n);
    Context ctx;

    for (NodeID d = 1; d < n; d += 1 + rng() % 7) {
      Expected want = Plainly(tree, objects, d);
      auto r = SharedWith(ctx, tree, side, d);
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(r->Groups, want.groups) << "round " << round << " dir " << d;
      EXPECT_EQ(r->SharedBytes, want.bytes);
      EXPECT_EQ(r->SharedObjectCount, want.count);
    }
  }
}

// The index's tree through its public operations, as the rollup sees it.
class IndexNodes : public NodeSource {
 public:
  // Rebuilds each FirstChild as a running sum of child counts that starts at 1, which needs Walk
  // to visit the nodes in id order.
  explicit IndexNodes(const Index& x) : x_(x) {
    NodeID first = 1;
    EXPECT_TRUE(x.Walk([&](NodeID, const Dir& d) {
      firsts_.push_back(first);
      counts_.push_back(d.ChildCount);
      first += d.ChildCount;
      return true;
    }));
  }
  // The same tree in memory, for the plain computation.
  FakeTree Copy() const { return FakeTree(counts_); }
  std::uint32_t Len() const override { return x_.Len(); }
  Result<Links> node(NodeID id) const override {
    auto d = x_.Node(id);
    if (!d) return std::unexpected(d.error());
    return Links{firsts_[id], d->ChildCount};
  }
  std::vector<NodeID> Ancestors(NodeID id) const override {
    return x_.Ancestors(id);
  }

 private:
  const Index& x_;
  std::vector<NodeID> firsts_;
  std::vector<std::uint32_t> counts_;
};

// A real index: thousands of nodes, hundreds of groups per 128-group
// block, both ways of fetching reference lists.
TEST(SharedWithIndex, MatchesThePlainRollup) {
  ScratchDir dir;
  const std::string path = dir / "r.bvx";
  SampleTree t = MakeSampleTree(3000, 5);
  ASSERT_TRUE(WriteSampleIndex(path, t));
  auto x = Index::Open(path);
  ASSERT_TRUE(x) << x.error().message();
  IndexNodes nodes(*x);
  FakeTree copy = nodes.Copy();
  std::mt19937 rng(99);
  // The full pass begins at 5 wanted objects of 40, and at 313 of 2500, where 8 * 312 = 2496 still
  // means single lookups.
  for (std::uint32_t count : {40u, 2500u}) {
    std::vector<TestObject> objects(count);
    for (auto& o : objects) {
      o.alloc = 1 + rng() % 1000;
      // Mostly neighbours, sometimes anywhere.
      NodeID base = rng() % x->Len();
      for (std::uint32_t i = 0, k = 2 + rng() % 3; i < k; ++i) {
        o.refs.push_back(
            rng() % 4 == 0 ? rng() % x->Len()
                           : std::min<NodeID>(x->Len() - 1, base + rng() % 30));
      }
      std::sort(o.refs.begin(), o.refs.end());
    }
    // Both rounds write to the same path; the reader of one round is destroyed before the next
    // write.
    ASSERT_TRUE(WriteShared(path, x->ID(), objects));
    SharedSide side(SharedPath(path), x->ID(), x->Len());
    ASSERT_TRUE(side.VerifyShared());
    Context ctx;
    for (NodeID d = 1; d < x->Len(); d += 1 + rng() % 97) {
      Expected want = Plainly(copy, objects, d);
      auto r = SharedWith(ctx, nodes, side, d);
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(r->Groups, want.groups) << "dir " << d;
      EXPECT_EQ(r->SharedBytes, want.bytes) << "dir " << d;
      EXPECT_EQ(r->SharedObjectCount, want.count) << "dir " << d;
    }
  }
}

TEST(SubtreeRanges, OneRangePerDepth) {
  FakeTree tree = HomeTree();
  auto r = subtreeRanges(tree, 3);
  ASSERT_TRUE(r);
  std::vector<std::pair<NodeID, NodeID>> got;
  for (auto x : *r) got.emplace_back(x.Start, x.End);
  EXPECT_EQ(got, (std::vector<std::pair<NodeID, NodeID>>{
                     {3, 4}, {6, 9}, {11, 15}, {15, 18}, {18, 19}}));
}

TEST(SubtreeRanges, RefusesATreeThatGoesBackwards) {
  // Node 1 claims children that start at itself.
  class Broken : public NodeSource {
   public:
    std::uint32_t Len() const override { return 4; }
    Result<Links> node(NodeID id) const override {
      if (id == 0) return Links{1, 1};
      return Links{1, 2};
    }
    std::vector<NodeID> Ancestors(NodeID) const override { return {}; }
  } broken;
  // The children of [1,2) would start at 1, which is not beyond the range itself, so the check 1
  // >= 1 refuses the tree instead of looping.
  auto r = subtreeRanges(broken, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "bvx: invalid or corrupt index");
  Context ctx;
  // Ancestors is empty here, so newRollup refuses the chain before it reads a node.
  auto roll = newRollup(ctx, broken, 1);
  ASSERT_FALSE(roll);
  EXPECT_EQ(roll.error().message(), "bvx: invalid or corrupt index");
}

}  // namespace
}  // namespace brevane::bvx
