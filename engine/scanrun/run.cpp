#include "scanrun/run.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/config.h"
#include "agent/paths.h"
#include "bridge/events.h"
#include "bridge/policy.h"
#include "bridge/usage.h"
#include "bridge/volume.h"
#include "bvx/reader.h"
#include "bvx/shared_with.h"
#include "bvx/unmap.h"
#include "carry/known.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/quote.h"
#include "cli/time.h"
#include "history/run.h"
#include "ledger/diskutil.h"
#include "ledger/scan_ledger.h"
#include "proc/one_heap.h"
#include "proc/start_time.h"
#include "protect/policy.h"
#include "report/dir_source.h"
#include "report/scan_source.h"
#include "scan/bounded.h"
#include "scan/context.h"
#include "scan/describe_index.h"
#include "scan/incremental_base.h"
#include "scan/index_out.h"
#include "scan/scan.h"
#include "scan/throttle.h"
#include "scan/workers.h"
#include "scan/write_index.h"
#include "scan/writemark.h"
#include "scanrun/diag.h"
#include "scanrun/growth_summary.h"
#include "scanrun/incremental.h"
#include "scanrun/output.h"
#include "scanrun/progress.h"
#include "scanrun/watch.h"
#include "status/carry_forward.h"
#include "status/scans.h"
#include "store/canonical.h"
#include "store/dirs.h"
#include "store/root_key.h"
#include "store/store.h"
#include "threads/later.h"
#include "tree/tree.h"

namespace brevane::scanrun {
namespace {

constexpr auto kRootBound = std::chrono::seconds(60);
constexpr auto kHeartbeatEvery = std::chrono::seconds(15);
// How much an incremental scan's heap grows at a time: the whole of a
// source checkout's rescan fits in the first growth.
constexpr std::size_t kRescanHeapPad = std::size_t{16} << 20;

std::unexpected<Error> exitFail(int code, std::string message) {
  return Fail(Error::Exit(code, Error(std::move(message))));
}

// Runs fn when the scope ends, the last one made first.
class onExit {
 public:
  explicit onExit(std::function<void()> fn) : fn_(std::move(fn)) {}
  ~onExit() {
    if (fn_) fn_();
  }
  onExit(const onExit&) = delete;
  onExit& operator=(const onExit&) = delete;

