#include "report/path_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace brevane::report {
namespace {

int Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

TEST(PathTree, PathsJoinAsTextDoes) {
  PathTree t;
  const int slash = t.Root("/");
  const int home = t.Root("/home/ann");
  EXPECT_EQ(t.Path(t.Child(slash, "usr")), "/usr");
  EXPECT_EQ(t.Path(t.Child(t.Child(home, "src"), "(files)")),
            "/home/ann/src/(files)");
  EXPECT_EQ(t.Path(home), "/home/ann");
}

// Every pair compares as its spelled-out paths do, over names chosen to
// sort on either side of the slash ("a-b", "a.b" before "a/", "a0" after),
// prefixes of each other, equal names under different parents, parts
// named like real folders and several roots.
TEST(PathTree, ComparesAsTheSpelledOutPaths) {
  const std::vector<std::string> names = {
      "a", "a-b", "a.b", "a0", "ab", "b", "(files)", "(rest)", "\xff", ""};
  std::mt19937 rng(7);
  PathTree t;
  std::vector<int> nodes = {t.Root("/"), t.Root("/a"), t.Root("/a/b")};
  for (int i = 0; i < 400; ++i) {
    const int parent = nodes[rng() % nodes.size()];
    nodes.push_back(t.Child(parent, names[rng() % names.size()]));
  }
  // A deep chain as well, where the jumps matter.
  int deep = nodes[3];
  for (int i = 0; i < 300; ++i) {
    deep = t.Child(deep, names[i % 3]);
    if (i % 50 == 0) nodes.push_back(deep);
  }
  nodes.push_back(deep);
  for (int a : nodes) {
    for (int b : nodes) {
      ASSERT_EQ(t.Compare(a, b), Sign(t.Path(a).compare(t.Path(b))))
          << t.Path(a) << " vs " << t.Path(b);
    }
  }
}

}  // namespace
}  // namespace brevane::report
