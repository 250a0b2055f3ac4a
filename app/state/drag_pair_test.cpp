/*
 * Checks DragPairAt with one table of pointer positions and bar layouts, all against the same
 * three candidates. Each row gives the expected pair and fraction, or none where the input has to
 * be turned down; the empty candidate list is tried after the loop.
 */
#include "app/state/drag_pair.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::model {
namespace {

TEST(DragPairTest, PairAndFractionAlongTheBar) {
  // Five stops evenly along the bar; the compared stop is 1, so the
  // shown stop may be 2, 3 or 4.
  const std::vector<double> even{0, 0.25, 0.5, 0.75, 1};
  const std::vector<int> candidates{2, 3, 4};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double p;
    std::vector<double> positions;
    std::optional<DragPair> want;
  } cases[] = {
      {"left of the first candidate", 0.1, even, DragPair{2, 2, 1}},
      {"on the first candidate", 0.5, even, DragPair{2, 2, 1}},
      {"half-way", 0.625, even, DragPair{2, 3, 0.5}},
      {"exactly on a later candidate", 0.75, even, DragPair{2, 3, 1}},
      {"a fifth past a candidate", 0.8, even, DragPair{3, 4, 0.2}},
      {"right of the last, clamped onto it", 7, even, DragPair{3, 4, 1}},
      {"not a number", nan, even, DragPair{2, 2, 1}},
      {"two stops on one spot", 0.5, {0, 0.25, 0.5, 0.5, 1}, DragPair{2, 2, 1}},
      {"positions that fall back",
       0.6,
       {0, 0.25, 0.5, 0.9, 0.7},
       DragPair{2, 3, 0.25}},
      {"a candidate without a position", 0.5, {0, 0.25, 0.5}, std::nullopt},
      {"a position that is not finite",
       0.5,
       {0, 0.25, 0.5, nan, 1},
       std::nullopt},
  };
  // The row that falls back, traced: the span is 0.5 to 0.7, stop 3 at 0.9 is the first at or past
  // 0.6, and (0.6 - 0.5) / (0.9 - 0.5) gives 0.25.
  for (const Case& c : cases) {
    const std::optional<DragPair> got =
        DragPairAt(c.p, c.positions, candidates);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->a, c.want->a) << c.what;
    EXPECT_EQ(got->b, c.want->b) << c.what;
    // (0.8 - 0.75) / 0.25 need not be exactly 0.2 in floating point, hence the tolerance.
    EXPECT_NEAR(got->fraction, c.want->fraction, 1e-12) << c.what;
  }
  EXPECT_FALSE(DragPairAt(0.5, even, {})) << "no candidates";
}

}  // namespace
}  // namespace brevane::model