 private:
  std::function<void()> fn_;
};

// What the lookup of the root found.
struct rootFacts {
  bool dir = false;
  std::uint64_t dev = 0;
};

// The root as given, looked up without following a final link, then made
// canonical; the lookup runs under a deadline because the root may sit on
// a mount that stopped answering.
Result<std::string> canonicalRoot(const std::string& path) {
  auto facts = scan::BoundedValue<rootFacts>(
      kRootBound, "scan root " + path, [path]() -> Result<rootFacts> {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
          return FailErrno(errno, "lstat " + path);
        }
        return rootFacts{S_ISDIR(st.st_mode),
                         static_cast<std::uint64_t>(st.st_dev)};
      });
  if (!facts) {
    if (facts.error().Is(scan::ErrNoAnswer())) {
      return std::unexpected(facts.error());
    }
    return Fail(facts.error().Wrap("scan root"));
  }
  if (!facts->dir) {
    return Fail(fmt::format(
        "scan root {}: not a directory (symlinks are not followed)", path));
  }
  return store::Canonical(path);
}

// The --scheduled setting: leaves the background band at the asked disk
// I/O policy and says what the process ended up with.
Status applyScheduled(const std::string& scheduled) {
  if (scheduled.empty()) return {};
  int policy = 0;
  if (scheduled == "utility") {
    policy = bridge::kIOPolicyUtility;
  } else if (scheduled == "standard") {
    policy = bridge::kIOPolicyStandard;
  } else {
    return exitFail(2, fmt::format("--scheduled {}: utility or standard",
                                   cli::Quote(scheduled)));
  }
  Status left = bridge::LeaveBackground(policy);
  const bridge::BackgroundFacts facts = bridge::BackgroundState();
  std::string line = fmt::format(
      "brevane: scheduled scan: background {}, disk IO policy {}",
      facts.background != 0 ? "true" : "false", ioPolicyName(facts.io_policy));
  if (!left) line += " (" + left.error().message() + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
  return {};
}

// Takes the root's lock, saying so when another scan holds it and then
// waiting for it.
Result<store::RootLock> lockRoot(const store::Store& st,
                                 const std::string& root) {
  auto lock = st.LockRoot(root, false);
  if (lock || !lock.error().Is(store::ErrLockBusy())) return lock;
  std::fprintf(stderr,
               "brevane: waiting for another brevane scan of %s to finish\n",
               root.c_str());
  return st.LockRoot(root, true);
}

void markHolder(const store::RootLock& lock) {
  const int pid = static_cast<int>(getpid());
  auto start = proc::StartTime(pid);
  if (!start) return;  // the process table has no answer: no record
  if (Status st = store::MarkHolder(lock, pid, *start); !st) {
    std::fprintf(stderr, "brevane: lock holder: %s\n",
                 st.error().message().c_str());
  }
}

// The volume's UUID, all zeros when it cannot be read or, for an index
// nobody keeps, is not needed.
Result<bvx::Meta> volumeMeta(const std::string& root, bool needed) {
  bvx::Meta meta;
  meta.Root = root;
  if (!needed) return meta;
  auto uuid = scan::BoundedValue<bridge::UUID>(
      kRootBound, "scan root " + root,
      [root]() -> Result<bridge::UUID> { return bridge::VolumeUUID(root); });
  if (!uuid && uuid.error().Is(scan::ErrNoAnswer())) {
    return std::unexpected(uuid.error());
  }
  if (uuid) meta.VolumeUUID = *uuid;
  return meta;
}

// The new index's creation time, which names a generation in the store:
// there it must sort after the root's existing ones even when the clock
// was set back since they were made.
Result<cli::Time> creationTime(const Options& f, const store::Store& st,
                               const std::string& root) {
  const cli::Time now = cli::RealNow();
  if (!f.indexOut.empty() || f.noSave) return now;
  return st.NextCreated(root, now);
}

// Where the index goes (empty with --no-save: the walk is printed, not
// saved) and where the walk keeps its scratch files meanwhile.
struct outputPath {
  std::string index;
  std::string spill;
  bool toStore = false;
};

Result<outputPath> chooseOutput(const Options& f, const store::Store& st,
                                const std::string& root,
                                const cli::Time created,
                                const bvx::Meta& meta) {
  outputPath out;
  if (!f.indexOut.empty()) {
    auto abs = store::AbsolutePath(f.indexOut);
    if (!abs) return std::unexpected(abs.error());
    // Outside the store nothing is made and only our own files replaced.
    if (Status s = scan::CheckIndexOut(*abs); !s) {
      return Fail(Error::Exit(2, s.error().Wrap("scan: --index-out")));
    }
    out.index = *abs;
    out.spill = out.index.substr(0, out.index.rfind('/'));
    return out;
  }
  if (Status s = store::MakeDirs(st.Base); !s) {
    return std::unexpected(s.error());
  }
  if (f.noSave) {
    // Nothing is written but the walk's own unnamed scratch files.
    out.spill = st.Base;
    return out;
  }
  auto path = st.NewPath(root, created, meta.VolumeUUID);
  if (!path) return std::unexpected(path.error());
  out.index = *path;
  out.spill = out.index.substr(0, out.index.rfind('/'));
  out.toStore = true;
  return out;
}

// The folders the walk leaves out: the store's own, the asked ones and,
// for a root that reaches protected folders, those the policy keeps out.
std::vector<std::string> exclusions(const Options& f,
                                    const std::string& index_dir,
                                    const std::string& store_dir,
                                    const protect::Policy& policy,
                                    const std::string& root) {
  std::vector<std::string> out = {index_dir};
  for (const char* sub : {"growth", "locks", "known", "history"}) {
    out.push_back(agent::JoinPath(store_dir, sub));
  }
  // The event journal changes under the recorder all the time; measuring
  // it would make every incremental rescan differ from a full one.
  if (auto journal = bridge::EventJournalDir(); journal) {
    out.push_back(*journal);
  }
  for (const std::string& e : f.exclude) {
    if (auto abs = store::AbsolutePath(e); abs) out.push_back(*abs);
  }
  if (policy.Touches(root)) {
    for (std::string& e : policy.Excludes(root)) out.push_back(std::move(e));
  }
  return out;
}

// The progress sink the flags and the terminal call for, or none.
std::unique_ptr<progressSink> progressSinkFor(const Options& f) {
  if (f.progress) return jsonProgressSink(stderr);
  if (f.json) return nullptr;
  const int width = terminalWidth();
  if (width <= 0) return nullptr;
  return liveProgressSink(stderr, width);
}

// Says once that this run is a full scan after all, and why: the reason
// of the FullScanNeeded in the error's chain, else the error's text.
void noteFallback(history::Run& run, const Error& err) {
  const std::string reason = scan::FullScanReason(err).value_or(err.message());
  run.FullReason = reason;
  std::fprintf(stderr,
               "brevane: incremental scan of %s: full scan instead: %s\n",
               run.Root.c_str(), reason.c_str());
}

// The event history's position for a scan saved into the store, read
// before the walk so that changes made during it are replayed by the next
// incremental scan. Without a history for the root's device, none: the
// index then gets no incremental sidecar.
void eventPosition(const std::string& root, scan::Options& opt) {
  struct stat st {};
  if (lstat(root.c_str(), &st) != 0) return;
  auto uuid = scan::eventsUUID(static_cast<std::uint64_t>(st.st_dev));
  if (!uuid) return;
  opt.FSEventsUUID = *uuid;
  opt.FSEventID = scan::currentEventID();
}

// The scan command's process ends after its root: handing the walk's tree
// back a chunk at a time, each an unmapping that flushes the address cache
// of every core the process ran on, took longer than a small rescan's whole
// walk. Its pages go back at exit, all at once; the holder keeps the tree
// reachable until then.
void keepUntilExit(std::unique_ptr<tree::Tree> tree) {
  static auto* const kept = new std::vector<std::unique_ptr<tree::Tree>>();
  kept->push_back(std::move(tree));
}

// What is worked out beside the base's preparation: the volume's facts
// and the new index's creation time.
struct sideFacts {
  Result<bvx::Meta> meta = bvx::Meta{};
  Result<cli::Time> created = cli::Time{};
};

// One root's scan from its lock on. The run is recorded on every way out,
// while the lock is still held.
class rootScan {
 public:
  rootScan(const Options& f, const protect::Policy& policy, store::Store st,
           std::string store_dir, std::string root, int throttle)
      : f_(f),
        policy_(policy),
        store_(std::move(st)),
        storeDir_(std::move(store_dir)),
        root_(std::move(root)),
        throttle_(throttle) {}

