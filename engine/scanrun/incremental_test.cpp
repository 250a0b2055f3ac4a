#include "scanrun/incremental.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brevane::scanrun {
namespace {

using namespace std::chrono_literals;

TEST(ReplayBound, GrowsWithTheHistoryBetweenTwoAndFifteenMinutes) {
  const cli::Time now = cli::Time(std::chrono::hours(500000));
  struct Case {
    bool scheduled;
    std::chrono::nanoseconds age;
    std::chrono::nanoseconds bound;
  };
  const Case cases[] = {
      {false, 24h, 0s},     // a manual scan takes the walk's default
      {true, 24h, 15min},   // 36 minutes, capped
      {true, 40min, 2min},  // 1 minute, raised to the minimum
      {true, 4h, 6min},     // 1.5 minutes an hour
      {true, -1h, 2min},    // an index from the future
  };
  for (const Case& c : cases) {
    const std::int64_t created = (now - c.age).time_since_epoch().count();
    const auto got = replayBound(c.scheduled, created, now);
    EXPECT_NEAR(std::chrono::duration<double>(got).count(),
                std::chrono::duration<double>(c.bound).count(), 1e-6)
        << c.scheduled << " " << c.age.count();
  }
}

}  // namespace
}  // namespace brevane::scanrun
