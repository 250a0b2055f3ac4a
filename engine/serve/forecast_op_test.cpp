/*
 * Sends forecast_series requests through the server with BREVANE_HOME set to the fixture's folder,
 * first two that must be refused, then a valid one.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "serve/serve_test_util.h"

namespace brevane::serve {
namespace {

using nlohmann::json;
using testing::ServeTest;

TEST_F(ServeTest, ForecastSeriesOp) {
  ::setenv("BREVANE_HOME", home_.c_str(), 1);
  EXPECT_EQ(ErrorOf({{"op", "forecast_series"}, {"window", "30m"}}),
            "forecast_series: window must be 6h, 24h, 7d or all, not \"30m\"");
  // 501 is the first value past the upper limit.
  EXPECT_EQ(ErrorOf({{"op", "forecast_series"}, {"points", 501}}),
            "forecast_series: points must be 2 to 500, not 501");
  // No window is given, so the reply shows the default, 24h.
  const json r = Ask({{"op", "forecast_series"}, {"id", 1}, {"points", 3}});
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["schema"], "brevane.forecast_series/1");
  EXPECT_EQ(r["window"], "24h");
  EXPECT_EQ(r["points_requested"], 3);
  EXPECT_EQ(r["state"], "collecting");
  ::unsetenv("BREVANE_HOME");
}

}  // namespace
}  // namespace brevane::serve
