/*
 * Checks the directory tree by building small trees row by row and comparing what its readers give
 * with totals worked out by hand. Many tests follow one path: add rows, give them their listing's
 * totals, seal them, then read the sums that reached the ancestors. The order of the seals
 * matters, since a row's totals move to its parent only once the row is complete. A friend class
 * looks into the side maps and the name table and fakes limits. Calls that must stop the process
 * run in a child process, so the test's own tree stays as it was.
 */
#include "tree/tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace brevane::tree {

// Reaches the side tables and limits that no caller may touch, so the
// tests can see where values are kept and reach the capacity checks
// without allocating four billion rows.
class TreeTestPeer {
 public:
  // Sums the entries of the ten columns that can overflow. Depths in deep_ are not counted. A new
  // Small64 column has to be added here and in HasSideMaps, or these checks no longer see its
  // entries.
  static std::size_t OverflowEntries(const Tree& t) {
    return t.file_id_.OverflowEntries() + t.crtime_.OverflowEntries() +
           t.alloc_.OverflowEntries() + t.logical_.OverflowEntries() +
           t.files_.OverflowEntries() + t.dirs_.OverflowEntries() +
           t.naive_.OverflowEntries() + t.exclusive_.OverflowEntries() +
           t.excl_here_.OverflowEntries() + t.own_.OverflowEntries();
  }
  // Unlike the count above, this also covers deep_, which is null until a depth needs it.
  static bool HasSideMaps(const Tree& t) {
    return t.file_id_.HasOverflowMap() || t.crtime_.HasOverflowMap() ||
           t.alloc_.HasOverflowMap() || t.logical_.HasOverflowMap() ||
           t.files_.HasOverflowMap() || t.dirs_.HasOverflowMap() ||
           t.naive_.HasOverflowMap() || t.exclusive_.HasOverflowMap() ||
           t.excl_here_.HasOverflowMap() || t.deep_ || t.own_.HasOverflowMap();
  }
  static std::size_t NameEntries(const Tree& t) {
    return t.names_.EntryCount();
  }
  static std::size_t ArenaBytes(const Tree& t) { return t.names_.ArenaBytes(); }
  // Changes the row count alone and makes no cells. Check would then accept rows without storage,
  // so only a call that stops at the capacity check may follow.
  static void SetLen(Tree& t, std::uint32_t n) { t.n_ = n; }
  static void SetArenaLimit(Tree& t, std::uint64_t limit) {
    t.names_.arena_limit_ = limit;
  }
};

