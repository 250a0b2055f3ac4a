/*
 * Tests the off-screen checks by direct calls with argument lists, without starting the app or
 * drawing. Tables pair each list with the value or the exact message expected, and many rows sit
 * just inside or just outside a limit, so changing a bound, a default or the wording breaks a row
 * here. The last test also depends on the machine, as it needs Qt's offscreen plugin to be
 * installed.
 */
#include "app/entry/offscreen_checks.h"

#include <gtest/gtest.h>

namespace brevane::ui {
namespace {

using Args = std::vector<std::string>;

TEST(OffscreenChecksTest, PinnedAppearance) {
  using A = std::optional<Appearance>;
  // Three outcomes have to stay apart: no pin for a run that is not off-screen, a pinned value,
  // and an error. That is why failure has its own flag beside the empty optional.
  const struct {
    Args args;
    A want;
    bool fails;
  } cases[] = {
      {{"app"}, A{}, false},
      {{"app", "--appearance", "blue"}, A{}, false},  // not off-screen
      {{"app", "--snapshot", "o"}, Appearance::dark, false},
      {{"app", "--trace-anything"}, Appearance::dark, false},
      {{"app", "--iconset", "d", "--appearance", "light"},
       Appearance::light,
       false},
      {{"app", "--measure", "3", "--appearance", "dark"},
       Appearance::dark,
       false},
      {{"app", "--measure", "3", "--appearance", "Light"}, A{}, true},
      {{"app", "--measure", "3", "--appearance"}, A{}, true},
  };
  for (const auto& c : cases) {
    auto got = OffscreenAppearance::pinned(c.args);
    // Stops the test on a mismatch. The last argument serves as the label, since it is the part
    // that varies between most rows.
    ASSERT_EQ(got.has_value(), !c.fails) << c.args.back();
    if (got) {
      EXPECT_EQ(*got, c.want) << c.args.back();
    }
  }
}

TEST(OffscreenChecksTest, Clock) {
  using namespace std::chrono;
  // The clock check does not ask whether the run is off-screen, so a bare "app" is enough to get
  // the fixed time.
  auto fixed = OffscreenClock::now({"app"});
  ASSERT_TRUE(fixed);
  EXPECT_EQ(duration_cast<seconds>(fixed->time_since_epoch()).count(),
            1791538860);
  EXPECT_EQ(*OffscreenClock::now({"app", "--now", "2026-10-09T09:41:00Z"}),
            *fixed);
  // 11:41 at two hours ahead of UTC is 09:41 UTC, so the offset must be subtracted and not merely
  // accepted.
  EXPECT_EQ(*OffscreenClock::now({"app", "--now", "2026-10-09T11:41:00+02:00"}),
            *fixed);
  EXPECT_TRUE(OffscreenClock::now({"app", "--now", "2026-01-02T03:04:05Z"}));
  // One way of failing per list: no value, no time at all, a fraction of a second, a date alone,
  // no seconds, no zone, an offset without its colon, and a day that February lacks. The last has
  // the right shape and is refused by the time reader.
  for (const Args& bad : {Args{"app", "--now"}, Args{"app", "--now", "soon"},
                          Args{"app", "--now", "2026-10-09T09:41:00.5Z"},
                          Args{"app", "--now", "2026-10-09"},
                          Args{"app", "--now", "2026-10-09T09:41Z"},
                          Args{"app", "--now", "2026-10-09T09:41:00"},
                          Args{"app", "--now", "2026-10-09T09:41:00+0200"},
                          Args{"app", "--now", "2026-02-30T09:41:00Z"}}) {
    auto got = OffscreenClock::now(bad);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "--now takes an ISO 8601 time, such as 2026-10-09T09:41:00Z");
  }
}

TEST(OffscreenChecksTest, Validate) {
  const std::string widthBounds =
      "--width needs a finite number in 1.0...8192.0";
  const std::string budget = "render exceeds 32 million pixels";
  const std::string stops =
      "--stops needs finite positive hours, e.g. 168h,24h,1h";
  const std::string measureBounds =
      "--measure needs a finite number in 1.0...10000.0";
  // One piece and 256 more make 257, one above the limit. Dropping the first three characters,
  // "1h,", leaves exactly 256, so the two strings test both sides of it.
  std::string many = "1h";
  for (int i = 1; i < 257; ++i) many += ",1h";
  const std::string allowed = many.substr(3);  // 256 pieces
  // The pixel rows work close to 32,000,000 at scale 2, which multiplies the area by 4. A square
  // of 2828 makes 31,990,336 and passes, while 2829 makes 32,012,964 and fails. For history frames
  // the height follows from the width: 3592 by 2227 makes 31,997,536, and 3593 by 2228 makes
  // 32,020,816. Giving those frames a scale of 4 and a height of 8192 changes nothing, because
  // neither enters their count.
  const struct {
    Args args;
    std::string want;  // empty: passes
  } cases[] = {
      // Not off-screen: nothing is checked.
      {{"app", "--width", "0", "--appearance", "blue", "--now", "x"}, ""},
      {{"app", "--snapshot", "o"}, ""},
      {{"app", "--trace-x", "--width", "0"}, widthBounds},
      {{"app", "--snapshot", "o", "--width", "8193"}, widthBounds},
      {{"app", "--snapshot", "o", "--width", "nan"}, widthBounds},
      {{"app", "--snapshot", "o", "--width", "inf"}, widthBounds},
      {{"app", "--snapshot", "o", "--width"}, widthBounds},
      {{"app", "--snapshot", "o", "--width", "1e3"}, ""},
      {{"app", "--snapshot", "o", "--width", "+100"}, ""},
      // Only the first occurrence counts.
      {{"app", "--snapshot", "o", "--width", "100", "--width", "0"}, ""},
      {{"app", "--snapshot", "o", "--height", "0"},
       "--height needs a finite number in 1.0...8192.0"},
      {{"app", "--snapshot", "o", "--scale", "0.09"},
       "--scale needs a finite number in 0.1...4.0"},
      {{"app", "--snapshot", "o", "--scale", "4"}, ""},
      {{"app", "--snapshot", "o", "--width", "8192"}, budget},
      {{"app", "--snapshot", "o", "--width", "8192", "--height", "976"}, ""},
      {{"app", "--snapshot", "o", "--width", "2828", "--height", "2828"}, ""},
      {{"app", "--snapshot", "o", "--width", "2829", "--height", "2829"},
       budget},
      {{"app", "--history-frames", "r", "d", "--width", "3592"}, ""},
      {{"app", "--history-frames", "r", "d", "--width", "3593"}, budget},
      {{"app", "--history-frames", "r", "d", "--width", "3592", "--scale", "4",
        "--height", "8192"},
       ""},
      {{"app", "--snapshot", "o", "--fill", "100"}, ""},
      {{"app", "--snapshot", "o", "--fill", "-1"},
       "--fill needs a finite number in 0.0...100.0"},
      {{"app", "--measure", "2.5"}, "--measure needs an integer"},
      {{"app", "--measure", "0"}, measureBounds},
      {{"app", "--measure", "10001"}, measureBounds},
      {{"app", "--measure", "+5"}, ""},
      {{"app", "--measure", "1e3"}, "--measure needs an integer"},
      {{"app", "--measure-transition", "3.0"},
       "--measure-transition needs an integer"},
      {{"app", "--snapshot", "o", "--stops", "168h,24h,1h"}, ""},
      {{"app", "--snapshot", "o", "--stops", "1.5h"}, ""},
      {{"app", "--snapshot", "o", "--stops", "876000h"}, ""},
      {{"app", "--snapshot", "o", "--stops", allowed}, ""},
      {{"app", "--snapshot", "o", "--stops", many}, stops},
      {{"app", "--snapshot", "o", "--stops", "24"}, stops},
      {{"app", "--snapshot", "o", "--stops", "0h"}, stops},
      {{"app", "--snapshot", "o", "--stops", "876001h"}, stops},
      {{"app", "--snapshot", "o", "--stops", "24h,,1h"}, stops},
      {{"app", "--snapshot", "o", "--stops", "nanh"}, stops},
      {{"app", "--snapshot", "o", "--stops"},
       "--stops needs hours, e.g. 168h,24h,1h"},
  };
  for (const auto& c : cases) {
    const Status got = OffscreenInput::validate(c.args);
    // Success is mapped to an empty string, so one comparison covers both the passing and the
    // failing rows.
    EXPECT_EQ(got ? std::string() : got.error().message(), c.want)
        << ::testing::PrintToString(c.args);
  }
  // 3592 times 0.62 is 2227.04 and rounds down. The result is a whole number, so comparing it
  // exactly is sound.
  EXPECT_EQ(OffscreenInput::historyFrameHeight(3592), 2227);
  EXPECT_EQ(OffscreenInput::historyFrameHeight(1000), 620);
}

TEST(OffscreenChecksTest, RenderingSession) {
  // The function is told whether the plugin is there, so both answers can be tested on a machine
  // that has it.
  EXPECT_TRUE(OffscreenInput::requireRenderingSession(true));
  auto missing = OffscreenInput::requireRenderingSession(false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "offscreen rendering requires Qt's offscreen platform plugin");
  // The tests themselves run on that plugin.
  EXPECT_TRUE(OffscreenInput::offscreenPluginPresent());
}

}  // namespace
}  // namespace brevane::ui
