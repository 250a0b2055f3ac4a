/*
 * Pins the wording and the layout arithmetic of HistoryText against one fixed moment, so no result
 * depends on when the tests run. Tables of ages check the texts at the edges of their units. Later
 * tests build HistoryStop lists from ages counted back from that moment and check labels,
 * positions and the thinning of labels. Dated texts name their zone, so the machine's own zone
 * plays no part.
 */
#include "app/history/history_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace brevane::kit {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

const Time kHistoryNow = *ParseRFC3339("2026-03-01T12:00:00Z");  // a Sunday

// Dereferenced unchecked, so the zone must be known where the tests run. London is at UTC+0 on the
// winter dates used here.
Calendar London() { return *Calendar::named("Europe/London"); }

TEST(HistoryTextTest, AgesCutToWholeUnits) {
  struct Case {
    Time::duration age;
    const char* short_;
    const char* spoken;
  };
  // Unit bounds are tried from both sides: 172,799 s is still 47 h, while 172,800 s, exactly 48 h,
  // turns to days. A negative age, a time ahead of the clock, reads as "just now".
  const Case cases[] = {
      {seconds(-5), "just now", "just now"},
      {milliseconds(59'900), "just now", "just now"},
      {seconds(60), "1 min ago", "1 minute ago"},
      {seconds(120), "2 min ago", "2 minutes ago"},
      {seconds(3599), "59 min ago", "59 minutes ago"},
      {seconds(3600), "1 h ago", "1 hour ago"},
      {seconds(7200), "2 h ago", "2 hours ago"},
      {seconds(172'799), "47 h ago", "47 hours ago"},
      {seconds(172'800), "2 days ago", "2 days ago"},
      {hours(24 * 9 + 23), "9 days ago", "9 days ago"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HistoryText::ago(kHistoryNow - c.age, kHistoryNow), c.short_);
    EXPECT_EQ(HistoryText::agoSpoken(kHistoryNow - c.age, kHistoryNow),
              c.spoken);
  }
}

TEST(HistoryTextTest, AgesInAsManyUnitsAsAsked) {
  // `units` caps the parts shown, largest first. A zero inside the asked range stays ("1 h 0
  // min"), but 40 s with three units gains no leading zeros.
  const struct {
    double seconds;
    int units;
    const char* want;
  } cases[] = {
      {0, 1, "just now"},
      {0.9, 2, "just now"},
      {40, 1, "40 s ago"},
      {40, 3, "40 s ago"},
      {310, 1, "5 min ago"},
      {310, 2, "5 min 10 s ago"},
      {3600, 2, "1 h 0 min ago"},
      {3 * 3600 + 65, 3, "3 h 1 min 5 s ago"},
      {2 * 86400 + 7200, 2, "2 d 2 h ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HistoryText::agoIn(c.seconds, c.units), c.want) << c.seconds;
  }
}

// Three scans of one minute read apart; the rest keep the short ages.
TEST(HistoryTextTest, StopsOfOneTextAreToldApart) {
  std::vector<HistoryStop> stops;
  // The last three ages would each read "just now" in the short form, so they must switch to
  // seconds; 26 h and 3 h already differ and stay.
  for (seconds age : {seconds(hours(26)), seconds(hours(3)), seconds(50),
                      seconds(30), seconds(10)}) {
    stops.push_back({kHistoryNow - age, true, false, std::nullopt});
  }
  // Labelled from its `now` flag, not from its age of zero.
  stops.push_back({kHistoryNow, true, true, std::nullopt});
  EXPECT_EQ(HistoryText::agoAll(stops, kHistoryNow),
            (std::vector<std::string>{"26 h ago", "3 h ago", "50 s ago",
                                      "30 s ago", "10 s ago", "Now"}));
  // A label that is no age is never refined, even when it repeats.
  EXPECT_EQ(HistoryText::apart({"Now", "Now"}, {std::nullopt, std::nullopt}),
            (std::vector<std::string>{"Now", "Now"}));
}

TEST(HistoryTextTest, PositionsOnALogarithmicScaleOfAge) {
  auto stop = [](Time::duration age) {
    return HistoryStop{kHistoryNow - age, true, false, std::nullopt};
  };
  EXPECT_EQ(HistoryText::positions({}, kHistoryNow), std::vector<double>{});
  EXPECT_EQ(HistoryText::positions({stop(seconds(0))}, kHistoryNow),
            std::vector<double>{1});

  // The span covers at least a minute.
  const std::vector<double> young = HistoryText::positions(
      {stop(seconds(30)), stop(seconds(0))}, kHistoryNow);
  // Ages enter log1p as hours. Without the one-minute floor this stop would be the oldest and fall
  // at 0; with it, it lands near 0.498.
  EXPECT_NEAR(young[0], 1 - std::log1p(30.0 / 3600) / std::log1p(1.0 / 60),
              1e-12);
  EXPECT_EQ(young[1], 1);

  const std::vector<double> day = HistoryText::positions(
      {stop(hours(24)), stop(hours(2)), stop(seconds(-60))}, kHistoryNow);
  EXPECT_EQ(day[0], 0);
  // log1p(2) over log1p(24) is ln 3 / ln 25, about 0.341, which puts the 2 h stop near 0.659.
  EXPECT_NEAR(day[1], 1 - std::log(3) / std::log(25), 1e-12);
  EXPECT_EQ(day[2], 1) << "a stop in the future sits at now";
}

TEST(HistoryTextTest, LabelsKeepTheirGapFromTheNewest) {
  EXPECT_EQ(HistoryText::labelled({0, 0.5, 0.95, 1}, 0.1),
            (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(HistoryText::labelled({0.5}, 0.1), std::vector<int>{0});
  EXPECT_EQ(HistoryText::labelled({}, 0.1), std::vector<int>{});
  // From the end: 1 and 0.12 are labelled, 0.05 is only 0.07 from 0.12 and is dropped, and 0 is
  // 0.12 away and stays. Measured from the dropped 0.05 it would be lost.
  EXPECT_EQ(HistoryText::labelled({0, 0.05, 0.12, 1}, 0.1),
            (std::vector<int>{0, 2, 3}))
      << "each gap counts from the stop labelled last";
}

TEST(HistoryTextTest, DatedTextsInTheCalendarsZone) {
  // Saturday 10:00 UTC, which is 19:00 in Tokyo; the age is the same in both zones.
  const Time saturday = kHistoryNow - hours(26);
  EXPECT_EQ(HistoryText::chip(saturday, kHistoryNow, London()),
            "Viewing Sat 10:00 \u00B7 26 h ago");
  EXPECT_EQ(
      HistoryText::chip(saturday, kHistoryNow, *Calendar::named("Asia/Tokyo")),
      "Viewing Sat 19:00 \u00B7 26 h ago");

  // The raw text is no time at all, which shows that the spoken text comes from `at`.
  const HistoryStop past{saturday, true, false, "raw"};
  const HistoryStop now{kHistoryNow, true, true, "raw"};
  EXPECT_EQ(HistoryText::spoken("Showing", now, kHistoryNow, London()),
            "Showing: now");
  EXPECT_EQ(HistoryText::spoken("Compared with", past, kHistoryNow, London()),
            "Compared with: Saturday 10:00, 26 hours ago");

  const Time oldest = *ParseRFC3339("2026-02-20T10:00:00Z");
  EXPECT_EQ(
      HistoryText::settingsLine(1'200'000'000, 5'000'000'000, oldest, London()),
      "History: 1.2 GB of 5 GB \u00B7 back to Fri 20 Feb");
  EXPECT_EQ(HistoryText::settingsLine(1'200'000'000, 5'000'000'000,
                                      std::nullopt, London()),
            "History: 1.2 GB of 5 GB");
  // A missing byte count removes the whole line, while a missing oldest time only drops its "back
  // to" part.
  EXPECT_FALSE(HistoryText::settingsLine(1, std::nullopt, oldest, London()));
  EXPECT_FALSE(HistoryText::settingsLine(std::nullopt, 1, oldest, London()));
}

}  // namespace
}  // namespace brevane::kit
