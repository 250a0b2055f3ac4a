/*
 * Pins the scan texts word for word, and with them the rounding, the cut-offs and the order in
 * which cases are decided. Estimates, intervals, runs, the present time and the zone are passed in
 * as arguments, so results don't depend on the machine's own clock or zone. Tables of cases carry
 * the boundaries. The last-scan tests share a fixture that sets the present to noon UTC, seen from
 * London, and fills in the run fields that stay the same.
 */
#include "app/texts/scan_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace brevane::kit {
namespace {

using ScanRun = ScanHistory::Run;
using Typical = ScanHistory::Typical;

// Keys are raw throttle values ("50", "none") and the numbers are seconds. A level left out of the
// list is absent from the table, which is how the tests below express a level without an estimate.
ScanHistory::ETATable Table(
    std::initializer_list<std::pair<const char*, double>> entries) {
  ScanHistory::ETATable table;
  for (const auto& [level, eta] : entries) {
    table[level] = ScanHistory::ETA{eta, "", "history", std::nullopt};
  }
  return table;
}

TEST(ThrottleTest, RawValuesAndTexts) {
  EXPECT_EQ(ThrottleFromRaw("50"), Throttle::p50);
  EXPECT_EQ(ThrottleFromRaw("none"), Throttle::none);
  // Parsing is exact: a label, a leading space, another letter case or a percentage that is no
  // level gives nothing, not the nearest level.
  for (const char* bad : {"50 %", " 50", "", "None", "100"}) {
    EXPECT_FALSE(ThrottleFromRaw(bad)) << bad;
  }
  for (const Throttle level : Throttles::allCases) {
    EXPECT_EQ(ThrottleFromRaw(rawValue(level)), level);
  }
  EXPECT_EQ(label(Throttle::p50), "50 %");
  EXPECT_EQ(phrase(Throttle::p50), "at 50 %");
  EXPECT_EQ(scanning(Throttle::p50), "up to 50 %");
  EXPECT_EQ(label(Throttle::none), "No limit");
  EXPECT_EQ(phrase(Throttle::none), "with no limit");
  EXPECT_EQ(scanning(Throttle::none), "no limit");
}

// A failed scan is told in its own words: the last line it wrote on its
// standard error, not how its process ended.
TEST(ScanTextTest, Failure) {
  struct Case {
    std::optional<std::string> error, stderrText;
    std::string want;
  };
  // The second case ends in empty and whitespace-only lines, which are passed over to reach
  // "brevane: last one" before the prefix is cut. An empty standard error counts like an absent
  // one and falls back to the engine's error.
  const Case cases[] = {
      {"scan: exit status 1",
       "brevane: scan /root/x: open /root/x: permission denied",
       "Scan failed: scan /root/x: open /root/x: permission denied"},
      {"scan: exit status 1", "first\nbrevane: last one\n\n  \n",
       "Scan failed: last one"},
      {"scan: exit status 1", "", "Scan failed: scan: exit status 1"},
      {"scan: signal 9 (killed)", std::nullopt,
       "Scan failed: scan: signal 9 (killed)"},
      {std::nullopt, std::nullopt, "Scan failed: unknown error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanText::failure(c.error, c.stderrText), c.want)
        << c.stderrText.value_or("(none)");
  }
}

TEST(ScanTextTest, Compact) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double seconds;
    const char* want;
  };
  // The one-minute limit applies before rounding: 59.9 s stays "<1 min", while 89 s rounds to 1
  // min and 90 s to 2. 3570 s is 59.5 min, rounds to 60 and so reads as an hour. From there the
  // steps are five minutes: 4350 s is 72.5 min and gives 75, 7020 s is 117 min and gives 115, 7080
  // s is 118 min and gives 120. Infinity ends at the same cap as 1e300, and NaN gets the shortest
  // text.
  const Case cases[] = {
      {0, "<1 min"},
      {59.9, "<1 min"},
      {60, "~1 min"},
      {89, "~1 min"},
      {90, "~2 min"},
      {3540, "~59 min"},
      {3570, "~1 h"},
      {4350, "~1 h 15 min"},
      {7020, "~1 h 55 min"},
      {7080, "~2 h"},
      {35'970, "~10 h"},
      {90'000, "~25 h"},
      // No estimate is this long, but none may reach an out-of-range
      // conversion either.
      {1e300, "~153722867280912928 h"},
      {inf, "~153722867280912928 h"},
      {std::numeric_limits<double>::quiet_NaN(), "<1 min"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanText::compact(c.seconds), c.want) << c.seconds;
  }
}

TEST(ScanTextTest, LevelItemsAndHover) {
  const ScanHistory::ETATable all =
      Table({{"50", 840}, {"10", 2280}, {"none", 540}});
  EXPECT_EQ(ScanText::levelItem(Throttle::p50, all), "50 % \u00B7 ~14 min");
  EXPECT_EQ(ScanText::levelItem(Throttle::none, Table({})), "No limit");
  // The table has no entry for 25 %, so the level falls back to its bare label, just as it does
  // without a table.
  EXPECT_EQ(ScanText::levelItem(Throttle::p25, all), "25 %");
  EXPECT_EQ(ScanText::levelItem(Throttle::p25, std::nullopt), "25 %");

  struct Case {
    ScanText::Table table;
    Throttle level;
    const char* want;
  };
  // The chosen level comes first, then 10 % and no limit for comparison, each left out when it is
  // the chosen level or has no estimate. Without an estimate for the chosen level the others are
  // withheld too: 75 % reads "measuring" although the table holds three levels.
  const Case cases[] = {
      {all, Throttle::p50,
       "Full scan: ~14 min at 50 %, ~38 min at 10 %, ~9 min with no limit"},
      {all, Throttle::p10, "Full scan: ~38 min at 10 %, ~9 min with no limit"},
      {all, Throttle::none, "Full scan: ~9 min with no limit, ~38 min at 10 %"},
      {Table({{"50", 840}}), Throttle::p50, "Full scan: ~14 min at 50 %"},
      {all, Throttle::p75, "Full scan: measuring\u2026"},
      {std::nullopt, Throttle::p50, "Full scan: measuring\u2026"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanText::hover(c.table, c.level), c.want);
  }

  // ByMode takes the full table first and the incremental one second.
  ScanHistory::ByMode<ScanHistory::ETATable> both{all, Table({{"50", 60}})};
  EXPECT_EQ(ScanText::hoverModes(both, Throttle::p50),
            "Incremental: ~1 min at 50 %\nFull scan: ~14 min at 50 %, "
            "~38 min at 10 %, ~9 min with no limit");
  both.full.reset();
  EXPECT_EQ(ScanText::hoverModes(both, Throttle::p10),
            "Full scan: measuring\u2026")
      << "an incremental table without the level shows the full line only";
  EXPECT_EQ(ScanText::hoverModes(std::nullopt, Throttle::p10),
            "Full scan: measuring\u2026");
}

TEST(ScanTextTest, ModesAndDurationsFollowTheInterval) {
  // An unset interval gets the same explainer as one under a day; the h12 case below compares
  // against this text.
  const std::string between = *ScanText::modes(std::nullopt);
  EXPECT_TRUE(between.starts_with("Between full scans")) << between;
  const std::string daily =
      "At this frequency every background scan is a "
      "full scan.";
  EXPECT_FALSE(ScanText::modes(ScanEvery::manual));
  EXPECT_EQ(ScanText::modes(ScanEvery::h12), between);
  EXPECT_EQ(ScanText::modes(ScanEvery::h24), daily);
  EXPECT_EQ(ScanText::modes(ScanEvery::w1), daily);
  // The switch lies at 24 hours exactly: 23.5 still leaves room for incremental scans between full
  // ones, 24 doesn't.
  EXPECT_EQ(ScanText::modesAt(ScanFrequency::hours(23.5)), between);
  EXPECT_EQ(ScanText::modesAt(ScanFrequency::hours(24)), daily);

  const Typical inc{100, "2 min", 3};
  const Typical full{960, "16 min", 3};
  using Both = ScanHistory::ByMode<Typical>;
  // "(daily)" appears where scans run more often than once a day, here h6 and an unset interval.
  // Manual scans and intervals of 24 h or more say "Full scan" instead.
  EXPECT_EQ(ScanText::durations(Both{full, inc}, ScanEvery::h6),
            "Incremental: usually 2 min \u00B7 Full (daily): usually 16 min");
  EXPECT_EQ(ScanText::durations(Both{full, inc}, std::nullopt),
            "Incremental: usually 2 min \u00B7 Full (daily): usually 16 min");
  EXPECT_EQ(ScanText::durations(Both{full, inc}, ScanEvery::manual),
            "Incremental: usually 2 min \u00B7 Full scan: usually 16 min");
  EXPECT_EQ(ScanText::durations(Both{full, inc}, ScanEvery::h24),
            "Incremental: usually 2 min \u00B7 Full scan: usually 16 min");
  EXPECT_EQ(ScanText::durationsAt(Both{full, inc}, ScanFrequency::hours(36)),
            "Incremental: usually 2 min \u00B7 Full scan: usually 16 min");
  // A missing incremental time drops its half of the line. With neither mode known, or no record
  // at all, a single "measuring" text stands for both.
  EXPECT_EQ(ScanText::durations(Both{full, std::nullopt}, ScanEvery::h1),
            "Full scan: usually 16 min");
  EXPECT_EQ(ScanText::durations(Both{}, ScanEvery::h1),
            "Scan time: measuring\u2026");
  EXPECT_EQ(ScanText::durations(std::nullopt, ScanEvery::h1),
            "Scan time: measuring\u2026");
  EXPECT_EQ(ScanText::typical(full), "Full scan: usually 16 min");
  EXPECT_EQ(ScanText::typical(std::nullopt), "Full scan: measuring\u2026");
}

TEST(ScanTextTest, RunningScan) {
  ScanETA estimating;
  ScanETA known;
  known.sample(1, 10, 130);
  ScanETA stalled(std::nullopt, 10);
  stalled.sample(0, 10, std::nullopt);

  // The index-writing phase hides the estimate even when one is known, while "listing" leaves it
  // in place. The spoken text below follows the same precedence.
  EXPECT_EQ(ScanText::inlineText(known, "writing index"), "Saving\u2026");
  EXPECT_EQ(ScanText::inlineText(known, "listing"), "Scanning\u2026 ~2 min");
  EXPECT_EQ(ScanText::inlineText(estimating, std::nullopt), "Scanning\u2026");

  EXPECT_EQ(ScanText::spoken(known, "writing index", "/data"),
            "Scanning /data, saving the index");
  EXPECT_EQ(ScanText::spoken(known, std::nullopt, "/data"),
            "Scanning /data, about 2 minutes left");
  EXPECT_EQ(ScanText::spoken(estimating, std::nullopt, "/data"),
            "Scanning /data, estimating time left");
  EXPECT_EQ(ScanText::spoken(stalled, std::nullopt, "/data"),
            "Scanning /data, taking longer than usual");

  EXPECT_EQ(ScanText::loader(known), "about 2 minutes left");
  EXPECT_EQ(ScanText::loader(estimating), "estimating\u2026");
  EXPECT_EQ(ScanText::loaderTitle("incremental"), "Incremental scan");
  EXPECT_EQ(ScanText::loaderTitle("full"), "Full scan");
  EXPECT_EQ(ScanText::loaderTitle(std::nullopt), "Full scan");
}

class LastScanTest : public ::testing::Test {
 protected:
  // London is on UTC in early March, so a start ending in Z keeps its hour in the expected text.
  const Time now_ = *ParseRFC3339("2026-03-03T12:00:00Z");
  const Calendar london_ = *Calendar::named("Europe/London");

  // The start stays unparsed text, so a case can pass one that isn't a time. The duration is the
  // ready-made "16 min", which the texts repeat as it stands.
  static ScanRun Ran(const char* start, const char* outcome,
                     const char* mode = "full") {
    ScanRun run;
    run.mode = mode;
    run.start = start;
    run.durationH = "16 min";
    run.outcome = outcome;
    return run;
  }
  std::string Last(const std::optional<ScanRun>& latest,
                   std::optional<Time> index = std::nullopt,
                   const std::optional<ScanRun>& full = std::nullopt) const {
    return ScanText::lastScan(latest, index, full, now_, london_);
  }
};

TEST_F(LastScanTest, Outcomes) {
  // The count of folders is left unset here and reads as 0 in the text; the copies with 1 and 3
  // cover singular and plural.
  ScanRun timedOut = Ran("2026-03-03T09:15:00Z", "timed_out");
  ScanRun oneDir = timedOut;
  oneDir.timedOutDirs = 1;
  ScanRun threeDirs = timedOut;
  threeDirs.timedOutDirs = 3;
  struct Case {
    ScanRun run;
    const char* want;
  };
  // 14:02 at +02:00 is 12:02 in London. A run from another day adds its date, and an incremental
  // run is named where a full one isn't. A start that doesn't parse makes the run count as none,
  // even a deferred one, which would otherwise read as postponed.
  const Case cases[] = {
      {Ran("2026-03-03T14:02:00+02:00", "done"),
       "Last scan 12:02 \u00B7 took 16 min"},
      {Ran("2026-03-01T09:15:00.25Z", "cancelled", "incremental"),
       "Last scan 1 Mar 09:15 (incremental) \u00B7 cancelled after 16 min"},
      {timedOut,
       "Last scan 09:15 \u00B7 took 16 min \u00B7 0 folders didn't answer"},
      {oneDir,
       "Last scan 09:15 \u00B7 took 16 min \u00B7 1 folder didn't answer"},
      {threeDirs,
       "Last scan 09:15 \u00B7 took 16 min \u00B7 3 folders didn't answer"},
      {Ran("2026-03-03T09:15:00Z", "stalled"),
       "Last scan 09:15 \u00B7 stopped after 16 min (stuck)"},
      {Ran("2026-03-03T09:15:00Z", "error"),
       "Last scan 09:15 \u00B7 failed after 16 min"},
      {Ran("2026-03-03T09:15:00Z", "interrupted"),
       "Last scan 09:15 \u00B7 ended after 16 min"},
      {Ran("yesterday", "done"), "No scan yet"},
      {Ran("yesterday", "deferred", "incremental"), "No scan yet"},
  };
  for (const Case& c : cases) EXPECT_EQ(Last(c.run), c.want);
  EXPECT_EQ(Last(std::nullopt), "No scan yet");
}

TEST_F(LastScanTest, TheSameDayIsDecidedInTheCalendarsZone) {
  // 23:30 in London on the 2nd is 08:30 on the 3rd in Tokyo, now's day there.
  const ScanRun late = Ran("2026-03-02T23:30:00Z", "done");
  // The present is noon on the 3rd in London and 21:00 on the 3rd in Tokyo, so the same run needs
  // its date in the first zone and only its hour in the second.
  EXPECT_EQ(Last(late), "Last scan 2 Mar 23:30 \u00B7 took 16 min");
  EXPECT_EQ(ScanText::lastScan(late, std::nullopt, std::nullopt, now_,
                               *Calendar::named("Asia/Tokyo")),
            "Last scan 08:30 \u00B7 took 16 min");
}

TEST_F(LastScanTest, ADeferredRunNamesTheDataOnShow) {
  const ScanRun deferred =
      Ran("2026-03-03T11:00:00Z", "deferred", "incremental");
  const ScanRun full = Ran("2026-03-03T08:00:00Z", "done");
  const Time fullStart = *ParseRFC3339("2026-03-03T08:00:00Z");
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::optional<Time> index;
    std::optional<ScanRun> full;
    const char* want;
  };
  // A deferred run brought no data, so the line dates what is on show. An index 1.5 s after the
  // full run's start still belongs to that run; one 2 h later is credited to an incremental scan
  // and shows its own time, 08:00 + 2 h = 10:00. An older index, or one without a full run to
  // compare with, gets a time but no mode. A timed-out full run counts as finished, a cancelled
  // one doesn't.
  const Case cases[] = {
      {"nothing on show", std::nullopt, std::nullopt,
       "Incremental scan postponed \u00B7 retrying"},
      {"an unfinished full run does not count", std::nullopt,
       Ran("2026-03-03T08:00:00Z", "cancelled"),
       "Incremental scan postponed \u00B7 retrying"},
      {"the full run's own data", std::nullopt, full,
       "Last scan 08:00 \u00B7 retrying"},
      {"the full run's index, written 1.5 s after it began",
       fullStart + milliseconds(1500), full, "Last scan 08:00 \u00B7 retrying"},
      {"an incremental index since", fullStart + std::chrono::hours(2), full,
       "Last scan 10:00 (incremental) \u00B7 retrying"},
      {"an index older than the full run", fullStart - std::chrono::hours(2),
       full, "Last scan 06:00 \u00B7 retrying"},
      {"an index without a full run", fullStart, std::nullopt,
       "Last scan 08:00 \u00B7 retrying"},
      {"a timed-out full run counts", fullStart + std::chrono::hours(1),
       Ran("2026-03-03T08:00:00Z", "timed_out"),
       "Last scan 09:00 (incremental) \u00B7 retrying"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Last(deferred, c.index, c.full), c.want) << c.name;
  }
}

}  // namespace
}  // namespace brevane::kit
