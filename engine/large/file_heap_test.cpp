/*
 * Checks which rows a heap keeps when it is full and which ones prune hands out. The helpers build
 * names that sort like their numbers and rows whose fields differ, and the tests compare names
 * after sorting, because the heap's own order is not a sorted one. Sizes sit on or one byte beside
 * a limit, so an off-by-one in a comparison shows.
 */
#include "large/file_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "large/select.h"

namespace brevane::large {
namespace {

constexpr std::uint64_t kHeapMiB = 1 << 20;

// Zero padding makes byte order match number order: f0999 sorts before f1000, while an unpadded
// f999 would sort after it.
std::string NameOf(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "f%04d", i);
  return buf;
}

std::vector<std::string> SortedNames(const fileHeap& heap) {
  std::vector<std::string> out;
  for (const Row& r : heap.rows()) out.push_back(r.Name);
  std::sort(out.begin(), out.end());
  return out;
}

void Offer(fileHeap& heap, const std::string& name, std::uint64_t alloc,
           std::uint64_t flags = 0) {
  // Logical and Exclusive differ from alloc so that swapped arguments would show. alloc must be at
  // least 1, or alloc - 1 wraps.
  heap.offer(name, alloc, alloc - 1, alloc, alloc / 2, flags);
}

TEST(FileHeap, KeepsTheFirstThousandNamesOfEqualFiles) {
  std::vector<int> order(1001);
  for (int i = 0; i < 1001; ++i) order[i] = i;
  for (unsigned seed : {0u, 1u, 2u}) {
    // Ascending, descending and shuffled offers keep the same rows.
    if (seed == 1) std::reverse(order.begin(), order.end());
    // Shuffles the already reversed order; the fixed generator seed makes the run repeatable.
    if (seed == 2) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    fileHeap heap;
    // All sizes tie, so f1000, the greatest name, must go: offered last it is refused, offered
    // first it is popped when f0000 arrives.
    for (int i : order) Offer(heap, NameOf(i), 2 * kHeapMiB);
    ASSERT_EQ(heap.size(), fileHeap::kMaxRows);
    std::vector<std::string> want;
    for (int i = 0; i < 1000; ++i) want.push_back(NameOf(i));
    EXPECT_EQ(SortedNames(heap), want) << "order " << seed;
    EXPECT_EQ(heap.top().Name, NameOf(999));
  }
}

TEST(FileHeap, FullHeapTakesOnlyStrongerFiles) {
  fileHeap heap;
  // Sizes grow with i, which makes f0000 the weakest row at exactly 2 MiB.
  for (int i = 0; i < 1000; ++i) Offer(heap, NameOf(i), 2 * kHeapMiB + i);
  EXPECT_EQ(heap.top().Name, NameOf(0));
  EXPECT_FALSE(heap.mayTake(2 * kHeapMiB - 1));
  // At equal size the name decides, so the answer must stay true.
  EXPECT_TRUE(heap.mayTake(2 * kHeapMiB));

  Offer(heap, "smaller", 2 * kHeapMiB - 1);
  Offer(heap, "f9999", 2 * kHeapMiB);    // equal size, greater name
  Offer(heap, NameOf(0), 2 * kHeapMiB);  // equal size, equal name
  EXPECT_EQ(heap.top().Name, NameOf(0));
  EXPECT_EQ(heap.size(), 1000u);

  // Sorts before f0000 at the same size, so it replaces that row.
  Offer(heap, "a-wins-the-tie", 2 * kHeapMiB, kRowApprox);
  EXPECT_EQ(heap.top().Name, "a-wins-the-tie");
  EXPECT_EQ(heap.top().Flags, kRowApprox);
  EXPECT_EQ(heap.top().Logical, 2 * kHeapMiB - 1);
  EXPECT_EQ(heap.top().Exclusive, kHeapMiB);
  Offer(heap, "big", 100 * kHeapMiB);
  EXPECT_EQ(heap.size(), 1000u);
  auto names = SortedNames(heap);
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "big"));
  EXPECT_FALSE(std::binary_search(names.begin(), names.end(), NameOf(0)));
}

TEST(FileHeap, PruneDropsRowsBelowTheFolderFloor) {
  fileHeap heap;
  // 1,500 MiB of direct bytes: the floor is 1,500 MiB / 1,000 > 1 MiB.
  std::uint64_t direct = 1500 * kHeapMiB;
  std::uint64_t floor = threshold(direct, Settings{});
  ASSERT_EQ(floor, 1500 * kHeapMiB / 1000);
  Offer(heap, "under", floor - 1);
  Offer(heap, "at", floor);
  Offer(heap, "huge", 1000 * kHeapMiB);
  // The coverage target is 1,350 MiB, more than both remaining rows hold together, so the floor
  // alone decides what is dropped.
  auto rows = heap.prune(direct, 0, Settings{});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, "huge");
  EXPECT_EQ(rows[1].Name, "at");
  EXPECT_TRUE(heap.empty());

  // Files under the absolute floor never become rows either.
  Offer(heap, "small", kHeapMiB - 1);
  EXPECT_TRUE(heap.prune(kHeapMiB - 1, 0, Settings{}).empty());
}

TEST(FileHeap, PruneCoversDirectAndSharedBytes) {
  auto fill = [](fileHeap& heap) {
    // With 10 MiB of direct bytes the floor stays at 1 MiB, which a and c just reach. Every prune
    // empties the heap, hence the refills.
    Offer(heap, "a", kHeapMiB);
    Offer(heap, "b", 8 * kHeapMiB);
    Offer(heap, "c", kHeapMiB);
  };
  fileHeap heap;
  fill(heap);
  // 9 MiB of 10 are covered by b and a.
  EXPECT_EQ(heap.prune(10 * kHeapMiB, 0, Settings{}).size(), 2u);
  // Shared entries raise the total the rows must cover.
  fill(heap);
  // The target is now 18 MiB, above the 10 MiB held, so all rows stay.
  EXPECT_EQ(heap.prune(10 * kHeapMiB, 10 * kHeapMiB, Settings{}).size(), 3u);
  // Coverage from the settings; 0 is the default 90.
  fill(heap);
  // 80 percent of 10 MiB is 8 MiB, which b covers alone.
  EXPECT_EQ(
      heap.prune(10 * kHeapMiB, 0, Settings{.FileCoveragePct = 80}).size(), 1u);
  fill(heap);
  EXPECT_EQ(heap.prune(10 * kHeapMiB, 0, Settings{.FileCoveragePct = 0}).size(),
            2u);
}

}  // namespace
}  // namespace brevane::large
