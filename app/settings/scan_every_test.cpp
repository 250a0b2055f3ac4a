/*
 * Checks the interval's texts, lengths and parsing with tables of cases, from the fixed choices up
 * to the settings file. The first three tests call the functions directly; the last two write a
 * config.json, or put something else in its place, in a temporary folder and read it through
 * `configured`. Expected values are spelled out and not computed, so a changed wording has to be
 * changed here too.
 */
#include "app/settings/scan_every.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

// The expected labels need the no-break space; an ordinary space looks the same in a failure
// message but does not compare equal.
const std::string nb = "\u00A0";

// Takes each choice through its text and back, so two choices sharing a raw value would fail for
// the later one.
TEST(ScanEveryTest, ChoicesTheirTextsAndSeconds) {
  struct Case {
    ScanEvery every;
    std::string raw, label, rescans;
    std::optional<double> seconds;
  };
  const std::vector<Case> cases = {
      {ScanEvery::manual, "manual", "Never (manual only)",
       "rescans your folders only when you start a scan", std::nullopt},
      {ScanEvery::h1, "1h", "Every hour (default)",
       "rescans your folders every hour", 3600},
      {ScanEvery::h6, "6h", "Every 6" + nb + "hours",
       "rescans your folders every 6" + nb + "hours", 21600},
      {ScanEvery::h12, "12h", "Every 12" + nb + "hours",
       "rescans your folders every 12" + nb + "hours", 43200},
      {ScanEvery::h24, "24h", "Every 24" + nb + "hours",
       "rescans your folders once a day", 86400},
      {ScanEvery::w1, "1w", "Every week", "rescans your folders once a week",
       604800},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rawValue(c.every), c.raw);
    EXPECT_EQ(ScanEveryFromRaw(c.raw), c.every);
    EXPECT_EQ(label(c.every), c.label);
    EXPECT_EQ(rescans(c.every), c.rescans);
    EXPECT_EQ(seconds(c.every), c.seconds);
  }
  // Parsing neither folds case nor gives empty text a default; falling back is left to the
  // callers.
  EXPECT_EQ(ScanEveryFromRaw("1H"), std::nullopt);
  EXPECT_EQ(ScanEveryFromRaw(""), std::nullopt);
}

// Covers the order of preference: a known text beats the hours ("6h" with 36 gives h6), an unknown
// one yields to them ("2h" with 24 gives h24), and 168 hours are recognised as the week.
TEST(ScanEveryTest, FrequencyFromTextAndHours) {
  using F = ScanFrequency;
  struct Case {
    std::optional<std::string> text;
    std::optional<double> hours;
    std::optional<F> want;
  };
  const std::vector<Case> cases = {
      {"6h", 36, F::option(ScanEvery::h6)},
      {"2h", 24, F::option(ScanEvery::h24)},
      {std::nullopt, 168, F::option(ScanEvery::w1)},
      {std::nullopt, 36, F::hours(36)},
      {std::nullopt, 0, std::nullopt},
      {std::nullopt, -1, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"manual", std::nullopt, F::option(ScanEvery::manual)},
  };
  for (const Case& c : cases) {
    // The -9 and "-" only mark an absent value in the failure message.
    EXPECT_EQ(F::from(c.text, c.hours), c.want)
        << c.text.value_or("-") << " " << c.hours.value_or(-9);
  }
}

