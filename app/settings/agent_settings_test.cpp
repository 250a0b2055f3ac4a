/*
 * Runs AgentSettings::decode on whole documents, from a full one to the fewest keys, and checks
 * both the stored fields and the values derived from them.
 */
#include "app/settings/agent_settings.h"

#include <gtest/gtest.h>

namespace brevane::kit {
namespace {

// "schema" is not a key the decoder reads, so this document also checks that unknown keys are let
// through.
constexpr char kFull[] = R"({"schema":1,"scan_every":"6h",
  "battery_min_percent":30,"auto_update":false,"roots":["/a","/b"],
  "path":"/s/config.json","throttle":"25","scan_every_hours":6,
  "history_budget":0,"history_budget_effective":1000000000})";

TEST(AgentSettingsTest, DecodesTheDocument) {
  const Result<AgentSettings> s = AgentSettings::decode(kFull);
  ASSERT_TRUE(s.has_value()) << s.error().message();
  EXPECT_EQ(s->scanEveryText, "6h");
  EXPECT_EQ(s->batteryMin, 30);
  EXPECT_TRUE(s->skipOnBattery());
  EXPECT_FALSE(s->autoUpdate);
  EXPECT_EQ(s->roots, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(s->path, "/s/config.json");
  EXPECT_EQ(s->throttle(), Throttle::p25);
  EXPECT_EQ(s->frequency(), ScanFrequency::option(ScanEvery::h6));
  EXPECT_EQ(s->scanEvery(), ScanEvery::h6);
  // A sent 0 is kept as 0, apart from the absent budget in the next test.
  EXPECT_EQ(s->historyBudget, 0u);
  EXPECT_EQ(s->historyBudgetEffective, 1000000000u);
}

TEST(AgentSettingsTest, OptionalNullsWrongTypesAndMissingKeys) {
  // Null and absent must look alike: battery_min_percent and scan_every_hours are null, while
  // throttle and both budgets are left out.
  constexpr char kLeast[] =
      R"({"scan_every":"manual","battery_min_percent":null,
          "auto_update":true,"roots":[],"path":"/p",
          "scan_every_hours":null})";
  const Result<AgentSettings> least = AgentSettings::decode(kLeast);
  ASSERT_TRUE(least.has_value()) << least.error().message();
  EXPECT_FALSE(least->skipOnBattery());
  EXPECT_EQ(least->scanEveryHours, std::nullopt);
  EXPECT_EQ(least->throttle(), std::nullopt);
  EXPECT_EQ(least->historyBudget, std::nullopt);
  EXPECT_EQ(least->historyBudgetEffective, std::nullopt);

  const Result<AgentSettings> oddThrottle = AgentSettings::decode(
      R"({"scan_every":"1w","auto_update":true,"roots":[],"path":"/p",
          "throttle":"fast"})");
  // An unknown throttle word does not fail the document; only the accessor comes back empty.
  ASSERT_TRUE(oddThrottle.has_value());
  EXPECT_EQ(oddThrottle->throttleText, "fast");
  EXPECT_EQ(oddThrottle->throttle(), std::nullopt);

  // In turn: roots missing, auto_update as text, the percentage as text, a negative budget, an
  // array instead of an object, and a warning line that makes the text invalid JSON.
  for (const char* bad : {
           R"({"scan_every":"1h","auto_update":true,"path":"/p"})",
           R"({"scan_every":"1h","auto_update":"yes","roots":[],"path":"/p"})",
           R"({"scan_every":"1h","auto_update":true,"roots":[],"path":"/p",
               "battery_min_percent":"30"})",
           R"({"scan_every":"1h","auto_update":true,"roots":[],"path":"/p",
               "history_budget":-1})",
           R"(["scan_every"])",
           "warning: x\n{}",
       }) {
    EXPECT_FALSE(AgentSettings::decode(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace brevane::kit
