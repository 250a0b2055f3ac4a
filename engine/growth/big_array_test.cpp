#include "growth/big_array.h"

#include <cstdint>
#include <utility>

#include "gtest/gtest.h"

namespace brevane::growth {
namespace {

TEST(GrowthBigArray, StartsZeroedAndMoves) {
  // Below and above the size that is mapped directly, and not a multiple
  // of its 2 MiB.
  for (std::size_t n :
       {std::size_t{0}, std::size_t{1000}, (std::size_t{5} << 20) / 8 + 3}) {
    BigArray<std::uint64_t> a(n);
    ASSERT_EQ(a.size(), n);
    for (std::size_t i = 0; i < n; i += 4099) EXPECT_EQ(a[i], 0u) << n;
    for (std::uint64_t& x : a) x = 7;
    BigArray<std::uint64_t> b(std::move(a));
    EXPECT_TRUE(a.empty());
    ASSERT_EQ(b.size(), n);
    if (n != 0) {
      EXPECT_EQ(b[n - 1], 7u);
    }
    a = std::move(b);
    EXPECT_EQ(a.size(), n);
    EXPECT_EQ(a.span().size(), n);
  }
}

}  // namespace
}  // namespace brevane::growth