// Sets plain numbers beside fixed choices, since the members take a separate branch for each. The
// 12 and 24 hour rows sit on either side of the limit for a daily full scan.
TEST(ScanEveryTest, FrequencyMembers) {
  using F = ScanFrequency;
  struct Case {
    F f;
    std::string tag, label, rescans;
    std::optional<double> seconds;
    // `daily` is the answer expected of incrementalWithDailyFull.
    bool manual, daily;
  };
  const std::vector<Case> cases = {
      {F::hours(36), "36h", "Every 36" + nb + "hours",
       "rescans your folders every 36" + nb + "hours", 129600, false, false},
      {F::hours(1), "1h", "Every hour",
       "rescans your folders every 1" + nb + "hours", 3600, false, true},
      {F::hours(1.5), "1.5h", "Every 1.5" + nb + "hours",
       "rescans your folders every 1.5" + nb + "hours", 5400, false, true},
      {F::option(ScanEvery::manual), "manual", "Never (manual only)",
       "rescans your folders only when you start a scan", std::nullopt, true,
       false},
      {F::option(ScanEvery::h12), "12h", "Every 12" + nb + "hours",
       "rescans your folders every 12" + nb + "hours", 43200, false, true},
      {F::option(ScanEvery::h24), "24h", "Every 24" + nb + "hours",
       "rescans your folders once a day", 86400, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.f.tag(), c.tag);
    EXPECT_EQ(c.f.label(), c.label);
    EXPECT_EQ(c.f.rescans(), c.rescans);
    EXPECT_EQ(c.f.seconds(), c.seconds);
    EXPECT_EQ(c.f.isManual(), c.manual);
    EXPECT_EQ(c.f.incrementalWithDailyFull(), c.daily) << c.tag;
  }
  // An hour after 1,000 s is 4,600 s; manual, or no earlier scan to count from, gives no next
  // time.
  const Time t{std::chrono::seconds(1000)};
  EXPECT_EQ(F::option(ScanEvery::h1).next(t), t + std::chrono::hours(1));
  EXPECT_EQ(F::option(ScanEvery::manual).next(t), std::nullopt);
  EXPECT_EQ(F::option(ScanEvery::h1).next(std::nullopt), std::nullopt);
}

// Here an unknown text hides the hours: "2h" beside 6 gives the standard h1, while an empty text
// or the number 7 lets the hours speak. A `true` is not taken for 1, and an array at the top level
// counts as damaged.
TEST(ScanEveryTest, ConfiguredFromTheSettingsFile) {
  using F = ScanFrequency;
  struct Case {
    std::optional<std::string> file;  // none: no file
    F want;
  };
  const std::vector<Case> cases = {
      {std::nullopt, F::option(ScanEvery::h1)},
      {R"({"scanEvery":"6h"})", F::option(ScanEvery::h6)},
      {R"({"scanEvery":"2h","scanEveryHours":6})", F::option(ScanEvery::h1)},
      {R"({"scanEvery":"","scanEveryHours":6})", F::option(ScanEvery::h6)},
      {R"({"scanEveryHours":36})", F::hours(36)},
      {R"({"scanEveryHours":true})", F::option(ScanEvery::h1)},
      {R"({"scanEveryHours":0})", F::option(ScanEvery::h1)},
      {R"({"scanEvery":7,"scanEveryHours":12})", F::option(ScanEvery::h12)},
      {R"(["scanEvery","6h"])", F::option(ScanEvery::h1)},
      {"not json", F::option(ScanEvery::h1)},
  };
  for (const Case& c : cases) {
    files::testing::TempDir dir;
    // The temporary stream closes at the end of this statement, so the text is on file before it
    // is read.
    if (c.file) std::ofstream(dir.path() + "/config.json") << *c.file;
    EXPECT_EQ(F::configured(dir.path()), c.want) << c.file.value_or("-");
  }
}

TEST(ScanEveryTest, ConfiguredIgnoresAFifoAndAHugeFile) {
  files::testing::TempDir dir;
  // Nobody writes to the FIFO: a reader that opened it to wait would hang.
  ASSERT_EQ(::mkfifo((dir.path() + "/config.json").c_str(), 0600), 0);
  EXPECT_EQ(ScanFrequency::configured(dir.path()), ScanFrequency::standard());

  files::testing::TempDir big;
  {
    // The block closes the stream before the read below. The document is valid and says "6h", so
    // only refusing its 17 MiB of padding can give the standard hour.
    std::ofstream out(big.path() + "/config.json");
    out << R"({"scanEvery":"6h","pad":")" << std::string(17u << 20, 'x')
        << "\"}";
  }
  EXPECT_EQ(ScanFrequency::configured(big.path()), ScanFrequency::standard());
}

}  // namespace
}  // namespace brevane::kit
