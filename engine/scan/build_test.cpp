/*
 * Checks the child ordering, breadth-first numbering, flag mapping, encoded sizes and wump
 * summaries of the index builder on small trees held in memory, along with a few helpers of the
 * index writer. The tree tests describe their folders as rows of Dir, which MakeTree turns into a
 * sealed tree whose node ids equal the row positions, so expectations can name nodes by row. The
 * wump tests call numberNodes before wumps, because the summaries read index ids from the scratch
 * slots that numbering fills.
 */
#include "scan/build.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "account/object.h"
#include "scan/aggregate.h"
#include "scan/index_refs.h"
#include "scan/write_index.h"

namespace brevane::scan {
namespace {

using ::testing::ElementsAre;

// One folder of a test tree. The parent is the row position of an earlier entry, which works as a
// node id because MakeTree adds the rows in order.
struct Dir {
  tree::NodeID parent;
  std::string name;
  std::uint64_t alloc;  // direct bytes
  std::uint16_t flags = 0;
};

// A complete tree of dirs, given parents first with siblings together.
tree::Tree MakeTree(const std::vector<Dir>& dirs) {
  tree::Tree t;
  std::vector<std::uint64_t> kids(dirs.size(), 0);
  for (const Dir& d : dirs) {
    const tree::NodeID id = t.AddDir(d.parent, 0, 0, d.name);
    if (d.parent != tree::NoNode) ++kids[d.parent];
    t.SetFlags(id, d.flags);
  }
  // Sizes wait for a second pass because a folder's child count is final only once all rows are
  // added.
  for (tree::NodeID id = 0; id < t.Len(); ++id) {
    t.SetDirectSizes(id, {dirs[id].alloc, dirs[id].alloc, 0, kids[id]},
                     dirs[id].alloc, dirs[id].alloc);
  }
  // Parents come before their children, so going from the highest id down seals each child before
  // its parent. The test reads id before decrementing it, so the unsigned counter stops after node
  // 0 without wrapping inside the body.
  for (tree::NodeID id = t.Len(); id-- > 0;) t.Seal(id);
  return t;
}

TEST(BuildTest, FlagMapping) {
  // Every walk bit and the complete bit.
  EXPECT_EQ(dirFlags(0x3FF), 0x76Fu);
  // Single bits are checked as well, since two swapped mappings would leave the combined value
  // above unchanged.
  EXPECT_EQ(dirFlags(kFlagChanged), bvx::kFlagChanged);
  EXPECT_EQ(dirFlags(kFlagLargeIncomplete), bvx::kFlagLargeIncomplete);
  EXPECT_EQ(dirFlags(tree::kFlagComplete | tree::kFlagDirectSet), 0u);
}

TEST(BuildTest, NumbersBreadthFirstWithSortedRuns) {
  // Subtrees of 5, 5 and 9 bytes named b, a and c: c, a, b.
  tree::Tree t = MakeTree({{tree::NoNode, "/r", 0},
                           {0, "b", 5},
                           {0, "a", 5},
                           {0, "c", 6},
                           {3, "c2", 1},
                           {3, "c1", 2}});
  EXPECT_THAT(sortedChildren(t, 0), ElementsAre(3, 2, 1));
  const std::vector<tree::NodeID> order = numberNodes(t, 0);
  // After the root's run come the children of node 3, the first in that run: c1 with 2 bytes (node
  // 5) precedes c2 with 1 byte (node 4).
  EXPECT_THAT(order, ElementsAre(0, 3, 2, 1, 5, 4));
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(t.Scratch(order[i]), i);
  }
}

TEST(BuildTest, NamesCompareAsUnsignedBytes) {
  tree::Tree t =
      MakeTree({{tree::NoNode, "/r", 0}, {0, "\xc3\xa9", 1}, {0, "z", 1}});
  // The byte 0xc3 is 195 unsigned and sorts after z at 122; as a signed char it would be negative
  // and come first.
  EXPECT_THAT(sortedChildren(t, 0), ElementsAre(2, 1));
}

TEST(BuildTest, NamesAlikeInTheirFirstBytesSortByTheRest) {
  // Equal sizes: names alone decide, including past the eighth byte and
  // where one name is the start of another.
  tree::Tree t = MakeTree({{tree::NoNode, "/r", 0},
                           {0, "abcdefghz", 1},
                           {0, "abcdefgh", 1},
                           {0, "abc", 1},
                           {0, "abcdefgha", 1},
                           {0, "z", 1},
                           {0, "ab\x01", 1},
                           {0, "\xc3\xa9t\xc3\xa9", 1}});
  // Nodes 2, 4 and 1 share the same eight-byte prefix, so the full name comparison orders them,
  // the shorter name first. Node 6 leads because its third byte, 0x01, is below the c of node 3.
  EXPECT_THAT(sortedChildren(t, 0), ElementsAre(6, 3, 2, 4, 1, 5, 7));
}

// Runs that come nearly in order (a rescan's copy adds children in the
// previous index's order) and runs far from it sort alike: by size
// descending, then by name.
TEST(BuildTest, RunsInAnyOrderSortTheSame) {
  // With 300 children sortKeys allows 64 + 4 * 300 = 1264 moves. One child going from end to end
  // costs 299 and stays with insertion, while the reversed run passes the budget at its 51st key
  // (1 + 2 + ... + 50 = 1275) and goes to std::sort.
  constexpr std::uint64_t kKids = 300;
  struct orderCase {
    const char* what;
    std::function<std::uint64_t(std::uint64_t)> bytes;  // by child
  };
  const orderCase cases[] = {
      {"in order", [](std::uint64_t i) { return kKids - i; }},
      {"equal sizes, names alone", [](std::uint64_t) { return 1; }},
      {"the last grew to the front",
       [](std::uint64_t i) { return i == kKids - 1 ? 1000 : 1; }},
      {"the first shrank to the back",
       [](std::uint64_t i) { return i == 0 ? 0 : 1; }},
      {"a few moved both ways",
       [](std::uint64_t i) {
         return i % 97 == 5 ? 1000 : i % 89 == 3 ? 0 : 500;
       }},
      {"reversed", [](std::uint64_t i) { return i; }},
      {"scattered", [](std::uint64_t i) { return (i * 7919) % 61; }},
  };
  for (const orderCase& c : cases) {
    std::vector<Dir> dirs{{tree::NoNode, "/r", 0}};
    for (std::uint64_t i = 0; i < kKids; ++i) {
      // Zero-padded, so the names sort as the children were added.
      char name[16];
      std::snprintf(name, sizeof name, "k%05llu",
                    static_cast<unsigned long long>(i));
      dirs.push_back({0, name, c.bytes(i)});
    }
    tree::Tree t = MakeTree(dirs);
    std::vector<tree::NodeID> want(kKids);
    std::iota(want.begin(), want.end(), tree::NodeID{1});
    // The expected order compares sizes only: stability keeps equal sizes in id order, which is
    // also name order here.
    std::stable_sort(want.begin(), want.end(),
                     [&](tree::NodeID a, tree::NodeID b) {
                       return dirs[a].alloc > dirs[b].alloc;
                     });
    EXPECT_EQ(sortedChildren(t, 0), want) << c.what;
    const std::vector<tree::NodeID> order = numberNodes(t, 0);
    EXPECT_EQ(std::vector<tree::NodeID>(order.begin() + 1, order.end()), want)
        << c.what;
  }
}

TEST(BuildTest, LargeEncodingBytes) {
  EXPECT_EQ(largeEncodingBytes({}), 0u);
  const std::string name = "movie.mp4";
  bvx::LargeFile f{bvx::AsBytes(name), 300, 200, 300, 0, 0x003};
  // count 1, name 1 + 9, alloc 2, logical 2, naive-alloc 1,
  // naive-exclusive 2, flags 1.
  EXPECT_EQ(largeEncodingBytes(std::vector{f}), 19u);
  bvx::LargeFile g = f;
  g.Flags = 0x103;
  // 0x103 is not below 0x80, so the flags take one byte plus a two-byte varint, three bytes
  // instead of one.
  EXPECT_EQ(largeEncodingBytes(std::vector{g}),
            largeEncodingBytes(std::vector{f}) + 2);
  // The row count is written once and fits one byte for one row or two, so one of the two counts
  // is taken off.
  EXPECT_EQ(largeEncodingBytes(std::vector{f, g}), 19u + 21u - 1u);
}

TEST(BuildTest, WumpSummaries) {
  std::vector<Dir> dirs = {{tree::NoNode, "/r", 0}};
  for (int i = 0; i < 12; ++i) dirs.push_back({0, "p" + std::to_string(i), 0});
  dirs.push_back({0, ".claude", 0});            // 13
  dirs.push_back({0, "repo", 1, kFlagGitDir});  // 14
  dirs.push_back({0, "wt", 2, kFlagGitFile});   // 15
  for (int i = 0; i < 12; ++i) {
    dirs.push_back({tree::NodeID(1 + i), "node_modules",
                    std::uint64_t(100 + (i % 4) * 10)});  // 16..27
  }
  dirs.push_back({13, "worktrees", 7});         // 28
  dirs.push_back({14, "sub", 1, kFlagGitDir});  // 29
  // Lies inside node 16, so it gets no entry of its own, but its 1000 bytes still reach the total
  // through that folder's subtree.
  dirs.push_back({16, "node_modules", 1000});   // 30, nested
  tree::Tree t = MakeTree(dirs);
  numberNodes(t, 0);

  const bvx::Wumps w = wumps(t);
  ASSERT_EQ(w.count("node_modules"), 1u);
  const bvx::WumpSummary& nm = w.at("node_modules");
  EXPECT_EQ(nm.Count, 12u);
  EXPECT_EQ(nm.Attributed, 3u * (100 + 110 + 120 + 130) + 1000);
  ASSERT_EQ(nm.Top.size(), 10u);
  // The first node_modules holds the nested one and is the largest.
  EXPECT_EQ(nm.Top[0], t.Scratch(16));
  // Equal sizes must be ordered by ascending index id, which makes the choice of the ten
  // repeatable among the repeated sizes.
  for (std::size_t i = 1; i < nm.Top.size(); ++i) {
    const auto alloc = [&](bvx::NodeID index_id) {
      for (tree::NodeID id = 0; id < t.Len(); ++id) {
        if (t.Scratch(id) == index_id) return t.Subtree(id).Alloc;
      }
      return std::uint64_t{0};
    };
    const auto a = alloc(nm.Top[i - 1]);
    const auto b = alloc(nm.Top[i]);
    EXPECT_TRUE(a > b || (a == b && nm.Top[i - 1] < nm.Top[i])) << i;
  }
  EXPECT_EQ(w.at("claude_worktrees").Count, 1u);
  EXPECT_THAT(w.at("claude_worktrees").Top, ElementsAre(t.Scratch(28)));
  EXPECT_EQ(w.at("git_repos").Count, 1u);  // the nested one adds nothing
  EXPECT_EQ(w.at("git_repos").Attributed, 2u);
  EXPECT_EQ(w.at("git_worktrees").Count, 1u);

  EXPECT_TRUE(ancestorFlag(t, 29, kFlagGitDir));
  // Node 14 carries the flag itself, but only proper ancestors count.
  EXPECT_FALSE(ancestorFlag(t, 14, kFlagGitDir));
}

TEST(BuildTest, NoWumpsWithoutMatches) {
  tree::Tree t = MakeTree({{tree::NoNode, "/r", 0}, {0, "worktrees", 1}});
  numberNodes(t, 0);
  // The folder's parent is not .claude, and patterns with a zero count are left out of the map
  // altogether.
  EXPECT_TRUE(wumps(t).empty());
}

TEST(BuildTest, PendingPathAndRefsPath) {
  EXPECT_EQ(PendingPath("/s/idx/N.bvx"), "/s/idx/.N.bvx");
  EXPECT_EQ(PendingPath("N.bvx"), "./.N.bvx");
  // The limit is inclusive: exactly this value stays in memory and one more spills.
  EXPECT_STREQ(refsPath(33554432), "memory");
  EXPECT_STREQ(refsPath(33554433), "spill");
}

// The same object flag can give different row bits by kind: partial sets 0x02 for a hard link and
// nothing for a clone, while ineligible sets 0x04 for a clone only.
TEST(BuildTest, SidecarRowFlags) {
  struct Case {
    std::uint8_t kind;
    std::uint32_t flags;
    std::uint8_t want;
  };
  const Case cases[] = {
      {account::kClone, account::kFlagApprox, 0x01},
      {account::kClone, account::kFlagIneligible, 0x04},
      {account::kClone, account::kFlagIncrementalNew, 0x08},
      {account::kClone, account::kFlagPartial, 0x00},
      {account::kHardLink, account::kFlagApprox, 0x01},
      {account::kHardLink, account::kFlagPartial, 0x02},
      {account::kHardLink, account::kFlagIneligible, 0x00},
  };
  for (const Case& c : cases) {
    account::Object o;
    o.Key = {77, 88};
    o.Kind = c.kind;
    o.Private = 4096;
    // The kind shares the flags word with the condition bits, so the exact comparison below also
    // shows that it does not leak into the row's flags.
    o.Flags = c.kind | c.flags;
    const bvx::IncRow r = incRow(o);
    EXPECT_EQ(r.Flags, c.want) << int(c.kind) << " " << c.flags;
    EXPECT_EQ(r.Kind, c.kind);
    EXPECT_EQ(r.KeyA, 77u);
    EXPECT_EQ(r.KeyB, 88);
    EXPECT_EQ(r.Private, 4096u);
  }
}

}  // namespace
}  // namespace brevane::scan
