/*
 * Checks where Dir puts the store, how the path helpers clean and expand, and what LoadConfig
 * makes of good, odd and broken settings files. The LoadConfig tests write config.json into a
 * fresh temporary folder and load it. Where defaults are expected they come from DefaultConfig
 * with its roots expanded, and ExpectSame compares field by field. An unusable file must still
 * give the complete defaults, next to the error.
 */
#include "agent/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "agent/paths.h"
#include "proc/scoped_env.h"

namespace brevane::agent {
namespace {

using proc::ScopedEnv;

TEST(Dir, BrevaneHomeIsReturnedExactlyAsSet) {
  ScopedEnv env("BREVANE_HOME", "/srv//store/");
  auto dir = Dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, "/srv//store/");
}

TEST(Dir, RelativeBrevaneHomeIsRefused) {
  ScopedEnv env("BREVANE_HOME", "store");
  auto dir = Dir();
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().message(), "BREVANE_HOME must be an absolute path");
}

// An empty BREVANE_HOME counts as not set. A relative XDG_DATA_HOME is passed over, whereas a
// relative BREVANE_HOME is an error.
TEST(Dir, FallsBackToTheUserDataFolder) {
  ScopedEnv store("BREVANE_HOME", "");
  ScopedEnv home("HOME", "/home/ann");
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/ann/");
    EXPECT_EQ(Dir().value(), "/data/ann/brevane");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(Dir().value(), "/home/ann/.local/share/brevane");
  }
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(Dir().value(), "/home/ann/.local/share/brevane");
}

TEST(Dir, WithoutHomeVariableUsesThePasswordDatabase) {
  ScopedEnv store("BREVANE_HOME", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  auto dir = Dir();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  // The home folder depends on the account running the test, so only the two ends of the path are
  // checked.
  EXPECT_TRUE(dir->starts_with("/")) << *dir;
  EXPECT_TRUE(dir->ends_with("/.local/share/brevane")) << *dir;
}

TEST(Paths, CleanJoinAndExpand) {
  struct Case {
    const char* in;
    const char* want;
  };
  // A ".." removes the part before it, stops at "/" and is kept when a relative path has nothing
  // left to remove: in "a/../.." the first cancels "a" and the second remains.
  for (const Case& c : std::initializer_list<Case>{{"", "."},
                                                   {"/", "/"},
                                                   {"//a//b/", "/a/b"},
                                                   {"/a/./b/../c", "/a/c"},
                                                   {"/../a", "/a"},
                                                   {"a/../..", ".."},
                                                   {"./", "."},
                                                   {"../../x", "../../x"}}) {
    EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
  }
  EXPECT_EQ(JoinPath("/h", "a/../b"), "/h/b");
  EXPECT_EQ(JoinPath("", "x/"), "x");
  EXPECT_EQ(ExpandHome("~", "/h"), "/h");
  EXPECT_EQ(ExpandHome("$HOME", "/h"), "/h");
  EXPECT_EQ(ExpandHome("~/Code//x/", "/h"), "/h/Code/x");
  EXPECT_EQ(ExpandHome("$HOME/Code", "/h"), "/h/Code");
  // "~user/x" is not a home form and stays as it is. A path that needs no expansion comes back
  // uncleaned, which is why MigrateConfig cleans expanded roots before comparing them.
  EXPECT_EQ(ExpandHome("~user/x", "/h"), "~user/x");
  EXPECT_EQ(ExpandHome("/opt//x", "/h"), "/opt//x");
}

class LoadConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "brevane-config-XXXXXX")
            .string();
    // mkdtemp writes the chosen name over the X characters in place, so tmpl is the folder's path
    // only after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    store_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(store_); }

  void Write(const std::string& text) {
    std::ofstream(store_ + "/config.json", std::ios::binary) << text;
  }

  std::string store_;
  const std::string home_ = "/home/ann";
};

// DefaultConfig leaves "~" in its roots while LoadConfig expands them, so the two would differ
// without this step.
Config ExpandedDefaults(const std::string& home) {
  Config cfg = DefaultConfig();
  for (std::string& r : cfg.Roots) r = ExpandHome(r, home);
  return cfg;
}

