#include "app/entry/offscreen_checks.h"

#include <gtest/gtest.h>

namespace brevane::ui {
namespace {

using Args = std::vector<std::string>;

TEST(OffscreenChecksTest, PinnedAppearance) {
  using A = std::optional<Appearance>;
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
    ASSERT_EQ(got.has_value(), !c.fails) << c.args.back();
    if (got) {
      EXPECT_EQ(*got, c.want) << c.args.back();
    }
  }
}

TEST(OffscreenChecksTest, Clock) {
  using namespace std::chrono;
  auto fixed = OffscreenClock::now({"app"});
  ASSERT_TRUE(fixed);
  EXPECT_EQ(duration_cast<seconds>(fixed->time_since_epoch()).count(),
            1791538860);
  EXPECT_TRUE(OffscreenClock::now({"app", "--now", "2026-01-02T03:04:05Z"}));
  for (const Args& bad : {Args{"app", "--now"}, Args{"app", "--now", "soon"}}) {
    auto got = OffscreenClock::now(bad);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "--now takes an ISO 8601 time, such as 2026-10-09T09:41:00Z");
  }
}

TEST(OffscreenChecksTest, RenderingSession) {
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
