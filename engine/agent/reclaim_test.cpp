/*
 * Drives Reclaim against a simulated lock file, process table and clock, and ScanLaunchOf with
 * literal command lines. A new World describes a hung scan: process 42 holds the lock and its
 * heartbeat is 12 minutes old. A test changes what its case needs, passes Make() to Reclaim and
 * checks the signals, sleeps and records that were logged. The functions from Make point back to
 * their World, which must outlive the Reclaimer. No real process is signalled and no test waits.
 */
#include "agent/reclaim.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <map>

namespace brevane::agent {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

constexpr uid_t kUser = 501;
const std::string kRoot = "/Users/ann";
// A fixed clock, so that ages in the expected texts come out exact.
const cli::Time kReclaimNow{seconds(1'750'000'000)};
// Five hours before now, converted to the microseconds in which process start times are kept.
const proc::Micros kStart{std::chrono::duration_cast<std::chrono::microseconds>(
    (kReclaimNow - std::chrono::hours(5)).time_since_epoch())};

// A process that IsScanOf accepts for kRoot: named brevane, "scan" among its arguments and the
// root last. Cases below spoil one of these at a time.
proc::Info Scan(int pid, proc::Micros start = kStart) {
  return {
      pid,
      "brevane",
      start,
      {"/Users/ann/Library/Application Support/Brevane/bin/brevane", "scan",
       "--scheduled", "utility", "--throttle", "25", "--incremental", kRoot},
      kUser};
}

// A world of one lock file and a process table, with every call logged.
struct World {
  // 12 minutes is past the default limit of 10, so the scan counts as hung unless a test changes
  // it.
  HolderRecord holder{true, 42, kStart, kReclaimNow - minutes(12)};
  std::map<int, proc::Info> table{{42, Scan(42)}};
  bool locked = true;
  // Releases the lock this many lock checks after the signal; -1 never.
  int release_after = 0;
  Status signal_result;
  // Changes the holder during the settle time.
  std::function<void(World&)> during_settle;

  std::vector<std::pair<int, int>> signals;  // pid, signal
  std::vector<Duration> sleeps;
  std::vector<std::string> records;

  // Leaves the four limits at 0, so the defaults apply: 10 minutes, 3 hours, and 30 seconds each
  // for the lock wait and the settle time. ended_itself stays empty unless a test sets it.
  Reclaimer Make() {
    Reclaimer r;
    r.holder = [this](const std::string&) { return holder; };
    r.process = [this](int pid) -> std::optional<proc::Info> {
      auto it = table.find(pid);
      if (it == table.end()) return std::nullopt;
      return it->second;
    };
    r.processes = [this] {
      std::vector<proc::Info> all;
      for (const auto& [pid, p] : table) all.push_back(p);
      return all;
    };
    r.signal = [this](int pid, proc::Micros, uid_t, int sig) -> Status {
      // A refused signal is not logged, so the lock is not released either.
      if (!signal_result) return signal_result;
      signals.emplace_back(pid, sig);
      return {};
    };
    r.locked = [this](const std::string&) {
      // Counting begins with the first logged signal, so the check Reclaim makes before signalling
      // does not use it up. With release_after at 1, the first check after the signal still finds
      // the lock held and the second finds it free.
      if (!signals.empty() && release_after >= 0 && release_after-- == 0) {
        locked = false;
      }
      return locked;
    };
    r.now = [] { return kReclaimNow; };
    r.sleep = [this](Duration d) {
      // The first sleep is the settle time; the one-second waits for the lock come later and do
      // not run the hook.
      if (sleeps.empty() && during_settle) during_settle(*this);
      sleeps.push_back(d);
    };
    r.record = [this](const std::string& root, const proc::Info& p,
                      const std::string& reason) {
      records.push_back(root + " " + std::to_string(p.PID) + " " + reason);
    };
    r.user = kUser;
    return r;
  }
};

TEST(Reclaim, HungScanThatExitsIsTakenOver) {
  World w;
  w.release_after = 1;  // free after one second
  Reclaimed got = Reclaim(w.Make(), kRoot);
  const std::string reason = "its scan (PID 42) has made no progress for 12m0s";
  EXPECT_TRUE(got.reclaimed);
  EXPECT_EQ(got.text, "took over: " + reason + "; stopped it with SIGQUIT");
  // The order matters here: SIGQUIT is sent first, then SIGCONT to wake a stopped process so that
  // it acts on it.
  EXPECT_EQ(w.signals,
            (std::vector<std::pair<int, int>>{{42, SIGQUIT}, {42, SIGCONT}}));
  EXPECT_EQ(w.sleeps, (std::vector<Duration>{seconds(30), seconds(1)}));
  EXPECT_EQ(w.records, std::vector<std::string>{kRoot + " 42 " + reason});
}

// A scan that finished normally while it was being taken over used to be
// recorded as stalled, and the log spoke of a stack dump nobody wrote.
TEST(Reclaim, AScanThatEndedOnItsOwnIsNotTakenOver) {
  World w;
  w.release_after = 0;
  Reclaimer r = w.Make();
  // True only if Reclaim passes on the start time of the very scan it signalled.
  r.ended_itself = [](const std::string& root, proc::Micros start) {
    return root == kRoot && start == kStart;
  };
  Reclaimed got = Reclaim(r, kRoot);
  EXPECT_TRUE(got.reclaimed);
  EXPECT_EQ(got.text,
            "its scan (PID 42) finished on its own as it was being taken over");
  // The signals were still sent; what is left out is the entry for a stalled run.
  EXPECT_TRUE(w.records.empty());
}

// Each case starts from the hung scan and changes one thing. The text is empty when the heartbeat
// is fresh, the process is gone or something changed during the settle time, and it is not_it when
// the recorded id belongs to a process that does not match.
TEST(Reclaim, LeavesAloneWhatIsNotTheSameHungScan) {
  struct Case {
    const char* what;
    std::function<void(World&)> setup;
    std::string text;
  };
  const std::string not_it =
      "the lock names PID 42, which is no longer that scan; not touching it";
  const Case cases[] = {
      {"heartbeat 9 minutes old",
       [](World& w) { w.holder.Beat = kReclaimNow - minutes(9); }, ""},
      {"process gone", [](World& w) { w.table.clear(); }, ""},
      {"pid reused",
       [](World& w) { w.table[42].Start += std::chrono::seconds(1); }, not_it},
      {"another program", [](World& w) { w.table[42].Name = "sleep"; }, not_it},
      {"another root", [](World& w) { w.table[42].Args.back() = "/Users/bob"; },
       not_it},
      {"not a scan", [](World& w) { w.table[42].Args[1] = "index"; }, not_it},
      {"another user's", [](World& w) { w.table[42].UID = 0; }, not_it},
      {"unreadable user", [](World& w) { w.table[42].UID = -1; }, not_it},
      {"too few arguments",
       [](World& w) {
         // The root is last, but two arguments are too few and "scan" stands in the program's
         // place.
         w.table[42].Args = {"scan", kRoot};
       },
       not_it},
      {"heartbeat moved during the settle time",
       [](World& w) {
         // Only the heartbeat changes, which is enough to make the second holder record differ
         // from the first.
         w.during_settle = [](World& v) { v.holder.Beat = kReclaimNow; };
       },
       ""},
      {"ended during the settle time",
       [](World& w) { w.during_settle = [](World& v) { v.table.clear(); }; },
       ""},
      {"pid reused during the settle time",
       [](World& w) {
         // The holder record stays the same here, so it is the second look at the process that
         // notices the new start time.
         w.during_settle = [](World& v) { v.table[42].Start += seconds(1); };
       },
       ""},
  };
  for (const Case& c : cases) {
    World w;
    c.setup(w);
    Reclaimed got = Reclaim(w.Make(), kRoot);
    EXPECT_FALSE(got.reclaimed) << c.what;
    EXPECT_EQ(got.text, c.text) << c.what;
    EXPECT_TRUE(w.signals.empty()) << c.what;
    EXPECT_TRUE(w.records.empty()) << c.what;
  }
}

TEST(Reclaim, LockAlreadyFreeNeedsNoSignal) {
  World w;
  // The heartbeat is still stale, so Reclaim goes through the settle time and stops at the lock
  // check just before the signal.
  w.locked = false;
  Reclaimed got = Reclaim(w.Make(), kRoot);
  EXPECT_TRUE(got.reclaimed);
  EXPECT_EQ(got.text, "");
  EXPECT_TRUE(w.signals.empty());
}

TEST(Reclaim, SignalFailuresAndLocksStillHeldAreReported) {
  const std::string reason = "its scan (PID 42) has made no progress for 12m0s";
  World refused;
  // A failed SIGQUIT ends the attempt at once, without waiting for the lock.
  refused.signal_result = Fail("Operation not permitted");
  Reclaimed got = Reclaim(refused.Make(), kRoot);
  EXPECT_FALSE(got.reclaimed);
  EXPECT_EQ(got.text, reason + "; SIGQUIT failed: Operation not permitted");

  World stuck;
  stuck.release_after = -1;
  got = Reclaim(stuck.Make(), kRoot);
  EXPECT_FALSE(got.reclaimed);
  EXPECT_EQ(got.text,
            reason + "; sent it SIGQUIT but it still holds the lock after 30s");
  EXPECT_EQ(stuck.sleeps.size(), 31u);  // the settle time, then 30 seconds
  // A scan that was not stopped is not entered in the history as stalled.
  EXPECT_TRUE(stuck.records.empty());
}

TEST(Reclaim, ScansWithoutAHolderRecordAfterThreeHours) {
  // The two ages lie on either side of the limit, and exactly 3 hours already counts.
  for (auto [age, hung] : {std::pair{std::chrono::hours(2), false},
                           std::pair{std::chrono::hours(3), true}}) {
    World w;
    // Found is false in an empty record, which sends HungHolder to search the process table by
    // age.
    w.holder = {};
    const proc::Micros started{
        std::chrono::duration_cast<std::chrono::microseconds>(
            (kReclaimNow - age).time_since_epoch())};
    // Both processes scan the root, and 42 started five minutes before 43, so it is taken as the
    // holder.
    w.table = {{42, Scan(42, started)},
               {43, Scan(43, started + std::chrono::minutes(5))}};
    // Nine hours older than 42 but scanning another root: it would be chosen if the root were not
    // compared.
    w.table[7] = Scan(7, started - std::chrono::hours(9));
    w.table[7].Args.back() = "/elsewhere";
    w.release_after = 0;
    Reclaimed got = Reclaim(w.Make(), kRoot);
    EXPECT_EQ(got.reclaimed, hung);
    if (hung) {
      EXPECT_EQ(got.text,
                "took over: its scan (PID 42, from before 0.1.2) has run for "
                "3h0m0s; stopped it with SIGQUIT");
      // Stops the test before the first element of an empty list is read.
      ASSERT_FALSE(w.signals.empty());
      EXPECT_EQ(w.signals[0].first, 42);
    } else {
      EXPECT_EQ(got.text, "");
      EXPECT_TRUE(w.signals.empty());
    }
  }
}

TEST(ScanLaunchOf, FlagsOfTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string mode, started_by, throttle;
  };
  // The less obvious cases: one dash works like two; "--incremental=false" keeps the mode full;
  // after "--" a flag is still read, so "--throttle" takes "/r" as its value; a "--throttle" with
  // nothing after it leaves "none"; and the first argument is never read as a flag, even when it
  // looks like one.
  const Case cases[] = {
      {{"brevane", "scan", "--scheduled", "utility", "--throttle", "25",
        "--incremental", "/r"},
       "incremental",
       "scheduled",
       "25"},
      {{"brevane", "scan", "/r"}, "full", "foreground", "none"},
      {{"brevane", "scan", "-throttle=10", "-incremental=1", "-scheduled=x",
        "/r"},
       "incremental",
       "scheduled",
       "10"},
      {{"brevane", "scan", "--incremental=false", "--", "--throttle", "/r"},
       "full",
       "foreground",
       "/r"},
      {{"brevane", "scan", "--throttle"}, "full", "foreground", "none"},
      {{"--incremental", "scan", "", "/r"}, "full", "foreground", "none"},
  };
  for (const Case& c : cases) {
    ScanLaunch got = ScanLaunchOf(c.args);
    EXPECT_EQ(got.mode, c.mode) << c.args.size();
    EXPECT_EQ(got.started_by, c.started_by) << c.args.size();
    EXPECT_EQ(got.throttle, c.throttle) << c.args.size();
  }
}

}  // namespace
}  // namespace brevane::agent
