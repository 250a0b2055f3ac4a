/*
 * Checks the path helpers for roots against literal tables and small index files written on the
 * spot. Within, Outermost and Covering are fed plain path text, so they need no file. NodePath
 * reads records, so its test writes, opens and closes a tree for each spelling of the root.
 */
#include "report/roots.h"

#include <gtest/gtest.h>

#include "report/test_tree.h"

namespace brevane::report {
namespace {

using store::testing::TempDir;
using testing::OpenIndex;
using testing::TDir;
using testing::WriteTree;

// A prefix counts only when it ends at a component border: "/Users/ab" starts with "/Users/a", but
// the next byte is "b", not a slash.
TEST(WithinTest, ByteComparisonWithoutCleaning) {
  struct Case {
    std::string_view path, dir;
    bool want;
  } cases[] = {
      {"/Users/a", "/Users/a", true},
      {"/Users/a/b", "/Users/a", true},
      {"/Users/ab", "/Users/a", false},
      {"/Users", "/Users/a", false},
      {"/anything", "/", true},
      {"/", "/", true},
      {"", "/", false},
      {"relative", "/", false},
      {"/Users/a/b", "/Users/a/", false},  // a dir ending in "/" holds itself
      {"/Users/a/", "/Users/a/", true},
      {"/Users/a//b", "/Users/a", true},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Within(c.path, c.dir), c.want) << c.path << " in " << c.dir;
  }
}

// Path is only a tag here: it tells two entries with the same Root apart, which shows which one
// was kept.
store::Entry E(std::string root, std::string path) {
  store::Entry e;
  e.Root = std::move(root);
  e.Path = std::move(path);
  return e;
}

std::vector<std::string> RootPaths(const std::vector<store::Entry>& list) {
  std::vector<std::string> out;
  for (const store::Entry& e : list) out.push_back(e.Path);
  return out;
}

// In the "/" case nested entries stand both before and after their outer one, so an entry has to
// be compared with all kept roots, not just the earlier ones.
TEST(OutermostTest, SplitsNestedRootsKeepingNewestOfEach) {
  using V = std::vector<std::string>;
  struct Case {
    std::string name;
    std::vector<store::Entry> in;
    V outer, nested;
  } cases[] = {
      {"nested below home",
       {E("/Users/a", "1"), E("/Users/a/Code", "2")},
       V{"1"},
       V{"2"}},
      {"everything below /",
       {E("/Users/a/Code", "1"), E("/", "2"), E("/Users/a", "3")},
       V{"2"},
       V{"1", "3"}},
      {"older generation dropped",
       {E("/Users/a", "new"), E("/Users/a", "old"), E("/opt", "3")},
       V{"new", "3"},
       V{}},
      {"sibling prefix is not nesting",
       {E("/Users/ab", "1"), E("/Users/a", "2")},
       V{"1", "2"},
       V{}},
      {"empty", {}, V{}, V{}},
  };
  for (const Case& c : cases) {
    RootSplit split = Outermost(c.in);
    EXPECT_EQ(RootPaths(split.Outer), c.outer) << c.name;
    EXPECT_EQ(RootPaths(split.Nested), c.nested) << c.name;
  }
}

TEST(NodePathTest, JoinsAncestorNames) {
  TempDir tmp;
  for (std::string root : {"/", "/data/", "/data"}) {
    auto built = WriteTree(tmp.path(), "t.bvx", root,
                           {{root}, {"Users", 0, 4096}, {"a b", 1, 8192}});
    bvx::Index index = OpenIndex(built.path);
    // The join never doubles a slash: "/data/" and "/data" both give "/data/Users". Node 0 returns
    // the root as written, closing slash included.
    const std::string base = root == "/" ? "" : "/data";
    EXPECT_EQ(NodePath(index, root, 0).value(), root);
    EXPECT_EQ(NodePath(index, root, built.ids[1]).value(), base + "/Users");
    EXPECT_EQ(NodePath(index, root, built.ids[2]).value(), base + "/Users/a b");
    auto bad = NodePath(index, root, 99);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "bvx: node has no path to the root");
    ASSERT_TRUE(index.Close());
  }
}

TEST(CoveringTest, LongestRootFirstAmongEqual) {
  std::vector<Root> roots{{nullptr, "/", 0},
                          {nullptr, "/Users/a", 0},
                          {nullptr, "/Users/a/Library", 0},
                          {nullptr, "/Users/a", 1}};
  // Compared by address, since roots[1] and roots[3] share a path and only the pointer shows that
  // the first one won.
  EXPECT_EQ(Covering(roots, "/Users/a/Library/Caches"), &roots[2]);
  EXPECT_EQ(Covering(roots, "/Users/a/Code"), &roots[1]);
  EXPECT_EQ(Covering(roots, "/etc"), &roots[0]);
  EXPECT_EQ(Covering(std::span<const Root>(roots).subspan(1), "/etc"), nullptr);
}

}  // namespace
}  // namespace brevane::report
