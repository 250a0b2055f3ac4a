/*
 * Checks the status text's parsing, the offer's condition and the settings line with tables of
 * cases, using fixed times instead of the clock. kTick is the shared instant: the parsing cases
 * expect it back from the text, and the line cases place now before or after it.
 */
#include "app/agent/background_watch.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::kit::BackgroundWatch {
namespace {

// 2026-12-13T15:31:53Z
constexpr double kTick = 1'797'175'913;

// Whole Status values are compared, so a row that gives {} for the time also proves that an
// unreadable "Last tick" leaves the other fields in place.
TEST(BackgroundWatchTest, Parse) {
  struct Case {
    const char* text;
    // nullopt means the text is refused as a whole: a required key is missing, or Samples is not a
    // number that fits. " Loaded" with a leading space is a different key, so that row lacks a
    // required one.
    std::optional<Status> want;
  } cases[] = {
      {"Loaded: true\nLast tick: 2026-12-13T16:31:53+01:00\nSamples: 42\n"
       "Data: /x\n",
       Status{true, kTick, 42}},
      {"Loaded: false\nLast tick: none\nSamples: 0\n", Status{false, {}, 0}},
      {"Loaded: true\n", std::nullopt},
      {"Loaded: true\nSamples:\n", std::nullopt},
      {"Loaded: true\nSamples: 12a\n", std::nullopt},
      {"Loaded: true\nSamples: 9223372036854775808\n", std::nullopt},
      {"Loaded: true\nSamples: -9223372036854775808\n",
       Status{true, {}, std::numeric_limits<std::int64_t>::min()}},
      {"Loaded: true\nSamples: +7\n", Status{true, {}, 7}},
      {"Loaded: true\nSamples: ++7\n", std::nullopt},
      {"Loaded: true\nSamples: +-7\n", std::nullopt},
      {"Samples: 1\n", std::nullopt},
      {"Loaded: True\nSamples: 1\n", Status{false, {}, 1}},
      {"Loaded: yes\nSamples: 1\n", Status{false, {}, 1}},
      {"Loaded:true\nSamples:\t1 \n", Status{true, {}, 1}},
      {" Loaded: true\nSamples: 1\n", std::nullopt},
      {"Loaded: true\nLast tick: 2026-12-13T16:31:53.5+01:00\nSamples: 1\n",
       Status{true, {}, 1}},
      {"Loaded: true\nLast tick: 2026-12-13T16:31:53\nSamples: 1\n",
       Status{true, {}, 1}},
      {"Loaded: true\nLast tick: 2026-12-13T15:31:53Z\nSamples: 1\n",
       Status{true, kTick, 1}},
      {"Loaded: false\nLoaded: true\nSamples: 1\nno colon here\n\n",
       Status{true, {}, 1}},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Status::parse(c.text), c.want) << c.text;
}

// The first call is the one combination that offers watching; each call after it changes a single
// input and must turn the offer off.
TEST(BackgroundWatchTest, ShowCard) {
  const Status off{false, {}, 0};
  const Status on{true, {}, 0};
  EXPECT_TRUE(showCard(off, false, true));
  EXPECT_FALSE(showCard(std::nullopt, false, true));
  EXPECT_FALSE(showCard(on, false, true));
  EXPECT_FALSE(showCard(off, true, true));
  EXPECT_FALSE(showCard(off, false, false));
}

TEST(BackgroundWatchTest, Line) {
  struct Case {
    std::optional<Status> status;
    // The cases at 3600 and 3601 seconds sit on both sides of the limit for the pause note. kTick
    // - 100 is a clock set back: the age of -100 is shown as 0, hence "under a minute".
    double now;
    const char* want;
  } cases[] = {
      {std::nullopt, kTick, "Unknown"},
      {Status{true, {}, 0}, kTick, "On \u00B7 waiting for its first check"},
      {Status{false, {}, 0}, kTick, "Off"},
      {Status{true, kTick, 3}, kTick + 3600, "On \u00B7 last checked 1 h ago"},
      {Status{true, kTick, 3}, kTick + 3601,
       "On \u00B7 last checked 1 h ago (it checks every 5 min; it may "
       "be paused while the computer sleeps)"},
      {Status{true, kTick, 3}, kTick - 100,
       "On \u00B7 last checked under a minute ago"},
      {Status{false, kTick, 3}, kTick + 300,
       "Off \u00B7 history kept (last check 5 min ago)"},
  };
  for (const Case& c : cases) EXPECT_EQ(line(c.status, c.now), c.want);
}

}  // namespace
}  // namespace brevane::kit::BackgroundWatch
