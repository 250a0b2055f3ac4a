/*
 * Builds the callbacks through which a tick reaches the real system, bound to one store folder and
 * one home. The scheduling callbacks share two caches, the resolved root paths and the index
 * listing, which are filled on first use and not refreshed, so a set of operations should serve
 * one tick only. Roots are resolved before they are compared with index entries, checked for
 * locks, reclaimed or scanned, so that these steps agree on one spelling.
 */
#include "tick/system_ops.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "agent/access.h"
#include "agent/agent_copy.h"
#include "agent/fda_probe.h"
#include "cli/clock.h"
#include "report/growth_report.h"
#include "report/growth_text.h"
#include "store/canonical.h"
#include "store/store.h"
#include "threads/start.h"
#include "tick/reclaimer.h"

namespace brevane::tick {
namespace {

constexpr auto kCanonicalLimit = std::chrono::seconds(5);

// Canonical root paths for the life of one tick. A lookup that hangs (a
// stalled network mount) is given up after 5 seconds and the root used
// as written; its task is left to finish on its own.
class Canonicals {
 public:
  // Resolves without holding the mutex, so that a slow root does not block lookups of others; two
  // callers may then resolve the same root, and the later write wins. The fallback after a timeout
  // is cached too, so a hung root costs its 5 seconds once and not again in every callback.
  std::string Of(const std::string& root) {
    std::unique_lock lock(mu_);
    if (auto it = table_.find(root); it != table_.end()) return it->second;
    lock.unlock();
    std::string canon = Bounded(root);
    lock.lock();
    table_[root] = canon;
    return canon;
  }

 private:
  // Shared between the waiting caller and the detached thread; whichever lets go last frees it, so
  // a late answer still has a live mutex to lock.
  struct Task {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<std::string> answer;
  };
  static std::string Bounded(const std::string& root) {
    auto task = std::make_shared<Task>();
    // Both captures are copies because the thread can outlive this call.
    Status started = threads::Detach("canonical root", [task, root] {
      auto c = store::Canonical(root);
      std::lock_guard l(task->mu);
      // A failed lookup also stores an answer, the root as written, so the caller wakes at once
      // instead of sitting out the limit.
      task->answer = c ? *c : root;
      task->cv.notify_all();
    });
    if (!started) return root;
    std::unique_lock l(task->mu);
    // The predicate covers an answer that arrived before the wait began, as well as spurious
    // wakeups.
    if (!task->cv.wait_for(l, kCanonicalLimit,
                           [&] { return task->answer.has_value(); })) {
      return root;
    }
    return *task->answer;
  }
  std::mutex mu_;
  std::map<std::string, std::string> table_;
};

}  // namespace

Ops SystemOps(const std::string& store_dir, const std::string& home) {
  Ops ops;
  ops.data_volume = DataVolume();
  ops.statfs = DataVolumeStatfs;
  const std::string data = ops.data_volume;
  ops.refresh = [store_dir, data, home](cli::Time now) {
    Probes probes = SystemProbes(data);
    if (!home.empty()) probes.home = home;
    return RefreshVolume(store_dir, now, probes);
  };
  ops.notify = notify::Send;
  ops.log = StderrLogger();
  ops.record_access = [](const std::string& store, const std::string& h,
                         cli::Time now) { agent::RecordAccess(store, h, now); };
  ops.home = home;
  // When the index cannot be listed or the clock cannot be read, both strings are empty and the
  // tick still sends its warning.
  ops.culprit = [store_dir]() -> std::pair<std::string, std::string> {
    const store::Store index{store_dir + "/index"};
    auto entries = index.List();
    auto now = cli::clock();
    if (!entries || !now) return {};
    const std::string uuid = report::cachedDataUUID(store_dir);
    report::GrowthReport r = report::computeGrowth(
        store_dir, *entries, uuid, "", "24h", std::chrono::hours(24), *now);
    return {report::growthWindow(*now, r), report::notifyCulprit(r)};
  };

  const std::string index_dir = store_dir + "/index";
  auto canon = std::make_shared<Canonicals>();
  const store::Store st{index_dir};
  // Empty until the first call of newest, which lists the index once for all roots.
  auto listed = std::make_shared<std::optional<std::vector<store::Entry>>>();
  ops.scans.newest =
      [st, canon, listed](const std::string& root) -> std::optional<cli::Time> {
    if (!*listed) {
      auto l = st.List();
      *listed = l ? std::move(*l) : std::vector<store::Entry>{};
    }
    const std::string c = canon->Of(root);
    std::optional<cli::Time> newest;
    for (const store::Entry& e : **listed) {
      if (e.Root == c && (!newest || e.Created > *newest)) newest = e.Created;
    }
    return newest;
  };
  ops.scans.locked = [st, canon](const std::string& root) {
    return st.RootLocked(canon->Of(root));
  };
  ops.scans.reclaim = [r = reclaimer(index_dir),
                       canon](const std::string& root) {
    return agent::Reclaim(r, canon->Of(root));
  };
  // Only the root is resolved; the excludes are passed on as written. The time is read afresh here
  // and is not the tick's own now.
  ops.scans.start = [store_dir, canon](const std::string& root,
                                       const std::vector<std::string>& excludes,
                                       const std::string& priority,
                                       const std::string& throttle) -> Status {
    auto exe = agent::SelfExe();
    if (!exe) return std::unexpected(exe.error());
    return StartScheduledScan(store_dir, *exe, canon->Of(root), excludes,
                              priority, throttle, cli::clockNow());
  };
  ops.scans.battery = [] { return ReadPower(); };
  ops.scans.full_disk_access = [](const std::string& h) {
    const agent::FdaAnswer a = agent::ProbeFullDiskAccess(h);
    return a.known && a.granted;
  };
  return ops;
}

}  // namespace brevane::tick
