/*
 * Checks both path tests against two small indexes written to a temporary folder: one of a home
 * folder and one of its Documents folder. The home index marks Documents as left out, while the
 * Documents index has read it, so the answer changes with the roots passed in. The fixture builds
 * and opens both indexes before each test, and the roots in the tests point into them.
 */
#include "report/unread.h"

#include <gtest/gtest.h>

#include "report/test_tree.h"

namespace brevane::report {
namespace {

using store::testing::TempDir;
using testing::OpenIndex;
using testing::TDir;
using testing::WriteTree;

constexpr std::uint64_t kUnreadable = bvx::kFlagInaccessible;
constexpr std::uint64_t kLeftOut = bvx::kFlagExcluded;

class UnreadTest : public ::testing::Test {
 protected:
  // The second field of an entry is the position of its parent in the list: x has 2 and lies in
  // Locked, deep has 4 and lies in Code. The extra 0x2 on deep shows that the whole flag word
  // comes back, not just the two tested bits.
  void SetUp() override {
    // The root's own flags say inaccessible: they must never count.
    auto home =
        WriteTree(tmp_.path(), "home.bvx", "/Users/a",
                  {{"/Users/a", -1, 0, {}, 0, 0, kUnreadable},
                   {"Documents", 0, 4096, {}, 0, 0, kLeftOut},
                   {"Locked", 0, 4096, {}, 0, 0, kUnreadable | kLeftOut},
                   {"x", 2, 4096},
                   {"Code", 0, 8192},
                   {"deep", 4, 4096, {}, 0, 0, kLeftOut | 0x2}});
    auto docs = WriteTree(tmp_.path(), "docs.bvx", "/Users/a/Documents",
                          {{"/Users/a/Documents"},
                           {"Private", 0, 4096, {}, 0, 0, kLeftOut},
                           {"Notes", 0, 8192}});
    home_ = OpenIndex(home.path);
    docs_ = OpenIndex(docs.path);
  }

  // Declared before the indexes, so it is destroyed after them and the folder outlives the open
  // files.
  TempDir tmp_;
  std::optional<bvx::Index> home_, docs_;
};

TEST_F(UnreadTest, FirstUnreadFolderOfTheDeepestRoot) {
  const std::vector<Root> outer{{&*home_, "/Users/a", 0}};
  const std::vector<Root> both{{&*home_, "/Users/a", 0},
                               {&*docs_, "/Users/a/Documents", 0}};
  struct Case {
    const std::vector<Root>* roots;
    std::string path;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {&outer, "/Users/a/Documents", kLeftOut},
      {&outer, "/Users/a/Documents/sub/file", kLeftOut},
      {&outer, "/Users/a/Locked/x", kUnreadable | kLeftOut},
      {&outer, "/Users/a/Code", std::nullopt},
      {&outer, "/Users/a/Code/deep/z", kLeftOut | 0x2},
      {&outer, "/Users/a", std::nullopt},  // the root itself
      {&outer, "/Users/a/", std::nullopt},
      {&outer, "/Users/a/Missing/Documents", std::nullopt},
      {&outer, "/Users/a//Documents", std::nullopt},  // empty component
      {&outer, "/Users/b/Documents", std::nullopt},   // no covering root
      {&outer, "/Users/ab/Documents", std::nullopt},
      {&both, "/Users/a/Documents/Notes", std::nullopt},
      {&both, "/Users/a/Documents", std::nullopt},  // the nested root
      {&both, "/Users/a/Documents/Private/y", kLeftOut},
      {&both, "/Users/a/Locked", kUnreadable | kLeftOut},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unreadIn(*c.roots, c.path), c.want) << c.path;
  }
}

TEST_F(UnreadTest, MeasuredByNested) {
  // Notes/x is not in this index, yet it counts as measured: Notes resolves without a flag, x does
  // not resolve, and the root covers the path.
  const std::vector<Root> nested{{&*docs_, "/Users/a/Documents", 0}};
  EXPECT_TRUE(measuredByNested(nested, "/Users/a/Documents"));
  EXPECT_TRUE(measuredByNested(nested, "/Users/a/Documents/Notes/x"));
  EXPECT_FALSE(measuredByNested(nested, "/Users/a/Documents/Private"));
  EXPECT_FALSE(measuredByNested(nested, "/Users/a/Documents/Private/y"));
  EXPECT_FALSE(measuredByNested(nested, "/Users/a/Code"));
  EXPECT_FALSE(measuredByNested({}, "/Users/a/Documents"));
}

}  // namespace
}  // namespace brevane::report
