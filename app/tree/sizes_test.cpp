#include "app/tree/sizes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace brevane::kit {
namespace {

std::vector<double> values(const Sizes& s) { return {s.begin(), s.end()}; }

// Every operation gives what the same one gives on a std::vector, for
// lengths in place (up to two) and on the heap, and across the border.
TEST(SizesTest, ActsAsAVectorInPlaceAndOnTheHeap) {
  const std::vector<std::vector<double>> starts{
      {}, {1}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4, 5, 6}};
  for (const std::vector<double>& start : starts) {
    for (std::size_t to : {0u, 1u, 2u, 3u, 7u}) {
      Sizes s = start;
      std::vector<double> v = start;
      s.resize(to, 9);
      v.resize(to, 9);
      EXPECT_EQ(values(s), v) << start.size() << " to " << to;
      s.push_back(-1);
      v.push_back(-1);
      EXPECT_EQ(values(s), v);
      EXPECT_EQ(s.back(), -1);
      Sizes copy = s;
      copy[0] = 42;
      EXPECT_EQ(values(s), v) << "a copy is its own value";
      Sizes moved = std::move(copy);
      EXPECT_EQ(moved[0], 42);
      EXPECT_TRUE(copy.empty());  // NOLINT: moved-from is empty
      moved = s;
      EXPECT_EQ(moved, s);
      s = Sizes(to, 3);
      EXPECT_EQ(values(s), std::vector<double>(to, 3));
      s = {4, 5};
      EXPECT_EQ(values(s), (std::vector<double>{4, 5}));
    }
  }
  EXPECT_EQ(values(Sizes::pair(4, 5)), (std::vector<double>{4, 5}));
  EXPECT_NE((Sizes{1, 2}), (Sizes{1, 2, 0}));
  EXPECT_NE((Sizes{1}), (Sizes{2}));
}

}  // namespace
}  // namespace brevane::kit
