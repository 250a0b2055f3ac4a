#include "app/tree/kid_list.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace brevane::kit {
namespace {

// Lists that grow past their room give their old room back to the chunk
// still being cut from, and those made on a thread that has ended are let
// go on another: the room of a list must stay as long as the list does,
// whatever was given back around it.
TEST(KidListTest, ListsGrowAndOutliveTheThreadsThatMadeThem) {
  auto idOf = [](int t, int i) {
    return SharedText("thread " + std::to_string(t) + " kid number " +
                      std::to_string(i));
  };
  // From lists within one chunk to lists that need a room of their own.
  const int sizes[] = {1, 7, 64, 300, 2000};
  std::vector<std::vector<KidList>> made(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        for (int size : sizes) {
          KidList kids;  // grown one at a time, as a list without room
          for (int i = 0; i < size; ++i) kids.push_back(idOf(t, i));
          KidList copy = kids;  // a copy made while the chunk is cut
          made[t].push_back(std::move(round % 2 == 0 ? kids : copy));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 3; ++t) {
    ASSERT_EQ(made[t].size(), 5 * std::size(sizes));
    for (std::size_t l = 0; l < made[t].size(); ++l) {
      const KidList& kids = made[t][l];
      ASSERT_EQ(kids.size(), sizes[l % std::size(sizes)]);
      for (int i = 0; i < static_cast<int>(kids.size()); ++i) {
        EXPECT_EQ(kids[i], idOf(t, i));
      }
    }
  }
  // Every other list goes first, on this thread; the rest stay whole.
  for (auto& lists : made) {
    for (std::size_t l = 0; l < lists.size(); l += 2) lists[l] = KidList();
  }
  for (int t = 0; t < 3; ++t) {
    for (std::size_t l = 1; l < made[t].size(); l += 2) {
      ASSERT_EQ(made[t][l].size(), sizes[l % std::size(sizes)]);
      EXPECT_EQ(made[t][l].back(), idOf(t, sizes[l % std::size(sizes)] - 1));
    }
  }
}

}  // namespace
}  // namespace brevane::kit