// Covers the eleven fields of Config; one added there goes unchecked until it is compared here as
// well.
void ExpectSame(const Config& got, const Config& want) {
  EXPECT_EQ(got.Roots, want.Roots);
  EXPECT_EQ(got.ScanEvery, want.ScanEvery);
  EXPECT_EQ(got.ScanEveryHours, want.ScanEveryHours);
  EXPECT_EQ(got.Manual, want.Manual);
  EXPECT_EQ(got.MinBatteryPercent, want.MinBatteryPercent);
  EXPECT_EQ(got.AutoUpdate, want.AutoUpdate);
  EXPECT_EQ(got.Exclude, want.Exclude);
  EXPECT_EQ(got.IncludeProtected, want.IncludeProtected);
  EXPECT_EQ(got.ScanPriority, want.ScanPriority);
  EXPECT_EQ(got.Throttle, want.Throttle);
  EXPECT_EQ(got.HistoryBudget, want.HistoryBudget);
}

TEST_F(LoadConfigTest, MissingFileOrNullGivesDefaults) {
  Config want = ExpandedDefaults(home_);
  // Fixed values here, since comparing with DefaultConfig alone would pass whatever the defaults
  // were.
  EXPECT_EQ(want.Roots.front(), home_);
  EXPECT_EQ(want.ScanEvery, "1h");
  EXPECT_EQ(want.MinBatteryPercent, 30);
  EXPECT_TRUE(want.AutoUpdate);

  auto [missing, missing_err] = LoadConfig(store_, home_);
  EXPECT_FALSE(missing_err.has_value());
  ExpectSame(missing, want);

  Write("null");
  auto [null_cfg, null_err] = LoadConfig(store_, home_);
  EXPECT_FALSE(null_err.has_value());
  ExpectSame(null_cfg, want);

  // A store folder that does not exist is a missing file too.
  auto [absent, absent_err] = LoadConfig(store_ + "/nowhere", home_);
  EXPECT_FALSE(absent_err.has_value());
}

// A battery limit of 0 is a real value, not a sign of a missing key, which would give 30. The
// unknown somethingNew causes no error, and "manual" gives both Manual and an interval of 0 hours.
TEST_F(LoadConfigTest, EveryKeyIsRead) {
  Write(R"({"roots": ["~/Code", "/srv"], "scanEvery": "manual",
            "minBatteryPercent": 0, "autoUpdate": false,
            "exclude": ["$HOME/tmp", "/var/cache"], "includeProtected": true,
            "scanPriority": "standard", "throttle": "none",
            "historyBudget": 500000000, "defaultRootsVersion": 2,
            "somethingNew": {"kept": true}})");
  auto [cfg, err] = LoadConfig(store_, home_);
  ASSERT_FALSE(err.has_value()) << err->message();
  EXPECT_EQ(cfg.Roots, (std::vector<std::string>{"/home/ann/Code", "/srv"}));
  EXPECT_EQ(cfg.ScanEvery, "manual");
  EXPECT_EQ(cfg.ScanEveryHours, 0);
  EXPECT_TRUE(cfg.Manual);
  EXPECT_EQ(cfg.MinBatteryPercent, 0);
  EXPECT_FALSE(cfg.AutoUpdate);
  EXPECT_EQ(cfg.Exclude,
            (std::vector<std::string>{"/home/ann/tmp", "/var/cache"}));
  EXPECT_TRUE(cfg.IncludeProtected);
  EXPECT_EQ(cfg.ScanPriority, "standard");
  EXPECT_EQ(cfg.Throttle, "none");
  EXPECT_EQ(cfg.HistoryBudget, 500000000u);
}

TEST_F(LoadConfigTest, IntervalForms) {
  struct Case {
    const char* json;
    const char* every;
    double hours;
  };
  // Hours that match the table take its name, so 168 becomes "1w"; others get a name made from the
  // number, such as "0.5h". Zero and negative hours fall back to the default of 1h. A scanEvery
  // with text wins over scanEveryHours, an empty one gives way to it.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"scanEveryHours": 24})", "24h", 24},
           {R"({"scanEveryHours": 2})", "2h", 2},
           {R"({"scanEveryHours": 0.5})", "0.5h", 0.5},
           {R"({"scanEveryHours": 168})", "1w", 168},
           {R"({"scanEveryHours": 0})", "1h", 1},
           {R"({"scanEveryHours": -3})", "1h", 1},
           {R"({"scanEvery": "", "scanEveryHours": 12})", "12h", 12},
           {R"({"scanEvery": "6h", "scanEveryHours": 2})", "6h", 6},
           {R"({"scanEvery": "1w"})", "1w", 168},
       }) {
    Write(c.json);
    auto [cfg, err] = LoadConfig(store_, home_);
    EXPECT_FALSE(err.has_value()) << c.json;
    EXPECT_EQ(cfg.ScanEvery, c.every) << c.json;
    EXPECT_EQ(cfg.ScanEveryHours, c.hours) << c.json;
    EXPECT_FALSE(cfg.Manual) << c.json;
  }
}

