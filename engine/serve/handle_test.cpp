/*
 * Checks which texts ParseHandle refuses and that both halves carry the full 32-bit range.
 */
#include "serve/handle.h"

#include <gtest/gtest.h>

namespace brevane::serve {
namespace {

TEST(Handle, ParsesOnlyTwoUnsignedDecimals) {
  // 4294967296 is 2^32, one past the largest value, and is tried in each half.
  for (const char* bad :
       {"x:1", "1", "1:", ":1", "-1:0", "+1:0", "4294967296:0", "0:4294967296",
        "1:2:3", " 1:2", "1:2 ", "", ":", "0x1:0", "1.0:0"}) {
    EXPECT_FALSE(ParseHandle(bad)) << bad;
  }
  auto h = ParseHandle("007:0");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->index, 7u);
  EXPECT_EQ(h->node, 0u);
  h = ParseHandle("4294967295:4294967295");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->index, 4294967295u);
  EXPECT_EQ(h->node, 4294967295u);
  EXPECT_EQ(HandleText(4294967295u, 12), "4294967295:12");
}

}  // namespace
}  // namespace brevane::serve
