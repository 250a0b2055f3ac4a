// The `config` command as a caller sees it: the settings of a store given by
// BREVANE_HOME, shown as text and JSON, changed one key at a time, with
// usage errors and files that do not decode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "run_engine.h"
#include "store/test_index.h"

namespace brevane::e2e {
namespace {

// Each test starts from a fixture with its own temporary directory, runs the engine through Run,
// and compares exit status, stdout and stderr, mostly as whole strings. Nothing is kept in memory
// between two runs of a test: what one `config set` leaves for the next command is config.json in
// the store, which File reads back raw. The tests tell apart status 2 for usage errors and for a
// file that does not parse, and status 1 for a bad store path or bad values in a readable file.
const std::string kUsage =
    "brevane: usage: brevane config get [--json] | brevane config set "
    "scan-every manual|1h|6h|12h|24h|1w | battery-min PERCENT|off | "
    "auto-update on|off | throttle 10|25|50|75|none | history-budget "
    "SIZE|default\n";

class ConfigCommand : public ::testing::Test {
 protected:
  store::testing::TempDir dir_;
  // Built from dir_, so dir_ must stay declared above it. Only the path is made here, not the
  // directory; the check that reading creates no store depends on that.
  const std::string home_ = dir_.path() + "/store";
  const std::string user_ = dir_.path() + "/ann";

  // Both variables are set so that a run works on the temporary store, and user_ becomes the first
  // root that `config get` lists.
  Outcome Run(const std::vector<std::string>& args) {
    return RunEngine(args, {{"BREVANE_HOME", home_}, {"HOME", user_}});
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::string File() {
    std::ifstream in(home_ + "/config.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(ConfigCommand, DefaultsAsTextAndJSON) {
  Outcome r = Run({"config", "get"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The effective size after "default (" is not fixed by the test, so the text is compared as a
  // head and a tail around it.
  const std::string head =
      "scan-every   1h\nbattery-min  30%\nauto-update  on\n"
      "throttle     50 %\nhistory-budget default (";
  EXPECT_TRUE(r.out.starts_with(head)) << r.out;
  EXPECT_TRUE(r.out.ends_with(")\nroots        " + user_ +
                              "\n             /usr\n             /opt\n"
                              "             /var\nfile         " +
                              home_ + "/config.json\n"))
      << r.out;

  r = Run({"config", "get", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["schema"], "brevane.config/1");
  EXPECT_EQ(doc["path"], home_ + "/config.json");
  EXPECT_EQ(doc["scan_every_hours"], 1);
  EXPECT_EQ(doc["roots"][0], user_);
  // 0 stands for the default budget; the size it resolves to is reported separately.
  EXPECT_EQ(doc["history_budget"], 0);
  EXPECT_GT(doc["history_budget_effective"].get<std::uint64_t>(), 0u);
  // Parsing loses layout, so the raw text is what shows the two-space indent and auto_update as
  // the first key.
  EXPECT_TRUE(r.out.starts_with("{\n  \"auto_update\": true,\n")) << r.out;
  // Reading never creates the store.
  EXPECT_FALSE(std::filesystem::exists(home_));
}

TEST_F(ConfigCommand, SetPrintsWhenItApplies) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The cases share one store and each sets a different key, so the file compared after the loop
  // also shows that no set dropped an earlier one.
  const Case cases[] = {
      {{"throttle", "25%"},
       "throttle 25 % (background scans; the agent applies it at its next "
       "scan)\n"},
      {{"scan-every", "manual"},
       "scan-every manual (the agent applies it at its next tick, within 5 "
       "minutes)\n"},
      {{"auto-update", "off"},
       "auto-update off (the app reads it at its next update check)\n"},
      {{"history-budget", "1GiB"},
       "history-budget 1.0 GiB (applied at the next scan or agent tick)\n"},
      {{"battery-min", "off"},
       "battery-min off (the agent applies it at its next tick, within 5 "
       "minutes)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"config", "set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
  }
  // Keys are sorted, not in the order they were set. "25%" is stored as "25", 1GiB as 1024 * 1024
  // * 1024 = 1073741824, and battery-min off as 0.
  EXPECT_EQ(File(),
            "{\n  \"autoUpdate\": false,\n  \"historyBudget\": 1073741824,\n"
            "  \"minBatteryPercent\": 0,\n  \"scanEvery\": \"manual\",\n"
            "  \"throttle\": \"25\"\n}\n");
  Outcome r = Run({"config", "get", "--json"});
  auto doc = nlohmann::json::parse(r.out);
  // The stored "manual" and 0 are reported as null, so a caller cannot take them for an interval
  // or a percentage.
  EXPECT_TRUE(doc["scan_every_hours"].is_null());
  EXPECT_TRUE(doc["battery_min_percent"].is_null());
  EXPECT_EQ(doc["history_budget_effective"], 1073741824);
}

TEST_F(ConfigCommand, UsageAndBadValues) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // A wrong count of words or an unknown verb gets the full usage; a well-formed set with a bad
  // key or value gets a message naming it.
  const Case cases[] = {
      {{"config"}, 2, kUsage},
      {{"config", "show"}, 2, kUsage},
      {{"config", "get", "extra"}, 2, kUsage},
      {{"config", "set", "throttle"}, 2, kUsage},
      {{"config", "set", "throttle", "25", "x"}, 2, kUsage},
      {{"config", "set", "auto-update", "yes"},
       2,
       "brevane: auto-update: \"yes\" is not on or off\n"},
      {{"config", "set", "battery-min", "0"},
       2,
       "brevane: battery-min: \"0\" is not a percentage from 1 to 100, or "
       "off\n"},
      {{"config", "set", "colour", "red"},
       2,
       "brevane: unknown setting \"colour\" (scan-every, battery-min, "
       "auto-update, throttle or history-budget)\n"},
  };
  for (const Case& c : cases) {
    Outcome r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.size();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  Outcome r = Run({"config", "get", "--bogus"});
  EXPECT_EQ(r.status, 2);
  // Checked after all the refused commands, so none of them may have written a file.
  EXPECT_FALSE(std::filesystem::exists(home_ + "/config.json"));

  r = RunEngine({"config", "get"}, {{"BREVANE_HOME", "store"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brevane: BREVANE_HOME must be an absolute path\n");
}

TEST_F(ConfigCommand, BadFiles) {
  // An ofstream does not create folders, so the store must exist first. The unnamed stream closes
  // at the end of its statement, before the engine reads the file.
  std::filesystem::create_directories(home_);
  std::ofstream(home_ + "/config.json")
      << R"({"throttle": "30", "scanPriority": "low"})";
  Outcome r = Run({"config", "get"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "brevane: config.json: throttle \"30\" (10, 25, 50, 75 or none)\n"
            "brevane: config.json: scanPriority \"low\" (utility or "
            "standard)\n");
  EXPECT_EQ(r.out, "");
  // The change is made; the reload reports what is still wrong.
  r = Run({"config", "set", "throttle", "10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "brevane: config.json: scanPriority \"low\" (utility or "
            "standard)\n");

  std::ofstream(home_ + "/config.json", std::ios::trunc) << "{\"throttle\":";
  r = Run({"config", "set", "throttle", "10"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("brevane: config.json: ")) << r.err;
  // The file is unchanged byte for byte: set does not replace a document it could not parse.
  EXPECT_EQ(File(), "{\"throttle\":");
}

}  // namespace
}  // namespace brevane::e2e