namespace {

using Peer = TreeTestPeer;

// root(0) -> a(1), b(2); a -> a1(3), a2(4)
struct Small {
  Tree t;
  NodeID root, a, b, a1, a2;
  // Adds both children of the root before going down into a, because a directory's children must
  // be one run of rows. Nothing is sealed yet: root and a each wait for three events (own seal
  // plus two children), the other rows for one.
  Small() {
    root = t.AddDir(NoNode, 100, 0, "root");
    a = t.AddDir(root, 101, 0, "a");
    b = t.AddDir(root, 102, 0, "b");
    a1 = t.AddDir(a, 103, 0, "a1");
    a2 = t.AddDir(a, 104, 0, "a2");
  }
};

TEST(Tree, RootAndFirstChild) {
  Tree t = Tree::New();
  NodeID root = t.AddDir(NoNode, 7, 0, "/");
  EXPECT_EQ(root, 0u);
  EXPECT_EQ(t.Depth(root), 0u);
  EXPECT_EQ(t.Parent(root), NoNode);
  // Row 0 could not stand for "no child", since it is a real row, so a childless row gives NoNode.
  EXPECT_EQ(t.FirstChild(root), NoNode);
  NodeID child = t.AddDir(root, 8, 0, "c");
  EXPECT_EQ(child, 1u);
  EXPECT_EQ(t.Depth(child), 1u);
  EXPECT_EQ(t.FirstChild(root), child);
  EXPECT_EQ(t.Parent(child), root);
  EXPECT_EQ(t.Len(), 2u);
  EXPECT_EQ(t.FileID(child), 8u);
  EXPECT_EQ(t.Name(root), "/");
  EXPECT_EQ(t.Name(child), "c");
}

TEST(Tree, ChildrenAndSiblings) {
  Small s;
  EXPECT_EQ(s.t.Children(s.root), (std::vector<NodeID>{s.a, s.b}));
  EXPECT_EQ(s.t.Children(s.a), (std::vector<NodeID>{s.a1, s.a2}));
  EXPECT_TRUE(s.t.Children(s.b).empty());
  EXPECT_TRUE(s.t.Children(s.a2).empty());
  EXPECT_EQ(s.t.NextSibling(s.a), s.b);
  EXPECT_EQ(s.t.NextSibling(s.b), NoNode);  // next row is a's child
  EXPECT_EQ(s.t.NextSibling(s.a1), s.a2);
  EXPECT_EQ(s.t.NextSibling(s.a2), NoNode);  // last row
  // Row 1 follows the root but has parent 0, not NoNode, so the two are not siblings.
  EXPECT_EQ(s.t.NextSibling(s.root), NoNode);
}

TEST(TreeDeathTest, ChildrenMustBeConsecutive) {
  Tree t;
  NodeID root = t.AddDir(NoNode, 1, 0, "r");
  NodeID a = t.AddDir(root, 2, 0, "a");
  NodeID b = t.AddDir(root, 3, 0, "b");
  t.AddDir(a, 4, 0, "a1");
  t.AddDir(b, 5, 0, "b1");
  // a1 is row 3 and b1 is row 4, so a2 would become row 5. A walk over a's children stops at the
  // first row with another parent, so it would visit row 3 and miss row 5.
  EXPECT_DEATH(t.AddDir(a, 6, 0, "a2"),
               "tree: children of a directory must be added consecutively");
}

TEST(Tree, SealCompletesOnlyAfterOwnListingAndEveryChild) {
  // a has three children: it takes four events (own Seal plus three
  // completions) in whatever order, and only the last one reaches root.
  Tree t;
  NodeID root = t.AddDir(NoNode, 1, 0, "r");
  NodeID a = t.AddDir(root, 2, 0, "a");
  NodeID c[3];
  for (int i = 0; i < 3; ++i) c[i] = t.AddDir(a, 10 + i, 0, "c");
  t.SetDirect(root, 1);
  // The root's pending count goes from 2 to 1 here, because a is still open.
  t.Seal(root);
  EXPECT_FALSE(t.Complete(root));

  t.SetDirectSizes(a, {.Alloc = 10, .Logical = 9, .Files = 2, .Dirs = 3}, 11,
                   12);
  t.Seal(a);  // sealed before its children
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(t.Complete(a)) << i;
    // a already holds its own 10 bytes and 100 from each child sealed so far, but none of that may
    // show in the root before a completes.
    EXPECT_EQ(t.Subtree(root).Alloc, 1u) << "rolled up early, child " << i;
    t.SetDirectSizes(c[i], {.Alloc = 100, .Logical = 50, .Files = 1}, 100, 100);
    t.Seal(c[i]);
    EXPECT_TRUE(t.Complete(c[i]));
  }
  EXPECT_TRUE(t.Complete(a));
  // Own listing plus three children: 10 + 3 * 100 = 310, 9 + 3 * 50 = 159 and 2 + 3 * 1 = 5. Dirs
  // stays at the 3 from a's listing, since rolling up adds the children's totals and does not
  // count the child rows themselves.
  EXPECT_EQ(t.Subtree(a),
            (Totals{.Alloc = 310, .Logical = 159, .Files = 5, .Dirs = 3}));
  EXPECT_EQ(t.Naive(a), 311u);
  EXPECT_EQ(t.Exclusive(a), 312u);
  EXPECT_TRUE(t.Complete(root));
  EXPECT_EQ(t.Subtree(root).Alloc, 311u);
  // Direct takes completed children out again: 311 - 310 = 1 for the root and 310 - 300 = 10 for
  // a.
  EXPECT_EQ(t.Direct(root), (Totals{.Alloc = 1}));
  EXPECT_EQ(t.Direct(a),
            (Totals{.Alloc = 10, .Logical = 9, .Files = 2, .Dirs = 3}));
}

