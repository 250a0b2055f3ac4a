/*
 * Pins the tag format in both directions, then the edges of what bytes accepts.
 */
#include "app/settings/history_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace brevane::kit::HistoryBudget {
namespace {

TEST(HistoryBudgetTest, TagsReadBackAsTheirBytes) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The five choices, then amounts that match none, such as 0, one byte above a choice and the
  // largest 64-bit value.
  const struct {
    std::uint64_t bytes;
    const char* tag;
  } cases[] = {
      {250'000'000, "250MB"},          {500'000'000, "500MB"},
      {1'000'000'000, "1GB"},          {2'000'000'000, "2GB"},
      {5'000'000'000, "5GB"},          {0, "0B"},
      {3'000'000'000, "3000000000B"},  {500'000'001, "500000001B"},
      {kMax, "18446744073709551615B"},
  };
  for (const auto& c : cases) {
    // Both directions, so that a tag shown for a budget reads back as the same number.
    EXPECT_EQ(tag(c.bytes), c.tag);
    EXPECT_EQ(bytes(c.tag), c.bytes) << c.tag;
  }
}

TEST(HistoryBudgetTest, ReadsGigabytesMegabytesAndBytesAndRefusesTheRest) {
  // No value marks a tag that must be refused. 18446744073GB still fits in 64 bits, while one more
  // GB passes 18446744073709551615. "1.0000005MB" has a seventh fraction digit, below one byte, so
  // it gives exactly 1000000.
  const struct {
    const char* tag;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"2GB", 2'000'000'000},
      {"250MB", 250'000'000},
      {"1.5GB", 1'500'000'000},
      {"0.0000000019GB", 1},  // below a byte is cut
      {"1.0000005MB", 1'000'000},
      {".5MB", 500'000},
      {"18446744073GB", 18'446'744'073'000'000'000u},
      {"18446744074GB", std::nullopt},  // beyond 64 bits
      {"18446744073709551616B", std::nullopt},
      {"500KB", std::nullopt},  // once read as 500 MB
      {"abcGB", std::nullopt},
      {"-1GB", std::nullopt},
      {"+1GB", std::nullopt},
      {"1e3MB", std::nullopt},
      {"1.5B", std::nullopt},
      {"GB", std::nullopt},
      {".GB", std::nullopt},
      {"1..5GB", std::nullopt},
      {"1 GB", std::nullopt},
      {"2gb", std::nullopt},
      {"", std::nullopt},
      {"default", std::nullopt},
  };
  for (const auto& c : cases) {
    const Result<std::uint64_t> got = bytes(c.tag);
    if (c.bytes) {
      EXPECT_EQ(got, *c.bytes) << c.tag;
    } else {
      // Printed only when the check fails, to show which number the tag was taken for.
      EXPECT_FALSE(got) << c.tag << " gave " << got.value_or(0);
    }
  }
}

}  // namespace
}  // namespace brevane::kit::HistoryBudget
