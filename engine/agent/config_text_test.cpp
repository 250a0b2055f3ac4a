/*
 * Pins the exact output of the settings renderers, spaces and newlines included. The cases start
 * from the default config with two fixed roots and override what they need, so a changed default
 * fails here as well. The budgets passed in check both the size conversion and the choice between
 * a set budget and the default.
 */
#include "agent/config_text.h"

#include <gtest/gtest.h>

#include "cli/json.h"

namespace brevane::agent {
namespace {

// Two roots are needed to show the unlabelled second row.
Config Sample() {
  Config cfg = DefaultConfig();
  cfg.Roots = {"/home/ann", "/usr"};
  return cfg;
}

TEST(ConfigText, Defaults) {
  // 1,000,000,000 / 1,048,576 is 953.67, hence 953.7 MiB.
  EXPECT_EQ(ConfigText(Sample(), "/s", 1'000'000'000),
            "scan-every   1h\n"
            "battery-min  30%\n"
            "auto-update  on\n"
            "throttle     50 %\n"
            "history-budget default (953.7 MiB)\n"
            "roots        /home/ann\n"
            "             /usr\n"
            "file         /s/config.json\n");
}

TEST(ConfigText, OffAndNone) {
  Config cfg = Sample();
  cfg.MinBatteryPercent = 0;
  cfg.AutoUpdate = false;
  cfg.Throttle = "none";
  // 2,147,483,648 bytes: 2.0 GiB in the text, the plain number in the JSON. The 64-bit operand
  // keeps the shift from overflowing an int.
  cfg.HistoryBudget = std::uint64_t{2} << 30;
  // Nothing here derives one scan field from another, so all three are set by hand.
  cfg.ScanEvery = "manual";
  cfg.ScanEveryHours = 0;
  cfg.Manual = true;
  const std::string text = ConfigText(cfg, "/s", 5);
  EXPECT_TRUE(
      text.starts_with("scan-every   manual\nbattery-min  off\n"
                       "auto-update  off\nthrottle     none\n"
                       "history-budget 2.0 GiB\n"))
      << text;
  EXPECT_EQ(cli::DumpJSON(ConfigDoc(cfg, "/s", 5)),
            R"({"auto_update":false,"battery_min_percent":null,)"
            R"("history_budget":2147483648,)"
            R"("history_budget_effective":2147483648,"path":"/s/config.json",)"
            R"("roots":["/home/ann","/usr"],"scan_every":"manual",)"
            R"("scan_every_hours":null,"schema":"brevane.config/1",)"
            R"("throttle":"none"})");
}

TEST(ConfigDoc, DefaultsAndTheEffectiveBudget) {
  // With no budget set, the raw field stays 0 and the effective one takes the caller's
  // 123,000,000.
  EXPECT_EQ(cli::DumpJSON(ConfigDoc(Sample(), "/s", 123'000'000)),
            R"({"auto_update":true,"battery_min_percent":30,)"
            R"("history_budget":0,"history_budget_effective":123000000,)"
            R"("path":"/s/config.json","roots":["/home/ann","/usr"],)"
            R"("scan_every":"1h","scan_every_hours":1,)"
            R"("schema":"brevane.config/1","throttle":"50"})");
}

TEST(SetConfirmation, OneLinePerKey) {
  Config cfg = Sample();
  // 500,000,000 / 1,048,576 is 476.84, hence 476.8 MiB. The default of 1 passed below would show
  // if the set budget were ignored.
  cfg.HistoryBudget = 500'000'000;
  struct Case {
    const char* key;
    const char* line;
  };
  const Case cases[] = {
      {"throttle",
       "throttle 50 % (background scans; the agent applies it at its next "
       "scan)\n"},
      {"scan-every",
       "scan-every 1h (the agent applies it at its next tick, within 5 "
       "minutes)\n"},
      {"auto-update",
       "auto-update on (the app reads it at its next update check)\n"},
      {"history-budget",
       "history-budget 476.8 MiB (applied at the next scan or agent tick)\n"},
      {"battery-min",
       "battery-min 30% (the agent applies it at its next tick, within 5 "
       "minutes)\n"},
      {"roots", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetConfirmation(c.key, cfg, 1), c.line) << c.key;
  }
}

}  // namespace
}  // namespace brevane::agent