  Status run();

 private:
  Status walkAndSave(const store::RootLock& lock);
  Status printWalk(scan::ScanResult& result, bvx::Context& ledgerCtx,
                   const std::function<void()>& finishSink);
  void record(const Error* err);
  [[noreturn]] void wedged(const Error& err);
  Result<cli::Time> sweepAndDate() const;

  const Options& f_;
  const protect::Policy& policy_;
  store::Store store_;
  std::string storeDir_;
  std::string root_;
  int throttle_ = 0;

  history::Run run_;
  bridge::Usage baseline_;
  std::optional<scan::Stats> walked_;
};

Status rootScan::run() {
  auto lock = lockRoot(store_, root_);
  if (!lock) return std::unexpected(lock.error());
  markHolder(*lock);
  (void)store::Beat(*lock);

  run_.Root = root_;
  run_.Mode = "full";
  run_.StartedBy = f_.scheduled.empty() ? "foreground" : "scheduled";
  run_.Throttle = throttle_ == 0 ? "none" : std::to_string(throttle_);
  run_.Workers = throttle_ == 0 ? f_.workers
                                : scan::ThrottledWorkers(f_.workers, throttle_);
  run_.Start = cli::RealNow();
  run_.Load1 = bridge::LoadAverage();
  baseline_ = bridge::SelfUsage();

  Status st = walkAndSave(*lock);
  record(st ? nullptr : &st.error());
  if (!st && st.error().Is(status::errScanDeferred())) return {};
  return st;
}

void rootScan::record(const Error* err) {
  const scan::Stats* stats = walked_ ? &*walked_ : nullptr;
  if (Status st = status::recordRun(storeDir_, baseline_, stats, err, run_);
      !st) {
    std::fprintf(stderr, "brevane: scan history: %s\n",
                 st.error().message().c_str());
  }
}

void rootScan::wedged(const Error& err) {
  record(&err);
  std::fprintf(stderr, "brevane: %s; the walk didn't stop, exiting\n",
               err.message().c_str());
  dumpThreads(stderr);
  std::fflush(stderr);
  _exit(3);
}

// Removes what stopped scans left in the store (under the root's lock),
// then finds the new index's creation time.
Result<cli::Time> rootScan::sweepAndDate() const {
  (void)store_.SweepTemps(root_);
  carry::SweepKnownTemps(storeDir_);
  return creationTime(f_, store_, root_);
}

Status rootScan::walkAndSave(const store::RootLock& lock) {
  auto ctx = scan::Context::WithCancel(nullptr);
  bvx::Context ledgerCtx;
  signalCatcher catcher([ctx, &ledgerCtx] {
    ctx->Cancel();
    ledgerCtx.Cancel();
  });
  if (!catcher.status()) return catcher.status();

  // The volume is looked up (the block-device cache is read and
  // rewritten: a millisecond or two) while the base is prepared. An
  // incremental scan's base takes longer still (its opening, checks and
  // event replay, mostly waits on files and threads), so the store's
  // leftovers are swept and the creation time found beside it too: they
  // were a millisecond of a small rescan's way to its walk.
  const bool besideBase = f_.incremental;
  threads::Later<sideFacts> side("volume lookup", [this, besideBase] {
    sideFacts out;
    out.meta = volumeMeta(root_, !f_.noSave);
    if (besideBase) out.created = sweepAndDate();
    return out;
  });
  Result<cli::Time> created = cli::Time{};
  if (!besideBase) created = sweepAndDate();
  if (!created) return std::unexpected(created.error());

  scan::Options opt;
  const bool toStore = f_.indexOut.empty() && !f_.noSave;
  if (toStore) eventPosition(root_, opt);
  incrementalStart inc;
  onExit closePrevious([&] {
    // The base's check may still read the index.
    if (inc.base) (void)inc.base->AwaitChecked();
    if (inc.previous) (void)inc.previous->Close();
  });
  incrementalOutcome got;
  if (f_.incremental) {
    got = incrementalBase(store_, root_, opt.FSEventID, !f_.scheduled.empty());
    inc = std::move(got.start);
  }

  sideFacts facts = side.get();
  if (besideBase) created = std::move(facts.created);
  if (!created) return std::unexpected(created.error());
  Result<bvx::Meta>& meta = facts.meta;
  if (!meta) return std::unexpected(meta.error());
  meta->Created = created->time_since_epoch().count();

  auto out = chooseOutput(f_, store_, root_, *created, *meta);
  if (!out) return std::unexpected(out.error());

  opt.Root = root_;
  opt.Workers = f_.workers;
  opt.Throttle = throttle_;
  opt.BufSize = f_.buf;
  opt.ForceReaddir = f_.readdir;
  opt.MemLimit = f_.memLimit;
  opt.SpillDir = out->spill;
  opt.Exclude = exclusions(f_, store_.Base, storeDir_, policy_, root_);
  if (f_.scheduled == "utility") opt.QoS = bridge::kQoSUtility;
  opt.Logf = [](const std::string& m) {
    std::fprintf(stderr, "%s\n", m.c_str());
  };
  opt.Alive = [&lock] { (void)store::Beat(lock); };
  opt.OnWedged = [this](const Error& err) { wedged(err); };

  std::unique_ptr<progressSink> sink = progressSinkFor(f_);
  std::unique_ptr<scanProgress> progress;
  bool sinkFinished = false;
  auto finishSink = [&] {
    if (sink && !sinkFinished) sink->finish();
    sinkFinished = true;
  };
  if (sink) {
    progress = newScanProgress(store_.Base, root_, *created);
    opt.Progress = [&](const scan::Progress& p) {
      std::optional<std::string> path;
      if (!p.Path.empty()) path = p.Path;
      sink->send(progress->event(p.Dirs, p.Entries, p.Bytes, p.Shared,
                                 std::move(path), kPhaseScanning,
                                 cli::RealNow()));
    };
  }
  onExit clearLine(finishSink);

  if (f_.incremental) {
    if (!got.status && !f_.scheduled.empty() &&
        got.status.error().Is(bridge::ErrReplayUnfinished())) {
      run_.Mode = "incremental";
      run_.FullReason =
          "event journal replay incomplete, retrying at the next tick: " +
          got.status.error().message();
      std::fprintf(stderr, "brevane: incremental scan of %s: %s\n",
                   root_.c_str(), run_.FullReason.c_str());
      return std::unexpected(status::errScanDeferred());
    }
    if (inc.base) {
      if (inc.base->Dirty.LateDrops > 0) {
        std::fprintf(
            stderr,
            "brevane: %lld event journal drops during the replay, after "
            "this scan's position: the next scan replays them\n",
            static_cast<long long>(inc.base->Dirty.LateDrops));
      }
      run_.Mode = "incremental";
      if (progress) progress->setMode("incremental");
      opt.Base = inc.base;
    }
    if (!got.status) noteFallback(run_, got.status.error());
  }

  auto result = scan::Scan(ctx, opt);
  if (!result && opt.Base && scan::FullScanReason(result.error())) {
    noteFallback(run_, result.error());
    run_.Mode = "full";
    opt.Base.reset();
    inc.base.reset();
    if (progress) progress->fallback(cli::RealNow());
    result = scan::Scan(ctx, opt);
  }
  if (!result) return std::unexpected(result.error());
  writeMemProfile();
  walked_ = result->Stats;
  run_.Workers = result->Stats.Workers;
  const std::uint64_t rootBytes = result->Tree->Subtree(result->Root).Alloc;
  run_.Bytes = rootBytes;

  heartbeat beats([&lock] { (void)store::Beat(lock); }, kHeartbeatEvery);
  if (!beats.status()) {
    (void)result->Close();
    return beats.status();
  }
  if (sink) {
    sink->send(progress->event(result->Stats.Dirs, result->Stats.Entries,
                               rootBytes, 0, std::nullopt, kPhaseWritingIndex,
                               cli::RealNow()));
  }
  if (out->index.empty()) {
    return printWalk(*result, ledgerCtx, finishSink);
  }
  std::optional<growthSummary> growth;
  if (out->toStore) growth.emplace(storeDir_, out->index);
  // The folders the new index could not read, as they are written: the
  // carrying forward needs no read of the whole index to find them.
  std::vector<bvx::NodeID> unread;
  scan::IndexInput written = scan::indexInput(*result);
  written.unread = &unread;
  if (Status st = scan::WriteIndex(written, out->index, *meta); !st) {
    (void)result->Close();
    return st;
  }
  if (growth) growth->published();
  finishSink();
  scanOutcome o;
  o.root = root_;
  o.stats = result->Stats;
  o.incomplete = result->Incomplete;
  walked_ = result->Stats;
  if (Status st = result->Close(); !st) return st;
  keepUntilExit(std::move(result->Tree));
  o.index = out->index;

  if (out->toStore) {
    if (Status st = status::carryForward(out->index, storeDir_, &unread); !st) {
      std::fprintf(stderr, "brevane: carried sizes: %s\n",
                   st.error().message().c_str());
    }
    if (Status st = store_.Prune(root_); !st) return st;
    scan::MarkWrites("carry");
  }

  auto index = bvx::Index::Open(out->index);
  if (!index) return std::unexpected(index.error());
  onExit closeIndex([&] { (void)index->Close(); });
  auto node = index->Node(0);
  if (!node) return std::unexpected(node.error());
  const report::IndexSource source(*index);

  if (growth) {
    if (Status st = growth->get(); !st) {
      std::fprintf(stderr, "brevane: growth summary: %s\n",
                   st.error().message().c_str());
    }
    scan::MarkWrites("growth");
  }

  o.ledger = ledger::forScan(ledgerCtx, root_, node->Sub.Alloc,
                             ledger::VolumeUUID, ledger::Diskutil);

  if (!f_.json) return writeScanText(stdout, source, o, f_.depth, f_.top);
  return writeScanJSON(stdout, source, o, f_.depth, f_.top, !f_.jsonl);
}

// A scan whose index nobody keeps prints from the walk itself, read as the
// index it would have been: the same figures, without encoding, syncing
// and reading back a file that is removed right after.
Status rootScan::printWalk(scan::ScanResult& result, bvx::Context& ledgerCtx,
                           const std::function<void()>& finishSink) {
  const scan::IndexInput in = scan::indexInput(result);
  // Only the JSON statistics show the spool's size.
  auto order = scan::DescribeIndex(in, f_.json);
  if (!order) {
    (void)result.Close();
    return std::unexpected(order.error());
  }
  finishSink();
  scanOutcome o;
  o.root = root_;
  o.stats = result.Stats;
  o.incomplete = result.Incomplete;
  walked_ = result.Stats;
  const std::uint64_t rootBytes = result.Tree->Subtree(result.Root).Alloc;
  o.ledger = ledger::forScan(ledgerCtx, root_, rootBytes, ledger::VolumeUUID,
                             ledger::Diskutil);
  const report::ScanSource source(in, std::move(*order), root_);
  Status printed =
      f_.json ? writeScanJSON(stdout, source, o, f_.depth, f_.top, !f_.jsonl)
              : writeScanText(stdout, source, o, f_.depth, f_.top);
  Status closed = result.Close();
  if (!printed) return printed;
  return closed;
}

}  // namespace

