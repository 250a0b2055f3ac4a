#include "app/tree/finish_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevane::kit {
namespace {

using Number = NodeTable::Number;

// A table of orders over one tree of 70 nodes (more than a word of marks):
// node 0 holds 1..3, node 2 holds 4, node 3 holds 69, node 68 holds 5;
// every other node is a leaf.
std::vector<Number> startOfTree() {
  std::vector<Number> kidsOf(70, 0);
  kidsOf[0] = 3;
  kidsOf[2] = 1;
  kidsOf[3] = 1;
  kidsOf[68] = 1;
  std::vector<Number> start{0};
  for (const Number k : kidsOf) start.push_back(start.back() + k);
  return start;
}

// Whatever order lists, and however often, byNumber is every folder once
// by number; listed keeps order's folders as listed.
TEST(FinishFoldersTest, FindsEveryFolderByNumber) {
  constexpr Number kMissing = NodeTable::kMissing;
  struct Case {
    std::string name;
    std::vector<Number> order;
    std::vector<Number> listed;
    bool missing;
  };
  const std::vector<Case> cases = {
      {"rising", {0, 1, 2, 3, 4, 68, 69}, {0, 2, 3, 68}, false},
      {"another order", {68, 1, 3, 0, 2}, {68, 3, 0, 2}, false},
      {"listed twice", {3, 0, 68, 3, 2}, {3, 0, 68, 3, 2}, false},
      {"a folder left out", {3, 0, 3, 68}, {3, 0, 3, 68}, false},
      {"rising, one left out", {0, 2, 68}, {0, 2, 68}, false},
      {"an id without a node", {0, kMissing, 2, 3, 68}, {0, 2, 3, 68}, true},
  };
  const std::vector<Number> start = startOfTree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FinishFolders folders(c.order, start);
    const std::span<const Number> listed = folders.listed();
    EXPECT_EQ(std::vector<Number>(listed.begin(), listed.end()), c.listed);
    const std::span<const Number> byNumber = folders.byNumber();
    EXPECT_EQ(std::vector<Number>(byNumber.begin(), byNumber.end()),
              (std::vector<Number>{0, 2, 3, 68}));
    EXPECT_EQ(folders.missing(), c.missing);
  }
}

}  // namespace
}  // namespace brevane::kit
