/*
 * Checks the settings and watch sentences word for word against a fixed present, with the
 * boundaries listed as cases. Where a run supplies the line, the test compares with ScanText's own
 * result and so doesn't repeat its wording. The last test writes a settings file to a temporary
 * folder and follows the interval from there into the card's text.
 */
#include "app/texts/settings_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// A fixed point, so the ages in the cases are exact and the real clock plays no part.
const Time kNow{std::chrono::hours(24 * 20000)};

TEST(SettingsTextTest, LastChecked) {
  struct Case {
    std::optional<Time> date;
    std::string want;
  };
  // 59 s and 60 s lie on either side of the switch to an age. A date five minutes ahead reads as
  // just now, not as a negative age.
  const std::vector<Case> cases = {
      {std::nullopt, "Not checked yet"},
      {kNow - seconds(59), "Last checked just now"},
      {kNow + minutes(5), "Last checked just now"},
      {kNow - seconds(60), "Last checked 1 min ago"},
      {kNow - std::chrono::hours(3), "Last checked 3 h ago"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsText::lastChecked(c.date, kNow), c.want);
  }
}

TEST(SettingsTextTest, Scans) {
  const auto every = [](ScanEvery e) { return ScanFrequency::option(e); };
  struct Case {
    std::optional<Time> last;
    std::optional<ScanFrequency> frequency;
    std::string want;
  };
  // An hourly scan 58 min ago has 2 min to go, within the five that count as due; one 120 min ago
  // is an hour late and reads the same. Manual is decided before the missing last scan, so no
  // first scan is announced. 36 h less 30 min is 35.5 h, which the span words as 1 day 12 h.
  const std::vector<Case> cases = {
      {kNow - minutes(10), every(ScanEvery::h1),
       "Last scan 10 min ago \u00B7 next in about 50 min"},
      {kNow - minutes(58), every(ScanEvery::h1),
       "Last scan 58 min ago \u00B7 next scan due now"},
      {kNow - minutes(120), every(ScanEvery::h1),
       "Last scan 2 h ago \u00B7 next scan due now"},
      {std::nullopt, every(ScanEvery::manual),
       "No scan yet \u00B7 scans only when you start one"},
      {std::nullopt, every(ScanEvery::h6),
       "No scan yet \u00B7 the first scan is due"},
      {kNow - seconds(30), std::nullopt, "Last scan just now"},
      {kNow - minutes(30), ScanFrequency::hours(36),
       "Last scan 30 min ago \u00B7 next in about 1 day 12 h"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsText::scans(c.last, c.frequency, std::nullopt,
                                  std::nullopt, kNow),
              c.want);
  }
}

TEST(SettingsTextTest, ScansWithARunUseItsLine) {
  ScanHistory::Run run;
  run.start = "2024-05-01T10:00:00Z";
  run.mode = "full";
  run.durationS = 60;
  run.durationH = "1 min";
  run.outcome = "done";
  const Time last = kNow - minutes(10);
  const Calendar utc = *Calendar::named("UTC");
  // The next scan is reckoned from last, not from the run's start: 60 min less 10 leaves 50.
  const std::string line = SettingsText::scans(
      last, ScanFrequency::option(ScanEvery::h1), run, std::nullopt, kNow, utc);
  EXPECT_EQ(line, ScanText::lastScan(run, last, std::nullopt, kNow, utc) +
                      " \u00B7 next in about 50 min");
}

TEST(WatchTextTest, Sentences) {
  const ScanFrequency h6 = ScanFrequency::option(ScanEvery::h6);
  // The no-break space keeps the number and its unit together when the text wraps.
  const std::string what =
      "A small agent samples free space every five minutes, rescans your "
      "folders every 6\u00A0hours and warns you before the disk fills.";
  EXPECT_EQ(WatchText::what(h6), what);
  EXPECT_EQ(WatchText::card(h6),
            what + " You can turn it off in Settings at any time.");
  EXPECT_EQ(WatchText::setting(h6),
            what + " Turning it off keeps its history.");
  EXPECT_EQ(WatchText::what(ScanFrequency::option(ScanEvery::manual)),
            "A small agent samples free space every five minutes, rescans "
            "your folders only when you start a scan and warns you before "
            "the disk fills.");

  files::testing::TempDir store;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before card reads it.
  std::ofstream(store.path() + "/config.json") << R"({"scanEvery":"6h"})";
  EXPECT_EQ(WatchText::card(store.path()), WatchText::card(h6));
}

}  // namespace
}  // namespace brevane::kit