TEST_F(LoadConfigTest, ValuesOutOfRangeAreIgnoredQuietly) {
  // The last number is the largest unsigned 64-bit value, far beyond int, and must not wrap into
  // the range.
  for (const char* text :
       {R"({"minBatteryPercent": 150})", R"({"minBatteryPercent": -5})",
        R"({"minBatteryPercent": 18446744073709551615})"}) {
    Write(text);
    auto [cfg, err] = LoadConfig(store_, home_);
    EXPECT_FALSE(err.has_value()) << text;
    EXPECT_EQ(cfg.MinBatteryPercent, 30) << text;
  }
  // 5000000 is below kMinHistoryBudget and so becomes 0; an empty roots list counts as none
  // configured.
  Write(R"({"historyBudget": 5000000, "roots": []})");
  auto [cfg, err] = LoadConfig(store_, home_);
  EXPECT_FALSE(err.has_value());
  EXPECT_EQ(cfg.HistoryBudget, 0u);
  EXPECT_EQ(cfg.Roots, ExpandedDefaults(home_).Roots);
}

TEST_F(LoadConfigTest, BadValuesKeepTheirDefaultAndTheRestApplies) {
  Write(R"({"scanEvery": "2h", "throttle": "25", "autoUpdate": false})");
  auto [cfg, err] = LoadConfig(store_, home_);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->message(),
            "config.json: scanEvery \"2h\" (one of manual, 1h, 6h, 12h, 24h, "
            "1w)");
  EXPECT_EQ(cfg.ScanEvery, "1h");
  EXPECT_EQ(cfg.ScanEveryHours, 1);
  EXPECT_EQ(cfg.Throttle, "25");
  EXPECT_FALSE(cfg.AutoUpdate);

  // Problems are listed in a fixed order, not the file's: scanEvery comes first though written
  // last. The newline in scanPriority is escaped in the message, which keeps it at one line per
  // problem.
  Write(R"({"throttle": "30%", "scanPriority": "High\n", "scanEvery": "x"})");
  auto [cfg2, err2] = LoadConfig(store_, home_);
  ASSERT_TRUE(err2.has_value());
  EXPECT_EQ(err2->message(),
            "config.json: scanEvery \"x\" (one of manual, 1h, 6h, 12h, 24h, "
            "1w)\n"
            "config.json: throttle \"30%\" (10, 25, 50, 75 or none)\n"
            "config.json: scanPriority \"High\\n\" (utility or standard)");
  EXPECT_EQ(cfg2.Throttle, "50");
  EXPECT_EQ(cfg2.ScanPriority, "utility");
}

TEST_F(LoadConfigTest, UndecodableFileGivesDefaultsAndPrefixedError) {
  // A value of the wrong JSON type, such as a number for throttle, rejects the whole file, unlike
  // a string that is merely not a known name. Empty text is an error as well, while a null
  // document is not.
  for (const char* text :
       {"", "{", "[1]", R"({"roots": "~"})", R"({"roots": [1]})",
        R"({"throttle": 50})", R"({"autoUpdate": "yes"})",
        R"({"minBatteryPercent": 30.5})", R"({"historyBudget": -1})",
        R"({"scanEveryHours": "2"})", "{\"scanEvery\": \"\xff\"}"}) {
    Write(text);
    auto [cfg, err] = LoadConfig(store_, home_);
    ASSERT_TRUE(err.has_value()) << text;
    EXPECT_TRUE(err->message().starts_with("config.json: ")) << err->message();
    ExpectSame(cfg, ExpandedDefaults(home_));
  }
}

TEST_F(LoadConfigTest, UnreadableFileGivesDefaultsAndTheReadError) {
  // A folder cannot be read as a file even by root, whereas removing permission bits would not
  // stop root.
  ASSERT_EQ(::mkdir((store_ + "/config.json").c_str(), 0700), 0);
  auto [cfg, err] = LoadConfig(store_, home_);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->sys_errno(), EISDIR) << err->message();
  ExpectSame(cfg, ExpandedDefaults(home_));
}

}  // namespace
}  // namespace brevane::agent
