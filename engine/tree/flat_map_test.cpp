#include "tree/flat_map.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace brevane::tree {
namespace {

// Random inserts, overwrites and erases checked against a reference map;
// the small key range forces long probe runs, collisions and wrap-around
// at the end of the table, where backward-shift deletion goes wrong first.
TEST(FlatMap, MatchesReferenceUnderChurn) {
  FlatMap<std::uint32_t, std::uint64_t, 0xFFFFFFFFu> map;
  std::unordered_map<std::uint32_t, std::uint64_t> want;
  std::mt19937 rng(12345);
  for (int step = 0; step < 200'000; ++step) {
    std::uint32_t key = rng() % 3000;
    switch (rng() % 3) {
      case 0:
      case 1: {
        std::uint64_t v = rng();
        map.Set(key, v);
        want[key] = v;
        break;
      }
      case 2:
        EXPECT_EQ(map.Erase(key), want.erase(key) == 1);
        break;
    }
    if (step % 997 == 0) {
      ASSERT_EQ(map.size(), want.size());
      for (std::uint32_t k = 0; k < 3000; ++k) {
        const std::uint64_t* got = map.Find(k);
        auto it = want.find(k);
        ASSERT_EQ(got != nullptr, it != want.end()) << k;
        if (got) {
          ASSERT_EQ(*got, it->second) << k;
        }
      }
    }
  }
}

TEST(FlatMap, EmptyMapFindsAndErasesNothing) {
  FlatMap<std::uint64_t, std::uint32_t, 0> map;
  EXPECT_EQ(map.Find(1), nullptr);
  EXPECT_FALSE(map.Erase(1));
  map.Set(~std::uint64_t{0}, 9);
  EXPECT_EQ(*map.Find(~std::uint64_t{0}), 9u);
}

}  // namespace
}  // namespace brevane::tree
