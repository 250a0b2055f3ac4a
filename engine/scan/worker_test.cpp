#include "scan/worker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/temp_tree_for_test.h"
#include "files/eventually_for_test.h"
#include "scan/gate_for_test.h"
#include "scan/supervise.h"

namespace brevane::scan {
namespace {

using namespace std::chrono_literals;
using bridge::testing::TempTree;
using files::testing::Eventually;
using testing::Gate;

// Log lines, shared with the walk's threads.
struct Log {
  std::mutex mu;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& m) {
      std::lock_guard lock(mu);
      lines.push_back(m);
    };
  }
  std::vector<std::string> get() {
    std::lock_guard lock(mu);
    return lines;
  }
};

void makeFolder(const std::string& dir, int files) {
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  for (int i = 0; i < files; ++i) {
    std::string p = dir + "/f" + std::to_string(i);
    ASSERT_EQ(close(open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
  }
}

sched::Job workerJobFor(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return {0, path, static_cast<std::uint64_t>(st.st_dev), st.st_ino};
}

// Waits until the lister threads are back to `count` (given-up listers end
// once their hooks let them go).
bool listersBackTo(int count) {
  return Eventually([count] { return liveListers() <= count; });
}

// A small walk without aggregation: the given jobs are pushed, the workers
// list them, and the test thread receives every result and marks it done.
struct Walk {
  Options opt;
  std::shared_ptr<Context> ctx = Context::WithCancel(nullptr);
  std::unique_ptr<sched::Scheduler> sched;
  std::shared_ptr<supervision> sup;

  std::vector<listingResult> Run(const std::vector<sched::Job>& jobs,
                                 bool withWatchdog = false) {
    auto s =
        sched::Scheduler::New(std::max(opt.Workers, 1), 1024, opt.SpillDir);
    EXPECT_TRUE(s);
    sched = std::move(*s);
    sched::Scheduler* raw = sched.get();
    std::shared_ptr<Context> c = ctx;
    sup = supervision::New(std::max(opt.Workers, 1), [c] { c->Cancel(); });
    CancelHook cancelScheduler(ctx, [raw] { raw->Cancel(); });
    for (const sched::Job& j : jobs) sched->Push(-1, j);
    resultsQueue results(
        static_cast<std::size_t>(kResultsPerWorker * std::max(opt.Workers, 1)));
    auto done = std::make_shared<Signal>();
    std::thread dog;
    if (withWatchdog) dog = std::thread([&] { watchdog(sup, done, opt); });
    std::thread workers([&] {
      runWorkers(ctx, *sched, results, false, sup, opt);
      results.Close();
    });
    std::vector<listingResult> out;
    while (std::optional<listingResult> r = results.Pop()) {
      sup->progress();
      sched->Done();
      out.push_back(std::move(*r));
    }
    workers.join();
    done->Raise();
    if (dog.joinable()) dog.join();
    return out;
  }
};

std::map<std::string, const listingResult*> byPath(
    const std::vector<listingResult>& rs) {
  std::map<std::string, const listingResult*> m;
  for (const listingResult& r : rs) m[r.job.Path] = &r;
  return m;
}

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = liveListers(); }
  void TearDown() override { EXPECT_TRUE(listersBackTo(baseline_)); }
  int baseline_ = 0;
};