TEST(Tree, ChildCompletingFirstWaitsForParentSeal) {
  Small s;
  for (NodeID id : {s.a1, s.a2, s.b}) {
    s.t.SetDirect(id, 5);
    s.t.Seal(id);
  }
  EXPECT_FALSE(s.t.Complete(s.a));
  s.t.SetDirect(s.a, 5);
  s.t.Seal(s.a);
  EXPECT_TRUE(s.t.Complete(s.a));
  EXPECT_EQ(s.t.Subtree(s.a).Alloc, 15u);
  EXPECT_FALSE(s.t.Complete(s.root));
  // The root never gets SetDirect. Sealing without it adds nothing for the row itself, so the
  // total is 15 from a plus 5 from b.
  s.t.Seal(s.root);
  EXPECT_TRUE(s.t.Complete(s.root));
  EXPECT_EQ(s.t.Subtree(s.root).Alloc, 20u);
}

TEST(Tree, DirectOfIncompleteChildEqualsSubtree) {
  Small s;
  s.t.SetDirectSizes(s.b, {.Alloc = 4, .Files = 1}, 4, 4);
  s.t.Seal(s.b);
  s.t.SetDirectSizes(s.a, {.Alloc = 7, .Files = 2}, 7, 7);
  s.t.Seal(s.a);  // a1, a2 still open
  EXPECT_FALSE(s.t.Complete(s.a1));
  // a1 and a2 have not rolled up, so a holds only its own 7 bytes and 2 files, and Direct has
  // nothing to take out.
  EXPECT_EQ(s.t.Direct(s.a), s.t.Subtree(s.a));
}

TEST(Tree, DirectReadersWrapAndSubtractOwn) {
  Small s;
  for (NodeID id : {s.a1, s.a2, s.b}) {
    s.t.SetDirectSizes(id, {.Alloc = 10}, 20, 30);
    s.t.Seal(id);
  }
  s.t.SetOwnAlloc(s.a, 4);
  // Own bytes are recorded beside the sums and not added to them, so the 8 passed here already
  // includes the 4. Naive becomes 8 + 20 + 20 = 48, of which 48 - 4 - 40 = 4 is direct; exclusive
  // becomes 68, and 68 - 4 - 60 = 4.
  s.t.SetDirectSizes(s.a, {.Alloc = 8}, 8, 8);
  s.t.Seal(s.a);
  EXPECT_EQ(s.t.OwnAlloc(s.a), 4u);
  EXPECT_EQ(s.t.DirectNaive(s.a), 8u - 4u);
  EXPECT_EQ(s.t.DirectExclusive(s.a), 8u - 4u);
  s.t.SetOwnAlloc(s.a, 0);
  EXPECT_EQ(s.t.OwnAlloc(s.a), 0u);
  // A child bigger than its parent's cells wraps rather than saturates.
  s.t.SetOwnAlloc(s.b, 25);
  // b has no children, so this is 20 - 25 modulo 2^64, which is 2^64 - 5.
  EXPECT_EQ(s.t.DirectNaive(s.b), std::uint64_t{20} - 25);
}

