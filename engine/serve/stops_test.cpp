// History stops, their times and the daily totals before them.
#include "serve/stops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "forecast/samples.h"
#include "growth/store.h"
#include "growth/summary_writer.h"
#include "serve/serve_test_util.h"

namespace brevane::serve {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::kT0;
using testing::ServeTest;

cli::Time Ns(std::int64_t ns) {
  return cli::Time(std::chrono::nanoseconds(ns));
}

// Local days in these tests are UTC days.
class UtcZone : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};
// GoogleTest takes ownership of the environment, so nothing deletes it here. Registering it from a
// global's initializer puts it in place before the tests run.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcZone);

TEST(StopTime, WrittenAndReadBackToTheNanosecond) {
  const struct {
    std::int64_t ns;
    const char* text;
  } cases[] = {
      {1'700'000'000'000'000'000, "2023-11-14T22:13:20Z"},
      {1'700'000'000'500'000'000, "2023-11-14T22:13:20.5Z"},
      {1'700'000'000'000'000'001, "2023-11-14T22:13:20.000000001Z"},
      {1'700'000'000'123'456'780, "2023-11-14T22:13:20.12345678Z"},
      {1'700'000'000'999'999'999, "2023-11-14T22:13:20.999999999Z"},
      {0, "1970-01-01T00:00:00Z"},
  };
  // Each case is checked both ways, so a digit lost in writing or in reading shows up as a
  // different text or count.
  for (const auto& c : cases) {
    EXPECT_EQ(stopTime(Ns(c.ns)), c.text);
    auto back = parseAt(c.text);
    ASSERT_TRUE(back) << c.text << ": " << back.error().message();
    EXPECT_EQ(back->time_since_epoch().count(), c.ns) << c.text;
  }
  // Any zone and any precision read back as the same instant.
  EXPECT_EQ(parseAt("2023-11-14T23:13:20.50+01:00")->time_since_epoch().count(),
            1'700'000'000'500'000'000);
  // A space in place of the T, a date alone, nothing, a word, a time without a zone, and a month
  // 13.
  for (const char* bad : {"2023-11-14 22:13:20Z", "2023-11-14", "", "yesterday",
                          "2023-11-14T22:13:20", "2023-13-14T22:13:20Z"}) {
    auto r = parseAt(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(),
              "bad at \"" + std::string(bad) + "\" (RFC 3339, a stop's at)");
  }
}