// The checks before the lock: the privacy policy, the root, the store and
// the flag values that need no walk to judge.
Status scanRoot(const Options& f, const std::string& path) {
  // A rescan's threads list only the changed folders: they share one heap
  // at no cost in contention, instead of each faulting in a heap of its
  // own. A full scan's listers allocate side by side and keep theirs.
  if (f.incremental) proc::ShareOneHeap(kRescanHeapPad);
  auto policy =
      protect::PolicyFor(path, f.includeProtected, true, f.allowProtected);
  if (!policy) return std::unexpected(policy.error());
  auto root = canonicalRoot(path);
  if (!root) return std::unexpected(root.error());
  if (std::string why = policy->Refused(*root); !why.empty()) {
    return exitFail(2, fmt::format("scan {}: {}; pass --include-protected to "
                                   "scan it anyway",
                                   *root, why));
  }
  auto st = store::Store::Default();
  if (!st) return std::unexpected(st.error());
  auto storeDir = agent::Dir();
  if (!storeDir) return std::unexpected(storeDir.error());
  auto throttle = scan::ParseThrottle(f.throttle);
  if (!throttle) return Fail(Error::Exit(2, throttle.error()));
  if (f.incremental && (f.noSave || !f.indexOut.empty())) {
    return exitFail(2,
                    "scan: --incremental saves into the store (not with "
                    "--no-save or --index-out)");
  }
  if (Status s = applyScheduled(f.scheduled); !s) return s;
  // The process ends after its root: the indexes it opens after the walk
  // (the base, the new one read back, the carry's and the growth
  // summary's) are unmapped by the exit, not one by one.
  bvx::KeepMappingsUntilExit();
  rootScan scan(f, *policy, std::move(*st), std::move(*storeDir),
                std::move(*root), *throttle);
  return scan.run();
}

}  // namespace brevane::scanrun
