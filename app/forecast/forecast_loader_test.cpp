#include "app/forecast/forecast_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace brevane::kit {
namespace {

// A fetch that counts its calls and answers when the test says so.
struct FakeFetch {
  struct Call {
    std::string window;
    int points = 0;
    ForecastLoader::Done done;
  };
  std::vector<Call> calls;
  bool answerAtOnce = true;
  bool fail = false;

  ForecastLoader::Fetch fetch() {
    return [this](const std::string& window, int points,
                  ForecastLoader::Done done) {
      calls.push_back({window, points, std::move(done)});
      if (answerAtOnce) answer(calls.size() - 1);
    };
  }
  void answer(std::size_t i) {
    auto done = std::move(calls[i].done);
    if (fail) return done(Fail("engine exited: status 1"));
    done(ForecastSeries{.window = calls[i].window,
                        .capacity = static_cast<double>(i)});
  }
};

// The capacity of the series a call got (the fetch's number), or -1 for an
// error.
double Got(ForecastLoader& loader, const std::string& window, double now) {
  double got = -2;
  loader.series(window, now,
                [&](ForecastLoader::Reply r) { got = r ? r->capacity : -1; });
  return got;
}

TEST(ForecastLoaderTest, ServesOneFetchPerWindowWithinTheTTL) {
  FakeFetch fake;
  ForecastLoader loader(60, fake.fetch());
  const struct {
    const char* window;
    double now;
    double want;  // which fetch answers
  } steps[] = {
      {"24h", 1000, 0}, {"24h", 1059, 0},
      {"7d", 1030, 1},   // another window fetches for itself
      {"24h", 1040, 0},  // and leaves the 24 h entry alone
      {"24h", 1060, 2},  // 60 seconds on: fetched again, stored at 1060
      {"24h", 1010, 2},  // the clock went back: the entry still serves
      {"7d", 1089, 1},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(Got(loader, s.window, s.now), s.want)
        << s.window << " at " << s.now;
  }
  ASSERT_EQ(fake.calls.size(), 3u);
  EXPECT_EQ(fake.calls[0].points, 500);
}

TEST(ForecastLoaderTest, AFailedFetchKeepsTheOldEntry) {
  FakeFetch fake;
  ForecastLoader loader(60, fake.fetch());
  EXPECT_EQ(Got(loader, "24h", 1000), 0);
  fake.fail = true;
  EXPECT_EQ(Got(loader, "24h", 1100), -1);
  EXPECT_EQ(Got(loader, "24h", 1100), -1);  // expired: fetched again
  EXPECT_EQ(Got(loader, "24h", 1010), 0);   // but still there
  fake.fail = false;
  EXPECT_EQ(Got(loader, "24h", 1100), 3);
  EXPECT_EQ(Got(loader, "24h", 1101), 3);
  EXPECT_EQ(fake.calls.size(), 4u);
}

TEST(ForecastLoaderTest, TheLastFetchToFinishWins) {
  FakeFetch fake;
  fake.answerAtOnce = false;
  ForecastLoader loader(60, fake.fetch());
  std::vector<double> got;
  const auto keep = [&](ForecastLoader::Reply r) {
    got.push_back(r->capacity);
  };
  // Two calls close together both fetch: nothing is cached yet.
  loader.series("24h", 1000, keep);
  loader.series("24h", 1001, keep);
  ASSERT_EQ(fake.calls.size(), 2u);
  fake.answer(1);
  fake.answer(0);
  EXPECT_EQ(got, (std::vector<double>{1, 0}));
  // The first fetch finished last; its entry, stored at 1000, serves.
  EXPECT_EQ(Got(loader, "24h", 1059), 0);
  EXPECT_EQ(fake.calls.size(), 2u);
}

TEST(ForecastLoaderTest, AFetchMayOutliveTheLoader) {
  FakeFetch fake;
  fake.answerAtOnce = false;
  bool answered = false;
  {
    ForecastLoader loader(60, fake.fetch());
    loader.series("6h", 0,
                  [&](ForecastLoader::Reply r) { answered = r.has_value(); });
  }
  fake.answer(0);
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace brevane::kit
