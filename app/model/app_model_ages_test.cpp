// The age texts of history stops: they follow the clock minute by minute
// while the window stays open, and stops that one text would not tell
// apart are said finer.
#include <gtest/gtest.h>

#include "app/model/testing/chart_fixture.h"

namespace brevane::model {
namespace {

using namespace std::chrono_literals;
using testing::ChartModel;
using testing::SpinUntil;

// Half past a minute, so the first whole minute is 30 s away.
const kit::Time kOpened = *kit::ParseRFC3339("2026-12-10T12:00:30Z");

std::vector<std::string> Labels(const std::vector<Stop>& stops) {
  std::vector<std::string> out;
  for (const Stop& stop : stops) out.push_back(stop.label);
  return out;
}

TEST(AgesTest, FollowTheClockAtEachWholeMinute) {
  ChartModel m(std::nullopt);
  m.clock->setNow(kOpened);
  std::vector<Stop> stops{Stop{"1h", "", kOpened - 60s}, Stop::now()};
  AppModel::labelAges(stops, kOpened);
  m->setStops(stops);
  m->historyNow = kOpened;
  m->storeHistory(kit::HistoryBar{
      {{kOpened - 60s, true, false, "a"}, {kOpened, true, true, "b"}}, 0, 1});
  int historyChanges = 0;
  QObject::connect(&*m, &AppModel::historyChanged,
                   [&historyChanges] { ++historyChanges; });
  EXPECT_EQ(Labels(m->stops()), (std::vector<std::string>{"1 min ago", "Now"}));
  // Once the model waits for the next minute.
  ASSERT_TRUE(SpinUntil([&] { return m.clock->scheduled() == 1; }));

  m.advance(29);
  QCoreApplication::processEvents();
  EXPECT_EQ(m->historyNow, kOpened) << "not before the whole minute";
  EXPECT_EQ(historyChanges, 0);

  m.advance(1);
  ASSERT_TRUE(SpinUntil([&] { return m->historyNow == kOpened + 30s; }));
  EXPECT_EQ(historyChanges, 1) << "the bar and the chip are told";
  EXPECT_EQ(Labels(m->stops()), (std::vector<std::string>{"2 min ago", "Now"}));

  m.advance(60);
  ASSERT_TRUE(SpinUntil([&] { return m->historyNow == kOpened + 90s; }));
  EXPECT_EQ(Labels(m->stops()), (std::vector<std::string>{"3 min ago", "Now"}))
      << "150 s rounds to 3 min";
}

TEST(AgesTest, StopsOneTextWouldNotTellApartAreSaidFiner) {
  const struct {
    const char* what;
    std::vector<std::chrono::seconds> ages;  // oldest first
    std::vector<std::string> want;
  } cases[] = {
      {"one stop keeps its minute", {10s}, {"1 min ago"}},
      {"three scans of one minute",
       {50s, 30s, 10s},
       {"50 s ago", "30 s ago", "10 s ago"}},
      {"one minute, then another",
       {300s, 65s, 20s},
       {"5 min ago", "1 min ago", "20 s ago"}},
      {"the same rounded minutes",
       {320s, 305s},
       {"5 min 20 s ago", "5 min 5 s ago"}},
      {"the same hour",
       {3h + 20min, 3h + 5min},
       {"3 h 20 min ago", "3 h 5 min ago"}},
      {"the same second", {40s, 40s}, {"40 s ago", "40 s ago"}},
  };
  for (const auto& c : cases) {
    std::vector<Stop> stops;
    for (auto age : c.ages) stops.push_back(Stop{"1h", "", kOpened - age});
    stops.push_back(Stop::now());
    AppModel::labelAges(stops, kOpened);
    std::vector<std::string> want = c.want;
    want.push_back("Now");
    EXPECT_EQ(Labels(stops), want) << c.what;
  }
}

// The change legend's stop picker lists its scans by these ages.
TEST(AgesTest, AgesOfSecondsAreToldApartToo) {
  EXPECT_EQ(AppModel::ages({7200, 50, 30, 10}),
            (std::vector<std::string>{"2 h ago", "50 s ago", "30 s ago",
                                      "10 s ago"}));
}

// The compared and the shown scan of a bar, both of the last minute.
TEST(AgesTest, TheFramesOfTwoScansOfOneMinuteDiffer) {
  ChartModel m(std::nullopt);
  m.clock->setNow(kOpened);
  const kit::HistoryBar bar{{{kOpened - 50s, true, false, "a"},
                             {kOpened - 10s, true, false, "b"},
                             {kOpened, true, true, "c"}},
                            0,
                            1};
  EXPECT_EQ(Labels(m->historyFrames(bar)),
            (std::vector<std::string>{"50 s ago", "10 s ago"}));
}

}  // namespace
}  // namespace brevane::model