// A folder whose listing takes longer than DirTimeout in all but beats
// before every batch (with room to spare on a busy machine) survives; a silent
// one is abandoned with "timed out (no answer for ...)", logged, and the worker
// goes on with the next job. The given-up lister finishes later, discards its
// listing and gives its staging loan back.
TEST_F(WalkTest, SlowButBeatingFolderSurvivesSilentOneIsAbandoned) {
  TempTree tmp;
  makeFolder(tmp / "slow", 2400);  // eight batches of a 16 KiB buffer at least
  makeFolder(tmp / "silent", 1200);
  makeFolder(tmp / "quick", 3);
  auto hold = std::make_shared<Gate>();
  auto silentBatches = std::make_shared<std::atomic<int>>(0);
  auto slowBatches = std::make_shared<std::atomic<int>>(0);
  Log log;
  Walk w;
  w.opt.Workers = 1;
  w.opt.BufSize = kMinListerBuffer;
  w.opt.SpillDir = tmp.path();
  // Each beat of the slow folder comes 400 ms after the last, with room for
  // a busy machine to hold it up more than two seconds.
  w.opt.DirTimeout = 3s;
  w.opt.stagingBytes = 1024;
  w.opt.staging = std::make_shared<stagingBudget>(1 << 20);
  w.opt.Logf = log.sink();
  const std::string silent = tmp / "silent", slow = tmp / "slow";
  w.opt.beforeBatch = [=](std::string_view path) {
    if (path == slow) {
      ++*slowBatches;
      std::this_thread::sleep_for(400ms);
    } else if (path == silent && ++*silentBatches == 2) {
      hold->Wait();  // silent after its first batch was staged
    }
  };
  auto start = std::chrono::steady_clock::now();
  std::vector<listingResult> rs = w.Run(
      {workerJobFor(tmp / "quick"), workerJobFor(slow), workerJobFor(silent)});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(rs.size(), 3u);
  auto m = byPath(rs);

  const listingResult& s = *m.at(slow);
  ASSERT_FALSE(s.err) << s.err->message();
  EXPECT_EQ(s.staged->n(), 2400);
  EXPECT_GE(slowBatches->load(), 8);
  EXPECT_GT(took, 8 * 400ms);  // longer than DirTimeout in all

  const listingResult& q = *m.at(silent);
  ASSERT_TRUE(q.err);
  EXPECT_TRUE(q.err->Is(ErrTimedOut()));
  EXPECT_EQ(q.err->message(), "timed out (no answer for 3s)");
  EXPECT_FALSE(q.staged);

  ASSERT_FALSE(m.at(tmp / "quick")->err);
  EXPECT_EQ(m.at(tmp / "quick")->staged->n(), 3);
  EXPECT_EQ(w.sup->abandonedPaths(), std::vector<std::string>{silent});
  EXPECT_FALSE(w.sup->failure());
  EXPECT_EQ(log.get(), std::vector<std::string>{
                           "brevane: " + silent +
                           ": no answer for 3s; left out of this scan (its "
                           "last-known size is carried)"});

  rs.clear();  // the aggregator closes what it received
  EXPECT_LT(w.opt.staging->left(), 1 << 20);  // the silent one's loan
  hold->Open();
  EXPECT_TRUE(listersBackTo(baseline_));
  EXPECT_EQ(w.opt.staging->left(), 1 << 20);
}

// More than MaxAbandoned silent folders stop the walk with a StalledError
// naming all of them in order; MaxAbandoned alone does not.
TEST_F(WalkTest, SeventeenthAbandonedFolderStopsTheWalk) {
  for (int silent : {16, 17}) {
    SCOPED_TRACE(silent);
    TempTree tmp;
    std::vector<sched::Job> jobs;
    for (int i = 0; i < 20; ++i) {
      std::string p = tmp / ("d" + std::to_string(i));
      makeFolder(p, 1);
      jobs.push_back(workerJobFor(p));
    }
    auto hold = std::make_shared<Gate>();
    std::set<std::string> silentPaths;
    for (int i = 0; i < silent; ++i) silentPaths.insert(jobs[i].Path);
    Log log;
    Walk w;
    w.opt.Workers = 2;
    w.opt.SpillDir = tmp.path();
    // Long enough that a busy machine never abandons a folder that answers.
    w.opt.DirTimeout = 250ms;
    w.opt.Logf = log.sink();
    w.opt.beforeOpen = [hold, silentPaths](std::string_view path) {
      if (silentPaths.count(std::string(path))) hold->Wait();
    };
    std::vector<listingResult> rs = w.Run(jobs);
    std::vector<std::string> left = w.sup->abandonedPaths();
    std::optional<Error> failure = w.sup->failure();
    if (silent == 16) {
      EXPECT_EQ(rs.size(), 20u);
      EXPECT_EQ(left.size(), 16u);
      EXPECT_FALSE(failure);
      EXPECT_FALSE(w.ctx->Done());
    } else {
      ASSERT_EQ(left.size(), 17u);
      ASSERT_TRUE(failure);
      EXPECT_TRUE(failure->Is(ErrStalled()));
      std::string names;
      for (const std::string& p : left)
        names += (names.empty() ? "" : ", ") + p;
      EXPECT_EQ(failure->message(),
                "scan stopped: 17 folders stopped answering (more than 16); "
                "stuck on: " +
                    names);
      std::optional<StalledError> detail = w.sup->failureDetail();
      EXPECT_EQ(detail->Paths, left);
      EXPECT_FALSE(detail->detail);
      EXPECT_TRUE(w.ctx->Done());
      EXPECT_EQ(log.get().back(), "brevane: " + failure->message());
    }
    std::set<std::string> leftSet(left.begin(), left.end());
    EXPECT_EQ(leftSet, silentPaths);
    hold->Open();
    EXPECT_TRUE(listersBackTo(baseline_));
  }
}

