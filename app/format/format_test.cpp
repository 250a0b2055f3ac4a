/*
 * Checks the size texts at the points where their form changes. The tables put values on both
 * sides of a unit step and at the ends of the integer ranges. The signed and shared cases cover
 * zero, equality and the minus sign.
 */
#include "app/format/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace brevane::kit {
namespace {

TEST(FormatTest, Size) {
  const struct {
    std::uint64_t bytes;
    const char* want;
  } cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1 KB"},
      {1500, "1.5 KB"},
      {999949, "999.9 KB"},
      {999950, "1 MB"},  // the unit steps up on the rounded value
      {1500000, "1.5 MB"},
      {1234567890, "1.2 GB"},
      {2000000000000, "2 TB"},
      {std::numeric_limits<std::uint64_t>::max(), "18.4 EB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Format::size(c.bytes), c.want) << c.bytes;
}

// 99,960 bytes is 99.96 KB, which one decimal already makes 100, so the decimal goes; 999,600
// rounds to 1000 KB and so moves on to 1 MB.
TEST(FormatTest, Compact) {
  const struct {
    std::uint64_t bytes;
    const char* want;
  } cases[] = {
      {999, "999 B"},
      {1500, "1.5 KB"},
      {99940, "99.9 KB"},
      {123456789, "123 MB"},
      {999600, "1 MB"},
      {99960, "100 KB"},
      {std::numeric_limits<std::uint64_t>::max(), "18.4 EB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format::compact(c.bytes), c.want) << c.bytes;
  }
}

TEST(FormatTest, Signed) {
  EXPECT_EQ(Format::signedSize(0, false), "0 B");
  EXPECT_EQ(Format::signedSize(0, true), "0 B");
  EXPECT_EQ(Format::signedSize(1500, false), "+1.5 KB");
  EXPECT_EQ(Format::signedSize(1500, true), "\u2265 +1.5 KB");
  EXPECT_EQ(Format::signedSize(-1500, true), "\u22121.5 KB");
  // The magnitude here is 2^63, one more than int64 can hold.
  EXPECT_EQ(Format::signedSize(std::numeric_limits<std::int64_t>::min(), false),
            "\u22129.2 EB");
}

TEST(FormatTest, Shared) {
  EXPECT_EQ(Format::shared(3000, 1000), "(+2 KB shared)");
  EXPECT_EQ(Format::shared(1000, 1000), std::nullopt);
  EXPECT_EQ(Format::shared(1000, 3000), std::nullopt);
}

}  // namespace
}  // namespace brevane::kit