TEST(Tree, ExclusiveAlongTheChain) {
  Small s;
  // With 1 byte in each row, a ends at 3 and the root at 5.
  for (NodeID id : {s.a1, s.a2, s.b, s.a, s.root}) {
    s.t.SetDirect(id, 1);
    s.t.Seal(id);
  }
  std::uint64_t before_direct = s.t.DirectExclusive(s.a1);
  std::uint64_t before_a = s.t.Exclusive(s.a);
  std::uint64_t before_root = s.t.Exclusive(s.root);
  // Lifts a1 from 1 to 11, a from 3 to 13 and the root from 5 to 15. ExclHere rises at a1 alone,
  // and DirectExclusive subtracts it, so a1's direct share stays 11 - 10 = 1.
  s.t.AddExclusive(s.a1, 10);
  EXPECT_EQ(s.t.ExclHere(s.a1), 10u);
  EXPECT_EQ(s.t.ExclHere(s.a), 0u);
  EXPECT_EQ(s.t.Exclusive(s.a1), 11u);
  EXPECT_EQ(s.t.Exclusive(s.a), before_a + 10);
  EXPECT_EQ(s.t.Exclusive(s.root), before_root + 10);
  EXPECT_EQ(s.t.DirectExclusive(s.a1), before_direct);
  EXPECT_EQ(s.t.Exclusive(s.b), 1u);

  // Climbs the same way but leaves ExclHere at 0, so the 5 bytes count as direct: 1 + 5 = 6.
  s.t.AddDirectExclusive(s.a2, 5);
  EXPECT_EQ(s.t.ExclHere(s.a2), 0u);
  EXPECT_EQ(s.t.DirectExclusive(s.a2), 6u);
  EXPECT_EQ(s.t.Exclusive(s.root), before_root + 15);

  s.t.AddDirect(s.a2, 3, 2);
  EXPECT_EQ(s.t.Subtree(s.a2), (Totals{.Alloc = 4, .Logical = 2}));
  EXPECT_EQ(s.t.Subtree(s.root).Alloc, 5u + 3u);
  EXPECT_EQ(s.t.Subtree(s.b).Alloc, 1u);
}

TEST(Tree, ApproxFlagTravelsUp) {
  Small s;
  s.t.SetFlags(s.a1, kFlagExclusiveApprox | 0x0001);
  s.t.Seal(s.a1);  // a1 completes and hands the bit to a, still open
  s.t.Seal(s.a2);
  s.t.Seal(s.b);
  EXPECT_TRUE(s.t.Flags(s.a) & kFlagExclusiveApprox);
  EXPECT_FALSE(s.t.Flags(s.a) & 0x0001);  // scan bits stay put
  s.t.Seal(s.root);
  // The root's own seal and b are done, but a hands its bit on only when it completes. Sealing a
  // below completes the root in the same call.
  EXPECT_FALSE(s.t.Flags(s.root) & kFlagExclusiveApprox);  // a is open
  s.t.Seal(s.a);
  EXPECT_TRUE(s.t.Flags(s.root) & kFlagExclusiveApprox);
  EXPECT_FALSE(s.t.Flags(s.b) & kFlagExclusiveApprox);
  EXPECT_FALSE(s.t.Flags(s.a2) & kFlagExclusiveApprox);

  Small m;
  // Needs no seal: the rows are still open, and the bit reaches the whole chain at once.
  m.t.MarkApprox(m.a2);
  for (NodeID id : {m.a2, m.a, m.root}) {
    EXPECT_TRUE(m.t.Flags(id) & kFlagExclusiveApprox) << id;
  }
  EXPECT_FALSE(m.t.Flags(m.a1) & kFlagExclusiveApprox);
  EXPECT_FALSE(m.t.Flags(m.b) & kFlagExclusiveApprox);
}

