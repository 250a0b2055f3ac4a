#include "bridge/zeroed_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brevane::bridge {
namespace {

TEST(ZeroedPages, ComeZeroedAndWritableAtEverySize) {
  // Below a page, a few pages, and past the 2 MiB where huge pages apply.
  for (std::size_t bytes : {std::size_t{100}, std::size_t{5} << 12,
                            (std::size_t{2} << 20) + 4096}) {
    SCOPED_TRACE(bytes);
    ZeroedPages pages = MapZeroedPages(bytes);
    ASSERT_TRUE(pages);
    auto* p = static_cast<unsigned char*>(pages.get());
    EXPECT_TRUE(
        std::all_of(p, p + bytes, [](unsigned char c) { return c == 0; }));
    std::fill(p, p + bytes, 0xAB);
    EXPECT_EQ(p[bytes - 1], 0xAB);
  }
  EXPECT_FALSE(MapZeroedPages(0));
}

// A vector that grows from operator new's blocks into mapped ones and back
// keeps its elements, and every block goes back the way it came (the
// sanitizers see a mismatch).
TEST(PrefaultedAllocator, GrowsAcrossTheMappedSizeKeepingItsElements) {
  std::vector<std::uint64_t, PrefaultedAllocator<std::uint64_t>> v;
  const std::size_t n = kPrefaultedFrom / sizeof(std::uint64_t) * 3;
  for (std::size_t i = 0; i < n; ++i) v.push_back(i * 7);
  for (std::size_t i = 0; i < n; i += 997) ASSERT_EQ(v[i], i * 7);
  v.resize(10);
  v.shrink_to_fit();
  EXPECT_EQ(v[9], 63u);
}

}  // namespace
}  // namespace brevane::bridge
