/*
 * Feeds the same inserts to a GenerationSet and a std::set and compares them, then tries range
 * insert, copy, assignment and move on each result, and equality last.
 */
#include "app/tree/generation_set.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace brevane::kit {
namespace {

// Any order of insertion, repeats included, gives the set std::set gives.
TEST(GenerationSetTest, HoldsEachIndexOnceInOrder) {
  const std::vector<std::vector<int>> cases{
      {}, {0}, {3, 1, 2}, {2, 2, 0, 2}, {-1, 7, -1, 0}, {5, 4, 3, 2, 1, 0}};
  for (const std::vector<int>& inserts : cases) {
    GenerationSet set;
    std::set<int> want;
    for (int g : inserts) {
      set.insert(g);
      want.insert(g);
    }
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()),
              std::vector<int>(want.begin(), want.end()));
    EXPECT_EQ(set.empty(), want.empty());
    // The probes run from -2 to 7, so they take in every inserted value and at least one that is
    // absent.
    for (int g = -2; g < 8; ++g) EXPECT_EQ(set.contains(g), want.contains(g));
    // No case holds 9, so the merge must keep it beside the added ones.
    GenerationSet merged{9};
    merged.insert(set.begin(), set.end());
    want.insert(9);
    EXPECT_EQ(std::vector<int>(merged.begin(), merged.end()),
              std::vector<int>(want.begin(), want.end()));
    // Copies and moves keep the value and share nothing with the source.
    const std::vector<int> held(set.begin(), set.end());
    GenerationSet copy = set;
    GenerationSet assigned{4};
    assigned = set;
    GenerationSet moved = std::move(copy);
    // No case holds 11, so this insert must change set, even an empty one, and leave moved and
    // assigned as they were.
    set.insert(11);
    EXPECT_EQ(std::vector<int>(moved.begin(), moved.end()), held);
    EXPECT_EQ(std::vector<int>(assigned.begin(), assigned.end()), held);
    EXPECT_NE(moved, set);
  }
  EXPECT_EQ((GenerationSet{2, 0, 2}), (GenerationSet{0, 2}));
  EXPECT_NE((GenerationSet{0}), (GenerationSet{}));
}

}  // namespace
}  // namespace brevane::kit