TEST(ClusterStops, RunsWithinFifteenMinutesMergeIntoTheirLatest) {
  // Sorted, the times are 0, 600, 1000, 1400. The run from 0 takes in 600 but not 1000, which
  // starts a run of its own and takes in 1400. Measuring from the previous time instead of the
  // first would merge all four.
  auto s = [](std::int64_t sec) { return Ns(sec * 1'000'000'000); };
  EXPECT_EQ(clusterStops({s(1400), s(0), s(1000), s(600)}),
            (std::vector<cli::Time>{s(600), s(1400)}));
  // The limit is inclusive: 900 seconds apart still merges, 901 doesn't.
  EXPECT_EQ(clusterStops({s(0), s(900)}), (std::vector<cli::Time>{s(900)}));
  EXPECT_EQ(clusterStops({s(0), s(901)}),
            (std::vector<cli::Time>{s(0), s(901)}));
  EXPECT_EQ(clusterStops({}), (std::vector<cli::Time>{}));
}

class StopsTest : public ServeTest {
 protected:
  // Writes a summary holding just the root's record to the path the growth store gives for this
  // root and time. A failed ASSERT leaves only this helper, not the test that called it.
  void Summary(const std::string& root, std::int64_t ns) {
    growth::Summary s;
    s.Root = root;
    s.Created = Ns(ns);
    s.Records = {{1, 2, 3, 0, root, false}};
    Status w = growth::Write(growth::pathFor(home_, root, s.Created), s);
    ASSERT_TRUE(w) << w.error().message();
  }
  // Records are appended, so tests add their samples oldest first, the order in which totalsBefore
  // walks them.
  void Sample(std::int64_t t, std::uint64_t total, std::uint64_t free) {
    Status st = forecast::appendRecord(
        home_, forecast::kSamplesFile,
        forecast::ToRecord(forecast::Sample{t, total, free, free, 0}));
    ASSERT_TRUE(st) << st.error().message();
  }
};

TEST_F(StopsTest, RootStopsEndWithTheNewestIndex) {
  // Only the index: its own stop, and the totals before it.
  Save(kT0, {{"a"}});
  json r = Ask({{"op", "stops"}, {"root", root_}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["stops"],
            (json::array(
                {{{"at", stopTime(Ns(kT0))}, {"now", true}, {"tree", true}}})));
  EXPECT_EQ(r["totals"], json::array());
  // 16 MiB, the value of kHistoryFloor, written out so that a change to the constant is noticed.
  EXPECT_EQ(r["floor"], 16777216);
  EXPECT_EQ(r["history_bytes"], 0);
  EXPECT_GT(r["history_budget"].get<std::uint64_t>(), 0u);

  // Summaries before the index are stops; the index's own summary and any
  // later one are not.
  Summary(root_, kT0 - 3'600'000'000'000);
  Summary(root_, kT0 - 1'500'000'000);
  Summary(root_, kT0);
  Summary(root_, kT0 + 5);
  // The trailing slash must not hide the root's summaries.
  r = Ask({{"op", "stops"}, {"root", root_ + "/"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  ASSERT_EQ(r["stops"].size(), 3u) << r.dump();
  EXPECT_EQ(r["stops"][0], (json{{"at", stopTime(Ns(kT0 - 3'600'000'000'000))},
                                 {"tree", true}}));
  // One and a half seconds before kT0, so the fraction has to survive in the reply.
  EXPECT_EQ(r["stops"][1]["at"], "2023-11-14T22:13:18.5Z");
  EXPECT_EQ(r["stops"][2]["now"], true);
  EXPECT_GT(r["history_bytes"].get<std::uint64_t>(), 0u);
}

TEST_F(StopsTest, DailyTotalsBeforeTheFirstStop) {
  const std::int64_t day = 86400, t0 = kT0 / 1'000'000'000;
  // t0 is 22:13:20 UTC, 80000 seconds into its day, so the samples an hour and half an hour before
  // it still fall on the same day as midnight + 20.
  const std::int64_t midnight = t0 - t0 % day;
  Sample(midnight - 2 * day + 3600, 1000, 700);  // day -2
  Sample(midnight - 2 * day + 7200, 1000, 650);
  Sample(midnight - day + 60, 1000, 600);  // day -1
  Sample(midnight + 20, 1000, 500);
  Sample(t0 - 3600, 1000, 400);  // before the stop at t0 - 1800
  Sample(t0 - 1800, 1000, 300);  // at the stop: never used
  Sample(t0, 1000, 200);
  Save(kT0, {});
  // This summary becomes the first stop and so sets the limit for the totals, although the index
  // itself is half an hour newer.
  Summary(root_, kT0 - 1'800'000'000'000);
  json r = Ask({{"op", "stops"}, {"root", root_}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  auto at = [](std::int64_t t) { return stopTime(Ns(t * 1'000'000'000)); };
  // One point for each day, its last sample before the stop: 650 replaces 700 two days back, and
  // on the last day 400 replaces 500. Used is the total of 1000 less the free bytes.
  EXPECT_EQ(
      r["totals"],
      (json::array(
          {{{"at", at(midnight - 2 * day + 7200)},
            {"free", 650},
            {"used", 350}},
           {{"at", at(midnight - day + 60)}, {"free", 600}, {"used", 400}},
           {{"at", at(t0 - 3600)}, {"free", 400}, {"used", 600}}})));
}

TEST_F(StopsTest, DiskStopsMergeRootsWithinFifteenMinutes) {
  const std::string other = dir_.path() + "/other";
  std::filesystem::create_directories(other);
  const std::int64_t min = 60'000'000'000;
  // Stands in for the lookup of the data roots. The second root's index is two minutes newer, so
  // its time is the "now" of the whole disk.
  server_.setDataRoots([&](const std::string&) {
    return Result<std::vector<DataRoot>>(
        std::vector<DataRoot>{{root_, kT0}, {other, kT0 + 2 * min}});
  });
  Summary(root_, kT0 - 100 * min);
  Summary(other, kT0 - 90 * min);  // 10 minutes later: merged
  Summary(root_, kT0 - 50 * min);
  Summary(other, kT0 - 30 * min);  // 20 minutes later: its own stop
  // It is older than the disk's "now" at kT0 + 2 minutes, yet it is dropped because it isn't older
  // than its own root's index.
  Summary(root_, kT0);             // the index's own summary: no stop
  json r = Ask({{"op", "stops"}, {"disk", true}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  std::vector<std::string> ats;
  // The expected times are minutes -90, -50, -30 and +2 from kT0: -100 went into -90, and "now" is
  // added after the merging.
  for (const json& s : r["stops"]) ats.push_back(s["at"]);
  EXPECT_EQ(ats,
            (std::vector<std::string>{
                stopTime(Ns(kT0 - 90 * min)), stopTime(Ns(kT0 - 50 * min)),
                stopTime(Ns(kT0 - 30 * min)), stopTime(Ns(kT0 + 2 * min))}));
  EXPECT_EQ(r["stops"].back()["now"], true);

  // With no data root there is no newest index to end the list, so the op fails instead of sending
  // an empty one.
  server_.setDataRoots([](const std::string&) {
    return Result<std::vector<DataRoot>>(std::vector<DataRoot>{});
  });
  EXPECT_EQ(ErrorOf({{"op", "stops"}, {"disk", true}}),
            "no index on the Data volume");
}

TEST_F(StopsTest, Refusals) {
  EXPECT_EQ(ErrorOf({{"op", "stops"}}), "stops: root or disk (one of them)");
  EXPECT_EQ(ErrorOf({{"op", "stops"}, {"root", root_}, {"disk", true}}),
            "stops: root or disk (one of them)");
  // Nothing was saved in this test, so the request is well formed and fails only when the root is
  // looked up.
  EXPECT_EQ(ErrorOf({{"op", "stops"}, {"root", root_}}),
            "no index for " + root_ + " (rescan it)");
}

}  // namespace
}  // namespace brevane::serve
