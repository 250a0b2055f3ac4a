/*
 * Checks the badge choice over a table of forecasts and environments, running every case through
 * MenuBarBadge with facts that hold a forecast at most.
 */
#include "app/ui/pig/disk_facts_stand_in.h"

#include <gtest/gtest.h>

#include "app/entry/test_support.h"

namespace brevane::ui {
namespace {

// Sets the fields these cases vary plus a fixed window name; the rest of the forecast keeps its
// defaults.
kit::Forecast Outlook(std::int64_t samples, std::uint64_t avail,
                      std::optional<std::int64_t> severity) {
  kit::Forecast f;
  f.samples = samples;
  f.avail = avail;
  f.severity = severity;
  f.primaryWindow = "24h";
  return f;
}

// The tray's dot is the status badge unless a test forces one; a watch
// forecast and one still collecting history carry none.
TEST(DiskFactsTest, TheDotIsTheStatusBadgeUnlessForced) {
  struct Case {
    const char* name;
    std::optional<kit::Forecast> forecast;
    std::map<std::string, std::string> env;
    std::optional<Badge> want;
  };
  // With no severity, avail 0 gives critical once there are samples (5) and no badge while there
  // are none (0). An unknown forced value leaves the forecast's warn in place.
  const Case cases[] = {
      {"no forecast", std::nullopt, {}, std::nullopt},
      {"ok", Outlook(5, 100, 0), {}, std::nullopt},
      {"watch", Outlook(5, 100, 1), {}, std::nullopt},
      {"warn", Outlook(5, 100, 2), {}, Badge::warn},
      {"critical", Outlook(5, 100, 3), {}, Badge::critical},
      {"full", Outlook(5, 0, std::nullopt), {}, Badge::critical},
      {"full, collecting", Outlook(0, 0, std::nullopt), {}, std::nullopt},
      {"forced warn",
       std::nullopt,
       {{"BREVANE_FAKE_BADGE", "warn"}},
       Badge::warn},
      {"forced critical",
       Outlook(5, 100, 0),
       {{"BREVANE_FAKE_BADGE", "critical"}},
       Badge::critical},
      {"forced nonsense",
       Outlook(5, 100, 2),
       {{"BREVANE_FAKE_BADGE", "loud"}},
       Badge::warn},
  };
  for (const Case& c : cases) {
    DiskFacts facts;
    facts.forecast = c.forecast;
    // EXPECT lets the loop go on after a failure, so the name tells which case it was.
    EXPECT_EQ(MenuBarBadge(facts, testing::EnvOf(c.env)), c.want) << c.name;
  }
}

}  // namespace
}  // namespace brevane::ui