TEST(Tree, LargeValuesOverflowExactly) {
  struct Case {
    std::uint64_t value;
    std::size_t map_entries;
  };
  const Case cases[] = {
      {0, 0},
      {4'294'967'294u, 0},
      {4'294'967'295u, 1},
      {4'294'967'296u, 1},
      {std::numeric_limits<std::uint64_t>::max(), 1},
  };
  // The largest cell value, 4,294,967,295, is the marker for "look in the map", so that number
  // needs an entry itself although it fits 32 bits. The row's other values are small, so the count
  // comes from the file id alone.
  for (const Case& c : cases) {
    Tree t;
    NodeID r = t.AddDir(NoNode, c.value, 0, "r");
    EXPECT_EQ(t.FileID(r), c.value);
    EXPECT_EQ(Peer::OverflowEntries(t), c.map_entries) << c.value;
  }
}

TEST(Tree, OverflowEntryLeavesWhenValueShrinks) {
  Small s;
  s.t.SetDirect(s.a1, 4'000'000'000u);
  s.t.Seal(s.a1);
  s.t.SetDirect(s.a2, 4'000'000'000u);
  s.t.Seal(s.a2);
  s.t.SetDirect(s.a, 0);
  s.t.Seal(s.a);
  // Each 4,000,000,000 fits a cell, but their sum does not, so the allocated bytes of a and of the
  // root go to the map.
  EXPECT_EQ(s.t.Subtree(s.a).Alloc, 8'000'000'000u);
  // Adding the complement wraps the sum back below the marker, which must
  // drop the map entry rather than leave a stale one.
  std::size_t entries = Peer::OverflowEntries(s.t);
  s.t.AddDirect(s.a, std::uint64_t{0} - 8'000'000'000u + 5, 0);
  EXPECT_EQ(s.t.Subtree(s.a).Alloc, 5u);
  EXPECT_EQ(s.t.Subtree(s.root).Alloc, 5u);
  EXPECT_EQ(Peer::OverflowEntries(s.t), entries - 2);  // a and root
}

TEST(Tree, CreationTimeSeconds) {
  struct Case {
    std::int64_t ns;
    std::int64_t sec;
  };
  const Case cases[] = {
      {0, 0},
      {-1'500'000'000, -1},
      {-999'999'999, 0},
      {1'999'999'999, 1},
      {1'700'000'000'123'456'789, 1'700'000'000},
      {std::numeric_limits<std::int64_t>::min(), -9'223'372'036},
  };
  // Truncation toward zero turns -1.5 s into -1, not -2, and a time less than a second before the
  // epoch into 0.
  for (const Case& c : cases) {
    Tree t;
    NodeID r = t.AddDir(NoNode, 1, c.ns, "r");
    EXPECT_EQ(t.CrtimeSec(r), c.sec) << c.ns;
  }
}

TEST(Tree, DeepChainsAndLCA) {
  // 70,000 levels cross both the 16-bit depth cell and a chunk boundary.
  Tree t;
  NodeID node = t.AddDir(NoNode, 0, 0, "r");
  NodeID at_10 = NoNode;
  // Each row is the only child of the row before it, so down this chain a row's number equals its
  // depth. The checks below use that.
  for (std::uint32_t d = 1; d <= 70'000; ++d) {
    node = t.AddDir(node, d, 0, "d");
    if (d == 10) at_10 = node;
  }
  NodeID deepest = node;
  NodeID branch = t.AddDir(deepest, 0, 0, "x");  // depth 70,001
  NodeID leaf_a = t.AddDir(branch, 0, 0, "y");
  NodeID leaf_b = t.AddDir(branch, 0, 0, "z");
  EXPECT_EQ(t.Depth(deepest), 70'000u);
  // 65,535 is the cell's marker and so the first depth kept in deep_; 65,534 is the last one the
  // cell holds.
  EXPECT_EQ(t.Depth(65'535), 65'535u);
  EXPECT_EQ(t.Depth(65'534), 65'534u);
  EXPECT_EQ(t.Depth(leaf_b), 70'002u);
  EXPECT_EQ(t.LCA(leaf_a, leaf_b), branch);
  EXPECT_EQ(t.LCA(leaf_a, deepest), deepest);
  EXPECT_EQ(t.LCA(at_10, leaf_b), at_10);
  EXPECT_EQ(t.LCA(leaf_b, leaf_b), leaf_b);
  EXPECT_EQ(t.LCA(0, leaf_a), 0u);
  EXPECT_EQ(t.FileID(65'536), 65'536u);
  EXPECT_EQ(t.Parent(65'536), 65'535u);
}

TEST(Tree, WideDirectoryAcrossChunks) {
  Tree t;
  NodeID root = t.AddDir(NoNode, 0, 0, "r");
  for (std::uint32_t i = 0; i < 70'000; ++i) {
    t.AddDir(root, i, 0, "n" + std::to_string(i % 100));
  }
  for (NodeID id = 1; id < t.Len(); ++id) {
    t.SetDirectSizes(id, {.Alloc = 3, .Files = 1}, 3, 3);
    t.Seal(id);
  }
  t.Seal(root);
  EXPECT_EQ(t.Children(root).size(), 70'000u);
  EXPECT_EQ(t.Subtree(root), (Totals{.Alloc = 210'000, .Files = 70'000}));
  // Row 70,000 was added with i = 69,999, and 69,999 % 100 is 99. The names n0 to n99 and r make
  // the 101 entries.
  EXPECT_EQ(t.Name(70'000), "n99");
  EXPECT_EQ(Peer::NameEntries(t), 101u);
  // Values that fit 32 bits never make a side table.
  EXPECT_FALSE(Peer::HasSideMaps(t));
}

TEST(Tree, ReservedRowsReadAndGrowAsUnreserved) {
  // Reserved ahead of the rows, or after some; none, within one chunk, a
  // whole chunk, past it; rows added then cross two chunk boundaries.
  struct Case {
    std::uint32_t rows;
    std::uint32_t after;  // rows already added when it reserves
  };
  for (const Case c :
       {Case{0, 0}, Case{1, 0}, Case{1'000, 0}, Case{kChunkCells, 0},
        Case{100'000, 0}, Case{100'000, 70'000}, Case{10, 70'000}}) {
    SCOPED_TRACE(testing::Message() << c.rows << " after " << c.after);
    Tree t;
    if (c.after == 0) t.Reserve(c.rows);
    NodeID root = t.AddDir(NoNode, 7, 0, "r");
    for (std::uint32_t i = 1; i < 140'000; ++i) {
      // The root is row 0, so exactly 70,000 rows exist when i is 70,000. A request for 10 rows is
      // then smaller than what is there and must leave the rows as they are.
      if (i == c.after) t.Reserve(c.rows);
      t.AddDir(root, i, 0, "n" + std::to_string(i % 100));
    }
    for (NodeID id = 1; id < t.Len(); ++id) {
      t.SetDirectSizes(id, {.Alloc = id, .Files = 1}, id, id);
      t.Seal(id);
    }
    t.Seal(root);
    ASSERT_EQ(t.Len(), 140'000u);
    // The ids 1 to 139,999 add up to 9,799,930,000, past 32 bits, so the root's sum uses a side
    // map here. The ull suffix keeps the product from overflowing int.
    EXPECT_EQ(t.Subtree(root),
              (Totals{.Alloc = 139'999ull * 140'000 / 2, .Files = 139'999}));
    for (NodeID id :
         {1u, kChunkCells - 1, kChunkCells, 2 * kChunkCells, 139'999u}) {
      EXPECT_EQ(t.Parent(id), root);
      EXPECT_EQ(t.FileID(id), id);
      EXPECT_EQ(t.Name(id), "n" + std::to_string(id % 100));
    }
  }
}

TEST(Tree, EqualNamesShareOneEntry) {
  Tree t;
  NodeID root = t.AddDir(NoNode, 0, 0, "");
  NodeID a = t.AddDir(root, 0, 0, "a");
  NodeID b = t.AddDir(root, 0, 0, "b");
  NodeID src_a = t.AddDir(a, 0, 0, "src");
  NodeID src_b = t.AddDir(b, 0, 0, "src");
  std::string bytes("\xff\x00\xfe", 3);  // names are bytes, not text
  NodeID odd = t.AddDir(src_b, 0, 0, bytes);
  EXPECT_EQ(t.Name(src_a), "src");
  EXPECT_EQ(t.Name(src_b), "src");
  // Compares addresses, not text: both rows must view the same bytes in the arena.
  EXPECT_EQ(t.Name(src_a).data(), t.Name(src_b).data());
  EXPECT_EQ(t.Name(odd), bytes);
  EXPECT_EQ(t.Name(root), "");
  // The empty name takes an entry but no arena bytes, and src is stored once for its two rows.
  EXPECT_EQ(Peer::NameEntries(t), 5u);
  EXPECT_EQ(Peer::ArenaBytes(t), 0u + 1 + 1 + 3 + 3);
}

TEST(Tree, RowsAddedByNameKeyHaveTheirNames) {
  Tree t;
  const std::uint32_t src = t.InternName("src");
  EXPECT_EQ(t.InternName("src"), src);
  const NodeID root = t.AddDirNamed(NoNode, 1, 0, t.InternName(""));
  // Takes the ordinary lookup by name and must arrive at the key handed out before any row
  // existed.
  const NodeID a = t.AddDir(root, 2, 0, "src");
  const NodeID b = t.AddDirNamed(root, 3, 2'000'000'000, src);
  EXPECT_EQ(t.Name(root), "");
  EXPECT_EQ(t.Name(b), "src");
  EXPECT_EQ(t.NameKey(a), src);
  EXPECT_EQ(t.NameKey(b), src);
  EXPECT_EQ(t.Parent(b), root);
  EXPECT_EQ(t.FileID(b), 3u);
  EXPECT_EQ(t.CrtimeSec(b), 2);
  EXPECT_EQ(Peer::NameEntries(t), 2u);
}

TEST(Tree, HashDependsOnSeedAndEveryByte) {
  EXPECT_NE(NameTable::Hash("abcdefghij", 1), NameTable::Hash("abcdefghij", 2));
  EXPECT_NE(NameTable::Hash("abcdefghij", 1), NameTable::Hash("abcdefghik", 1));
  EXPECT_NE(NameTable::Hash("a", 1), NameTable::Hash(std::string("a\0", 2), 1));
}

TEST(Tree, ScratchAfterCompletion) {
  Small s;
  for (NodeID id : {s.a1, s.a2, s.b, s.a, s.root}) s.t.Seal(id);
  // The scratch value overwrites the pending cell, so completeness cannot depend on that cell
  // being zero.
  s.t.SetScratch(s.a, 0xDEADBEEF);
  EXPECT_EQ(s.t.Scratch(s.a), 0xDEADBEEFu);
  EXPECT_TRUE(s.t.Complete(s.a));
}

TEST(TreeDeathTest, BrokenContractsStop) {
  Small s;
  EXPECT_DEATH(s.t.SetScratch(s.a1, 1), "tree: scratch on incomplete node");
  // Runs in the test process itself, so b really has its totals when the calls below try to set
  // them again.
  s.t.SetDirect(s.b, 1);
  EXPECT_DEATH(s.t.SetDirect(s.b, 1), "tree: direct totals already set");
  EXPECT_DEATH(s.t.SetDirectSizes(s.b, {}, 0, 0),
               "tree: direct totals already set");
  EXPECT_DEATH(s.t.Parent(s.t.Len()), "tree: node out of range");
  // One past the key just given out, so no name has it.
  EXPECT_DEATH(s.t.AddDirNamed(s.b, 0, 0, s.t.InternName("new") + 1),
               "tree: unknown name key");
}

TEST(TreeDeathTest, CapacityLimitsStop) {
  Tree full;
  // The next row would be number 0xFFFFFFFF, which is NoNode and cannot name a row.
  Peer::SetLen(full, NoNode);
  EXPECT_DEATH(full.AddDir(NoNode, 0, 0, "x"), "tree: node capacity exceeded");

  Tree names;
  Peer::SetArenaLimit(names, 8);
  names.AddDir(NoNode, 0, 0, "12345");
  names.AddDir(0, 0, 0, "12345");  // already interned: costs nothing
  names.AddDir(0, 0, 0, "678");    // exactly at the limit
  EXPECT_DEATH(names.AddDir(0, 0, 0, "9"),
               "tree: name arena capacity exceeded");
}

}  // namespace
}  // namespace brevane::tree
