#include "large/select.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brevane::large {
namespace {

constexpr std::uint64_t kSelectMiB = 1 << 20;

Row Sel(std::string name, std::uint64_t alloc) {
  return Row{std::move(name), alloc, alloc, alloc, alloc, 0};
}

std::vector<std::string> SelectedNames(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.Name);
  return out;
}

TEST(Threshold, Table) {
  Settings defaults;
  Settings tiny{.LargeFileFloor = 1, .LargeDivisor = 1000};
  Settings zeros{.LargeFileFloor = 0, .LargeDivisor = 0, .FileCoveragePct = 0};
  struct Case {
    std::uint64_t reference;
    Settings settings;
    std::uint64_t want;
  } cases[] = {
      {10'000'000, defaults, kSelectMiB},  // the floor beats 10,000
      {2'000'000'000'000, defaults, 2'000'000'000},
      {0, defaults, kSelectMiB},
      {0, Settings{.LargeFileFloor = 1}, 1},
      {1001, tiny, 2},  // rounds up
      {1000, tiny, 1},
      {0, zeros, kSelectMiB},  // zeros are the defaults, never a division by 0
      {UINT64_MAX, tiny, UINT64_MAX / 1000 + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threshold(c.reference, c.settings), c.want) << c.reference;
  }
}

TEST(CoverageTarget, Table) {
  struct Case {
    std::uint64_t total;
    std::uint8_t pct;
    std::uint64_t want;
  } cases[] = {
      {10 * kSelectMiB, 90, 9'437'184},
      {0, 90, 0},
      {99, 90, 90},  // 89.1 rounds up
      {100, 90, 90},
      {1, 1, 1},
      {12345, 100, 12345},
      {12345, 0, 11111},              // 0 means 90
      {12345, 150, 11111},            // so does anything above 100
      {UINT64_MAX, 100, UINT64_MAX},  // no overflow of total * pct
      {UINT64_MAX, 90, UINT64_MAX / 100 * 90 + (15 * 90 + 99) / 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coverageTarget(c.total, c.pct), c.want)
        << c.total << " at " << int(c.pct);
  }
}

TEST(Selected, TakesTheRowThatReachesTheTarget) {
  // 5 MiB alone and 5 + 3 MiB are below 9 MiB, so the 2 MiB row is taken.
  auto rows = selected({Sel("two", 2 * kSelectMiB), Sel("five", 5 * kSelectMiB),
                        Sel("three", 3 * kSelectMiB)},
                       10 * kSelectMiB, 90);
  EXPECT_EQ(SelectedNames(rows),
            (std::vector<std::string>{"five", "three", "two"}));

  // 8 + 1 MiB reaches 9 MiB exactly: the last 1 MiB row is not needed.
  rows = selected(
      {Sel("a", kSelectMiB), Sel("b", 8 * kSelectMiB), Sel("c", kSelectMiB)},
      10 * kSelectMiB, 90);
  EXPECT_EQ(SelectedNames(rows), (std::vector<std::string>{"b", "a"}));
}

TEST(Selected, EdgeTotals) {
  std::vector<Row> rows = {Sel("a", 10), Sel("b", 20), Sel("c", 30)};
  EXPECT_TRUE(selected(rows, 0, 90).empty());
  // Coverage 100: rows until their sum reaches the total...
  EXPECT_EQ(SelectedNames(selected(rows, 50, 100)),
            (std::vector<std::string>{"c", "b"}));
  // ...or all of them when they sum to less.
  EXPECT_EQ(SelectedNames(selected(rows, 1000, 100)),
            (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_TRUE(selected({}, 1000, 90).empty());
  // A sum that would wrap around stops at the first huge row.
  EXPECT_EQ(SelectedNames(selected({Sel("x", UINT64_MAX), Sel("y", UINT64_MAX)},
                                   UINT64_MAX, 100)),
            (std::vector<std::string>{"x"}));
}

TEST(Selected, EqualSizesSortByNameBytes) {
  // Names are bytes: 0xFF sorts after every ASCII letter, "a" before "ab".
  auto rows = selected(
      {Sel("\xff", 5), Sel("b", 5), Sel("ab", 5), Sel("a", 5), Sel("z", 6)},
      UINT64_MAX, 100);
  EXPECT_EQ(SelectedNames(rows),
            (std::vector<std::string>{"z", "a", "ab", "b", "\xff"}));
}

}  // namespace
}  // namespace brevane::large
