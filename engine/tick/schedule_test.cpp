/*
 * Checks the scheduling rules at three levels: pure decisions against a fixed time, readers and
 * writers of small files in temporary folders, and the whole scheduling step with hooks in place
 * of the real store and engine. The fixture writes a real config.json, and the step keeps its
 * scan-state.json in the same store, so a second run within one test sees the attempts of the
 * first. The last test starts a real detached child and has to poll for its output.
 */
#include "tick/schedule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "files/temp_dir_for_test.h"
#include "proc/runner.h"

namespace brevane::tick {
namespace {

using files::testing::ReadText;
using files::testing::TempDir;
using files::testing::WriteText;
using std::chrono::hours;
using std::chrono::minutes;

// A whole number of seconds, so the attempt time read back from scan-state.json equals it exactly.
const cli::Time kNow{std::chrono::seconds(1'700'000'000)};

// The battery floor is fixed at 30 so that the 25% used below falls under it whatever the default
// is.
agent::Config Every(double h) {
  agent::Config c;
  c.ScanEveryHours = h;
  c.MinBatteryPercent = 30;
  return c;
}

TEST(Decide, RulesInOrder) {
  // The same 25% must hold a scan back on battery but not on mains. The -1 means no capacity was
  // reported and must not count as being below 30, although it is the smaller number.
  const Power ac{true, false, 25}, battery{true, true, 25},
      no_percent{true, true, -1};
  agent::Config manual = Every(1);
  manual.Manual = true;
  struct Case {
    agent::Config config;
    std::optional<cli::Time> newest, attempt;
    Power power;
    bool running;
    Decision want;
  };
  // Several rows satisfy a later rule as well, which is what pins the order: the second has no
  // index yet must report the running scan, and the fourth has an index 2 hours old against a 1
  // hour interval yet is held back by the attempt 20 minutes ago.
  const Case cases[] = {
      {manual,
       std::nullopt,
       std::nullopt,
       ac,
       false,
       {false, "scans are manual only (scan-every manual)"}},
      {Every(1),
       std::nullopt,
       std::nullopt,
       ac,
       true,
       {false, "another scan of this root is running"}},
      {Every(1),
       kNow - minutes(30),
       std::nullopt,
       ac,
       false,
       {false, "index is 30m0s old (every 1h0m0s)"}},
      {Every(1),
       kNow - hours(2),
       kNow - minutes(20),
       ac,
       false,
       {false, "attempted 20m0s ago"}},
      // Under 6h the attempt rule waits 1 hour, not the interval.
      {Every(6),
       kNow - hours(7),
       kNow - minutes(61),
       ac,
       false,
       {true, "index is 7h0m0s old"}},
      {Every(1),
       std::nullopt,
       std::nullopt,
       battery,
       false,
       {false, "on battery at 25% (below 30%)"}},
      {Every(1), std::nullopt, std::nullopt, ac, false, {true, "no index yet"}},
      {Every(1),
       std::nullopt,
       std::nullopt,
       no_percent,
       false,
       {true, "no index yet"}},
  };
  for (const Case& c : cases) {
    const Decision d =
        Decide(kNow, c.newest, c.attempt, c.power, c.running, c.config);
    // The rows have no names, so the expected reason labels the one that fails.
    EXPECT_EQ(d.scan, c.want.scan) << c.want.reason;
    EXPECT_EQ(d.reason, c.want.reason);
  }
}

TEST(AgeText, RoundsToTheMinute) {
  EXPECT_EQ(AgeText(std::chrono::seconds(0)), "0s");
  EXPECT_EQ(AgeText(std::chrono::seconds(29)), "0s");
  // Exactly half a minute rounds up, while 29 seconds rounds down to nothing.
  EXPECT_EQ(AgeText(std::chrono::seconds(30)), "1m0s");
  // Hours do not roll over into days, so a week prints as 168h.
  EXPECT_EQ(AgeText(hours(168)), "168h0m0s");
  EXPECT_EQ(AgeText(minutes(42)), "42m0s");
}

TEST(ScheduledMode, DailyFullVerification) {
  auto run = [](const char* mode, const char* outcome, hours ago) {
    history::Run r;
    r.Mode = mode;
    r.Outcome = outcome;
    r.Start = kNow - ago;
    return r;
  };
  EXPECT_EQ(ScheduledMode({}, kNow).reason, "full: no full scan yet");
  Mode m = ScheduledMode({run("full", "done", hours(23))}, kNow);
  EXPECT_TRUE(m.incremental);
  // The stalled run did not finish and the last one is not full, so neither counts although both
  // are newer. That leaves the full run of 30 hours ago, which is past the 24 hour limit.
  m = ScheduledMode(
      {run("full", "done", hours(30)), run("full", "stalled", hours(1)),
       run("incremental", "done", hours(1))},
      kNow);
  EXPECT_FALSE(m.incremental);
  EXPECT_EQ(m.reason,
            "full: the daily verification (last full scan 30h0m0s ago)");
}

TEST(ScanCommand, WrapperUnlessStandard) {
  // The priority is passed to the engine in both calls; it also decides whether the ionice and
  // nice prefix is put in front. The second call shows that optional flags disappear instead of
  // being passed empty.
  EXPECT_EQ(ScanCommand("/e", "/r", {"/x"}, "utility", "25", true),
            (std::vector<std::string>{
                "/usr/bin/ionice", "-c", "3", "/usr/bin/nice", "-n", "10", "/e",
                "scan", "--scheduled", "utility", "--throttle", "25", "--depth",
                "0", "--incremental", "--exclude", "/x", "/r"}));
  EXPECT_EQ(
      ScanCommand("/e", "/r", {}, "standard", "none", false),
      (std::vector<std::string>{"/e", "scan", "--scheduled", "standard",
                                "--throttle", "none", "--depth", "0", "/r"}));
}

TEST(ReadPower, SupplyFolders) {
  TempDir dir;
  // Lays out one supply as a folder with a file per attribute, each value ending in a newline that
  // the reader has to strip. A second call with the same name overwrites the values, which is how
  // AC goes offline below.
  auto supply = [&](const std::string& name,
                    std::vector<std::pair<std::string, std::string>> files) {
    std::filesystem::create_directories(dir.path() + "/" + name);
    for (auto& [f, v] : files)
      WriteText(dir.path() + "/" + name + "/" + f, v + "\n");
  };
  EXPECT_EQ(ReadPower(dir.path()), Power{});
  EXPECT_EQ(ReadPower(dir.path() + "/missing"), Power{});
  supply("BAT0",
         {{"type", "Battery"}, {"capacity", "25"}, {"status", "Discharging"}});
  EXPECT_EQ(ReadPower(dir.path()), (Power{true, true, 25}));
  // The battery still says Discharging, but a mains supply that is online outranks it. The percent
  // is reported either way.
  supply("AC", {{"type", "Mains"}, {"online", "1"}});
  EXPECT_EQ(ReadPower(dir.path()), (Power{true, false, 25}));
  supply("AC", {{"type", "Mains"}, {"online", "0"}});
  EXPECT_EQ(ReadPower(dir.path()), (Power{true, true, 25}));
}

TEST(ScanState, RoundTripAndDamage) {
  TempDir dir;
  EXPECT_TRUE(LoadScanState(dir.path()).empty());
  // Listed out of order; the map sorts its keys, so /a comes first in the file.
  ScanState s{{"/b", 2}, {"/a", 1}};
  ASSERT_TRUE(SaveScanState(s, dir.path()));
  EXPECT_EQ(ReadText(dir.path() + "/scan-state.json"),
            "{\"lastAttempt\":{\"/a\":1,\"/b\":2}}");
  EXPECT_EQ(LoadScanState(dir.path()), s);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/scan-state.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A single entry shows that the temporary file was renamed into place and not left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
            1);
  // In turn: cut-off JSON, a wrong outer type, a wrong inner type and a byte that is not valid
  // UTF-8. Each loads as an empty state, as if no root had been attempted.
  for (const char* bad : {"{", "[]", "{\"lastAttempt\":[1]}", "\xff"}) {
    WriteText(dir.path() + "/scan-state.json", bad);
    EXPECT_TRUE(LoadScanState(dir.path()).empty()) << bad;
  }
}

// The scheduling step with fake hooks: which root starts, what is logged.
class Scheduling : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are initialised from it, and members are built in
  // order of declaration.
  TempDir dir_;
  std::string store_ = dir_.path() + "/store";
  std::string a_ = dir_.path() + "/a", b_ = dir_.path() + "/b";
  std::vector<std::string> log_, started_;
  // What the fake newest hook answers from; a root that is not in it has no index.
  std::map<std::string, cli::Time> newest_;
  ScanOps ops_;

  // The reclaim, battery and full_disk_access hooks stay empty, so the step also runs with absent
  // operations. A test that needs one sets it itself.
  void SetUp() override {
    std::filesystem::create_directories(a_);
    std::filesystem::create_directories(b_);
    std::filesystem::create_directories(store_);
    Config("\"1h\"");
    ops_.newest = [this](const std::string& r) -> std::optional<cli::Time> {
      auto it = newest_.find(r);
      if (it == newest_.end()) return std::nullopt;
      return it->second;
    };
    ops_.locked = [](const std::string&) { return false; };
    ops_.start = [this](const std::string& r, const std::vector<std::string>&,
                        const std::string& prio,
                        const std::string& thr) -> Status {
      started_.push_back(r + " " + prio + " " + thr);
      return {};
    };
  }
  // The argument is pasted in as raw JSON, so a string value must bring its own quotes. The third
  // root, gone, is never created and exercises the branch for a root that is not a directory.
  void Config(const std::string& every) {
    WriteText(store_ + "/config.json", "{\"roots\":[\"" + a_ + "\",\"" + b_ +
                                           "\",\"" + dir_.path() +
                                           "/gone\"],\"scanEvery\":" + every +
                                           ",\"defaultRootsVersion\":2}");
  }
  void Run(cli::Time now) {
    ScheduledScans(
        now, store_, dir_.path(),
        [this](const std::string& l) { log_.push_back(l); }, ops_);
  }
};

TEST_F(Scheduling, OneStartPerTickAndTheAttemptRule) {
  newest_[a_] = kNow - minutes(30);  // fresh: no line
  Run(kNow);
  ASSERT_EQ(started_.size(), 1u);
  // The written config names neither priority nor throttle, so these two values are defaults.
  EXPECT_EQ(started_[0], b_ + " utility 50");
  // There is no line for the missing third root because the walk ends once b has started.
  EXPECT_EQ(log_, (std::vector<std::string>{"scan " + b_ +
                                            ": started (no index yet)"}));
  EXPECT_EQ(LoadScanState(store_).at(b_), 1'700'000'000);

  // A start that fails is not retried 5 minutes later.
  ops_.start = [](auto&&...) -> Status { return Fail("boom"); };
  log_.clear();
  // The index of a is now 35 minutes old and still fresh. The first run saved an attempt for b, 5
  // minutes ago and so within the hour; nothing starts, and the walk gets as far as the missing
  // root.
  Run(kNow + minutes(5));
  EXPECT_EQ(
      log_,
      (std::vector<std::string>{
          "scan " + b_ + ": not now: attempted 5m0s ago",
          "scan " + dir_.path() +
              "/gone: skipped: not a directory (No such file or directory)"}));
}

TEST_F(Scheduling, ManualLogsNothingAndLockedRootsAskTheReclaimer) {
  Config("\"manual\"");
  Run(kNow);
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(started_.empty());

  Config("\"1h\"");
  ops_.locked = [this](const std::string& r) { return r == a_; };
  ops_.reclaim = [](const std::string&) {
    return agent::Reclaimed{"took over: hung", true};
  };
  // Neither root has an index, so a is first in line. It is locked, but the reclaimer answers true
  // and a starts in this same tick, after the reclaimer's message is logged.
  Run(kNow);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], a_ + " utility 50");
  EXPECT_EQ(log_[0], "scan " + a_ + ": took over: hung");
}

TEST(StartScheduledScan, DetachedChildWritesToScanLog) {
  TempDir dir;
  // A stand-in engine: prints its arguments to standard error.
  const std::string exe = dir.path() + "/engine";
  WriteText(exe, "#!/bin/sh\necho \"args: $*\" >&2\n");
  ::chmod(exe.c_str(), 0700);
  // The priority "standard" keeps ionice and nice out of the command, so the script is run
  // directly.
  ASSERT_TRUE(StartScheduledScan(dir.path(), exe, "/root dir", {"/x"},
                                 "standard", "25", kNow));
  std::string log;
  // A detached child cannot be waited for here, so the log is polled, for at most 500 times 10 ms,
  // about 5 seconds.
  for (int i = 0; i < 500 && log.find("args:") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = ReadText(dir.path() + "/scan.log");
  }
  EXPECT_NE(
      log.find(
          " scan /root dir (standard, throttle 25, full: no full scan yet)\n"),
      std::string::npos)
      << log;
  // The script's $* joins its arguments with spaces, so the root looks like two words here
  // although it is one argument.
  EXPECT_NE(log.find("args: scan --scheduled standard --throttle 25 --depth 0 "
                     "--exclude /x /root dir\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace brevane::tick