// When nothing progresses for StallTimeout the watchdog stops the walk
// naming the folder in flight; until then it calls Alive.
TEST_F(WalkTest, WatchdogStopsAWalkWithoutProgress) {
  TempTree tmp;
  makeFolder(tmp / "stuck", 1);
  auto hold = std::make_shared<Gate>();
  auto alive = std::make_shared<std::atomic<int>>(0);
  auto wedged = std::make_shared<std::atomic<int>>(0);
  Log log;
  Walk w;
  w.opt.Workers = 1;
  w.opt.SpillDir = tmp.path();
  w.opt.DirTimeout = 1h;  // only the stall can end it
  // Looked at each second: a busy machine would have to hold the watchdog
  // up three seconds before it missed every chance to call Alive.
  w.opt.StallTimeout = 4s;
  w.opt.stallGrace = 1min;  // the stopped walk ends at once
  w.opt.Logf = log.sink();
  w.opt.Alive = [alive] { ++*alive; };
  w.opt.OnWedged = [wedged](const Error&) { ++*wedged; };
  const std::string stuck = tmp / "stuck";
  w.opt.beforeOpen = [hold](std::string_view) { hold->Wait(); };
  std::vector<listingResult> rs = w.Run({workerJobFor(stuck)}, true);
  ASSERT_EQ(rs.size(), 1u);
  ASSERT_TRUE(rs[0].err);
  EXPECT_TRUE(IsCancellation(*rs[0].err));  // given up, not abandoned
  EXPECT_TRUE(w.sup->abandonedPaths().empty());
  std::optional<StalledError> e = w.sup->failureDetail();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Paths, std::vector<std::string>{stuck});
  ASSERT_TRUE(e->detail);
  // The times said are the clock's: a loaded machine makes them longer.
  ASSERT_EQ(e->detail->size(), 1u);
  const std::string& inFlight = e->detail->front();
  EXPECT_TRUE(inFlight.starts_with(stuck + " (for ") &&
              std::regex_search(inFlight, std::regex(R"( \(for \d+s\)$)")))
      << inFlight;
  EXPECT_TRUE(
      std::regex_match(e->Reason, std::regex(R"(no progress for [\dhms.]+)")))
      << e->Reason;
  EXPECT_EQ(w.sup->failure()->message(),
            "scan stopped: " + e->Reason + "; stuck on: " + inFlight);
  EXPECT_GE(alive->load(), 1);
  EXPECT_EQ(wedged->load(), 0);  // the walk ended within the grace
  hold->Open();
}

TEST(Watchdog, CallsOnWedgedWhenTheStoppedWalkDoesNotEnd) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  auto sup = supervision::New(2, [cancelled] { *cancelled = true; });
  auto done = std::make_shared<Signal>();
  Options opt;
  opt.StallTimeout = 50ms;
  opt.stallGrace = 50ms;
  std::optional<Error> wedged;
  opt.OnWedged = [&](const Error& e) { wedged = e; };
  watchdog(sup, done, opt);  // returns after OnWedged: nobody raises done
  ASSERT_TRUE(wedged);
  EXPECT_TRUE(*cancelled);
  // No folder in flight: both lists empty.
  EXPECT_TRUE(wedged->message().starts_with("scan stopped: no progress for "));
  EXPECT_TRUE(wedged->message().ends_with("; stuck on: ")) << wedged->message();
  EXPECT_TRUE(sup->failureDetail()->Paths.empty());
  EXPECT_TRUE(sup->failureDetail()->detail->empty());
}

TEST(Supervision, KeepsOnlyTheFirstStop) {
  int cancels = 0;
  Log log;
  Options opt;
  opt.Logf = log.sink();
  supervision sup(1, [&] { ++cancels; });
  EXPECT_FALSE(sup.failure());
  sup.stop({{"/a"}, "first", std::nullopt}, opt);
  sup.stop({{"/b"}, "second", std::nullopt}, opt);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(sup.failure()->message(), "scan stopped: first; stuck on: /a");
  EXPECT_EQ(log.get(), std::vector<std::string>{
                           "brevane: scan stopped: first; stuck on: /a"});
  EXPECT_EQ(trimFor({"/x (for 3s)", "/y (for 1) (for 2s)", "/z"}),
            (std::vector<std::string>{"/x", "/y (for 1)", "/z"}));
  EXPECT_EQ(watchdogTick(std::chrono::minutes(5)), 5s);
  EXPECT_EQ(watchdogTick(200ms), 50ms);
  EXPECT_EQ(watchdogTick(1ms), 10ms);
}

// A lister that never gets going (its start hook hangs) is given up after
// DirTimeout and replaced; it had taken no folder, so none is lost and
// none is reported abandoned.
TEST_F(WalkTest, ListerThatNeverStartsIsReplaced) {
  TempTree tmp;
  makeFolder(tmp / "a", 1);
  makeFolder(tmp / "b", 2);
  auto gate = std::make_shared<Gate>();
  auto starts = std::make_shared<std::atomic<int>>(0);
  Walk w;
  w.opt.Workers = 1;
  w.opt.SpillDir = tmp.path();
  // Generous: the second lister must answer within it however busy the
  // machine, and the first is given up only after it.
  w.opt.DirTimeout = 3s;
  w.opt.listerStart = [gate, starts] {
    if (++*starts == 1) gate->Wait();
  };
  std::vector<listingResult> rs =
      w.Run({workerJobFor(tmp / "a"), workerJobFor(tmp / "b")});
  ASSERT_EQ(rs.size(), 2u);
  // Worker 0 takes its newest job first.
  EXPECT_EQ(rs[0].job.Path, tmp / "b");
  ASSERT_FALSE(rs[0].err) << rs[0].err->message();
  EXPECT_EQ(rs[0].staged->n(), 2);
  ASSERT_FALSE(rs[1].err) << rs[1].err->message();
  EXPECT_EQ(rs[1].staged->n(), 1);
  EXPECT_EQ(starts->load(), 2);
  EXPECT_TRUE(w.sup->abandonedPaths().empty());
  gate->Open();
}

TEST(Context, CancelReachesChildrenAndCallbacks) {
  auto parent = Context::WithCancel(nullptr);
  auto child = Context::WithCancel(parent);
  int calls = 0;
  CancelHook hook(child, [&] { ++calls; });
  EXPECT_TRUE(child->Err());
  parent->Cancel();
  EXPECT_TRUE(child->Done());
  EXPECT_TRUE(IsCancellation(child->Err().error()));
  EXPECT_EQ(calls, 1);
  child->OnCancel([&] { ++calls; });  // already cancelled: runs at once
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace brevane::scan
