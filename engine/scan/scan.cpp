/*
 * Runs a whole scan from a root path to a finished ScanResult. Scan calls walkRoot, which settles
 * the options, opens and identifies the root, builds the scheduler, the aggregator and the sink,
 * and lets workers list folders while a watchdog thread looks on; once the sink has drained, it
 * resolves shared objects, sorts the candidates and moves the stores into the result. Scope guards
 * undo the stages begun, in reverse order of their declaration. A cancelled context stops the
 * scheduler too. ListDir goes another way and lists a single folder with neither scheduler nor
 * aggregator.
 */
#include "scan/scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "agent/paths.h"
#include "bridge/batch.h"
#include "bridge/open_dir.h"
#include "bridge/policy.h"
#include "bridge/volume.h"
#include "cli/duration.h"
#include "files/temp_file.h"
#include "scan/aggregate.h"
#include "scan/bounded.h"
#include "scan/combine.h"
#include "scan/exclusion_lookup.h"
#include "scan/heap.h"
#include "scan/incremental.h"
#include "scan/list.h"
#include "scan/pacer.h"
#include "scan/prepare.h"
#include "scan/supervise.h"
#include "scan/throttle.h"
#include "scan/worker.h"
#include "scan/workers.h"
#include "scan/writemark.h"
#include "sched/scheduler.h"
#include "threads/start.h"

namespace brevane::scan {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSchedulerMemCap = 65536;

// Runs a function when the scope ends, unless dismissed.
class onExit {
 public:
  explicit onExit(std::function<void()> fn) : fn_(std::move(fn)) {}
  onExit(const onExit&) = delete;
  onExit& operator=(const onExit&) = delete;
  ~onExit() {
    if (fn_) fn_();
  }
  void dismiss() { fn_ = nullptr; }

 private:
  std::function<void()> fn_;
};

std::vector<std::string> readMountPoints() {
  auto text = files::ReadFile("/proc/self/mountinfo");
  if (!text) return {};
  std::vector<std::string> out;
  for (const bridge::MountEntry& m : bridge::ParseMountInfo(*text)) {
    out.push_back(m.mount_point);
  }
  return out;
}

// What the root's status says.
struct rootFacts {
  std::int64_t crtime = 0;  // ns; 0 when the file system keeps none
  std::int64_t ctime = 0;
  std::uint64_t alloc = 0;  // the root directory's own blocks, in bytes
};

Result<rootFacts> statRoot(int fd) {
  struct statx sx {};
  // The empty path with AT_EMPTY_PATH asks about the open descriptor itself, so the facts belong
  // to the folder that was opened even if its path has since been renamed.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return FailErrno(errno, "statx");
  }
  rootFacts f;
  auto ns = [](const statx_timestamp& t) {
    return t.tv_sec * 1000000000ll + t.tv_nsec;
  };
  // A file system may leave a field unset; the returned mask tells which ones hold a value, and a
  // missing one stays 0 here. stx_blocks counts units of 512 bytes whatever the block size.
  if (sx.stx_mask & STATX_BTIME) f.crtime = ns(sx.stx_btime);
  f.ctime = ns(sx.stx_ctime);
  if (sx.stx_mask & STATX_BLOCKS) f.alloc = sx.stx_blocks * 512;
  return f;
}

// Opens the root in a task of its own, since the open may hang on a dead
// network mount: a root silent for DirTimeout stops the scan, and the
// task closes what it opened whenever the system answers.
Result<bridge::OpenedDir> openRoot(const std::string& root,
                                   const Options& opt) {
  // The task may outlive this call after a timeout, so it captures copies of the hook and the path
  // and no reference to opt.
  auto hook = opt.beforeRoot;
  auto opened = BoundedValue<bridge::OpenedDir>(
      opt.DirTimeout, "scan root",
      [root, hook]() -> Result<bridge::OpenedDir> {
        if (hook) hook();
        struct stat st {};
        if (lstat(root.c_str(), &st) != 0) {
          return FailErrno(errno, "lstat " + root);
        }
        if (!S_ISDIR(st.st_mode)) {
          return Fail(root + ": not a directory (symlinks are not followed)");
        }
        return bridge::OpenDir(root, 0, 0);
      },
      [](bridge::OpenedDir&& late) { ::close(late.fd); });
  if (opened) return opened;
  // Only a missing answer becomes a StalledError, which is logged here; an error from lstat or
  // from the open is passed on under the "scan root" prefix.
  if (opened.error().Is(ErrNoAnswer())) {
    StalledError stalled;
    stalled.Paths = {root};
    stalled.Reason =
        "the root didn't answer for " + cli::FormatDuration(opt.DirTimeout);
    Error err = stalled.AsError();
    opt.logf("brevane: " + err.message());
    return Fail(err);
  }
  return Fail(opened.error().Wrap("scan root"));
}

// Adds each excluded folder's identity to the aggregator. An exclusion
// that does not answer ends the scan unless it lies on another mount,
// which the walk does not enter anyway.
Status addExclusions(aggregator& agg, const Options& opt,
                     const std::string& rootMount) {
  std::vector<std::string> paths;
  paths.reserve(opt.Exclude.size());
  for (const std::string& raw : opt.Exclude) paths.push_back(cleanPath(raw));
  std::vector<Result<devIno>> ids = LookUpExclusions(paths, opt.DirTimeout);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const Result<devIno>& id = ids[i];
    if (id) {
      if (id->ino != 0) agg.exclude.insert(*id);
      continue;
    }
    const std::string mount = mountOf(path, mountPoints());
    // An unknown mount (empty) is not taken for another one, so the error ends the scan as it does
    // on the root's own mount.
    if (!mount.empty() && mount != rootMount) {
      opt.logf(path + ": " + id.error().message() +
               "; skipped, since it is on another mount (" + mount +
               ") the scan doesn't enter");
      continue;
    }
    return Fail(id.error());
  }
  return {};
}

}  // namespace

std::function<std::vector<std::string>()> mountPoints = readMountPoints;

std::string cleanPath(std::string_view path) { return agent::CleanPath(path); }

std::string mountOf(std::string_view path,
                    const std::vector<std::string>& mounts) {
  std::string best;
  bool found = false;
  for (const std::string& m : mounts) {
    // The slash test keeps /Volumes/X from holding /Volumes/Xa. "/" needs its own case, since the
    // byte after it in a path begins a name and is not a slash.
    const bool holds = m == path || m == "/" ||
                       (path.size() > m.size() && path.starts_with(m) &&
                        path[m.size()] == '/');
    if (holds && (!found || m.size() > best.size())) {
      best = m;
      found = true;
    }
  }
  return best;
}

// Closes what this object owns before taking over the other's stores, then takes the closed flags
// along so that a store already closed is not closed again. The other is left with null pointers,
// which its destructor passes over. Assigning an object to itself changes nothing.
ScanResult& ScanResult::operator=(ScanResult&& other) noexcept {
  if (this != &other) {
    (void)Close();
    Tree = std::move(other.Tree);
    Root = other.Root;
    RootID = other.RootID;
    RootCtime = other.RootCtime;
    Stats = std::move(other.Stats);
    Incomplete = std::move(other.Incomplete);
    shared = std::move(other.shared);
    candidates = std::move(other.candidates);
    opt = std::move(other.opt);
    ownerNames = std::move(other.ownerNames);
    timedOut = std::move(other.timedOut);
    candidatesClosed_ = other.candidatesClosed_;
    sharedClosed_ = other.sharedClosed_;
  }
  return *this;
}

ScanResult::~ScanResult() { (void)Close(); }

// The flags are set before the calls, so a close that fails is not tried again. A default-built or
// moved-from result has null stores, which are skipped.
Status ScanResult::Close() {
  if (candidates && !candidatesClosed_) {
    candidatesClosed_ = true;
    (void)candidates->close();
  }
  if (shared && !sharedClosed_) {
    sharedClosed_ = true;
    return shared->Close();
  }
  return {};
}

namespace {

// Builds, runs and tears down one walk. On the way out the guards run in reverse: the aggregator's
// stores close first (unless dismissed), then the hook into the scheduler goes, the context is
// cancelled, the scheduler is closed, and the memory settings come back last.
Result<ScanResult> walkRoot(const std::shared_ptr<Context>& parent,
                            const Options& options) {
  Options opt = options;
  // The count is settled before applyThrottle sees it: 0 or less takes the default, kMaxWorkers
  // bounds it, and an incremental scan then derives its own from the base's Dirty.
  if (opt.Workers <= 0) opt.Workers = DefaultWorkers();
  opt.Workers = std::min(opt.Workers, kMaxWorkers);
  if (opt.Base) opt.Workers = ListersFor(opt.Base->Dirty, opt.Workers);
  opt.foldFiles = true;
  if (opt.BufSize <= 0) opt.BufSize = kDefaultBufSize;
  applyThrottle(opt);
  if (opt.SpillDir.empty()) opt.SpillDir = DefaultSpillDir();
  opt.defaults();
  if (!opt.staging) opt.staging = std::make_shared<stagingBudget>();
  // The function that memorySettings returns runs on every way out from here, a silent root
  // included.
  onExit restoreMemory(opt.memorySettings());

  if (Status st = bridge::DisableDatalessMaterialization(); !st) {
    return Fail(st.error().Wrap("disable dataless materialization"));
  }
  opt.Root = cleanPath(opt.Root);

  auto opened = openRoot(opt.Root, opt);
  if (!opened) return Fail(opened.error());
  const bridge::DirID rootID = opened->id;
  // The descriptor serves for this one call and is closed before the result is checked, so a
  // failed statx leaves none open.
  auto facts = statRoot(opened->fd);
  ::close(opened->fd);
  if (!facts) return Fail(facts.error());
  // The listers always check for a name repeated within one listing: a
  // folder renamed into while it is read can list an entry twice.
  const bool checkDuplicates = true;
  const std::string rootMount = mountOf(opt.Root, mountPoints());

  auto made =
      sched::Scheduler::New(opt.Workers, kSchedulerMemCap, opt.SpillDir);
  if (!made) return Fail(made.error());
  std::unique_ptr<sched::Scheduler> scheduler = std::move(*made);
  onExit closeSched([&] { (void)scheduler->Close(); });

  std::shared_ptr<Context> ctx = Context::WithCancel(parent);
  onExit cancelCtx([&] { ctx->Cancel(); });
  // Cancelling the context also stops the scheduler. The hook holds a bare pointer, so it is
  // declared after the scheduler and goes before it.
  CancelHook stopSched(ctx, [s = scheduler.get()] { s->Cancel(); });

  const Clock::time_point start = Clock::now();
  aggregator agg(ctx, *scheduler, rootID.Dev, rootID.Ino, facts->crtime, opt);
  onExit closeStores([&] { agg.closeStores(); });
  if (agg.err) return Fail(*agg.err);
  // No parent listing reports the root's own blocks, so they come from the
  // root's own status: the root then counts them as any folder does (and as
  // du does), in its direct, naive and exclusive sizes.
  agg.tree->SetOwnAlloc(agg.root, facts->alloc);

  if (Status st = addExclusions(agg, opt, rootMount); !st)
    return Fail(st.error());
  std::unique_ptr<incState> incremental;
  if (opt.Base) {
    auto state = incState::New(agg, opt.Base, rootID.Dev, rootID.Ino);
    if (!state) return Fail(state.error());
    incremental = std::move(*state);
    agg.inc = incremental.get();
  }
  const bool volumeRoot = opt.volumeRoot || opt.Root == rootMount;

  combiningSink results(
      agg, kQueuedListingsPerWorker * static_cast<std::size_t>(opt.Workers),
      kQueuedStagedBytes);
  auto sup = supervision::New(opt.Workers, [ctx] { ctx->Cancel(); });
  agg.sv = sup;
  auto done = std::make_shared<Signal>();
  auto dog = threads::Start("watchdog",
                            [sup, done, opt] { watchdog(sup, done, opt); });
  if (!dog) return Fail(dog.error().Wrap("scan"));
  runWorkers(ctx, *scheduler, results, checkDuplicates, sup, opt);
  // Listings may still be queued when the workers return; they must be folded in before the code
  // below reads agg.
  results.drain();
  agg.stats.WalkTime = Clock::now() - start;
  MarkWrites("walk");
  // The copied folders' shared objects come back while the watchdog still
  // watches: re-adding a large base beats the liveness stamp itself.
  if (incremental && !agg.err && !ctx->Done() && !sup->failure()) {
    const Clock::time_point readdStart = Clock::now();
    if (Status st = incremental->readdShared(); !st) agg.err = st.error();
    agg.stats.ReaddTime = Clock::now() - readdStart;
    MarkWrites("readd");
  }
  done->Raise();
  dog->join();

  // A stalled walk also cancels the context, through the callback given to the supervision, so its
  // failure is looked at first; otherwise the caller would see a plain cancellation. The scheduler
  // comes last because a cancellation stops it as well.
  if (auto failure = sup->failure()) return Fail(*failure);
  if (agg.err) return Fail(*agg.err);
  if (Status st = ctx->Err(); !st) return Fail(st.error());
  if (Status st = scheduler->Err(); !st) return Fail(st.error());

  const Clock::time_point resolveStart = Clock::now();
  if (Status st = resolveShared(agg, volumeRoot, ctx); !st)
    return Fail(st.error());
  agg.stats.ResolveTime = Clock::now() - resolveStart;
  MarkWrites("resolve");
  if (Status st = prepareCandidates(agg); !st) return Fail(st.error());
  MarkWrites("candidates");

  agg.stats.Spilled = scheduler->Spilled();
  agg.stats.Workers = opt.Workers;
  if (opt.pace) {
    agg.stats.Paced = Duration(opt.pace->slept.load(std::memory_order_relaxed));
  }
  agg.stats.Elapsed = Clock::now() - start;

  ScanResult out;
  // The tree changes owner but not address, so the table's pointer to it stays good in the result.
  out.Tree = std::move(agg.tree);
  out.Root = agg.root;
  out.RootID = rootID;
  out.RootCtime = facts->ctime;
  out.Stats = std::move(agg.stats);
  out.Incomplete = std::move(agg.incomplete);
  out.shared = std::move(agg.shared);
  out.candidates = std::move(agg.candidates);
  out.opt = std::move(opt);
  // The hooks are dropped so that the result does not keep alive what they captured.
  out.opt.beforeOpen = nullptr;
  out.opt.beforeBatch = nullptr;
  out.timedOut = std::move(agg.timedOut);
  out.ownerNames = std::move(agg.ownerNames);
  // From here the stores belong to out, and its Close or destructor closes them.
  closeStores.dismiss();
  return out;
}

}  // namespace

Result<ScanResult> Scan(const std::shared_ptr<Context>& parent,
                        const Options& options) {
  auto result = walkRoot(parent, options);
  // An incremental base that failed its full check says so before
  // anything the walk made of it (or failed to make of it).
  if (options.Base) {
    // Asked even after a failed walk, and its error replaces the walk's. A finished result is
    // closed first, its own close error dropped.
    if (Status checked = options.Base->AwaitChecked(); !checked) {
      if (result) (void)result->Close();
      return std::unexpected(checked.error());
    }
  }
  return result;
}

Status ListDir(const Context& ctx, const std::string& path,
               const std::string& spillDir,
               const std::function<Status(const bridge::Record&)>& fn) {
  if (Status st = bridge::DisableDatalessMaterialization(); !st) {
    return Fail(st.error().Wrap("disable dataless materialization"));
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return FailErrno(errno, "lstat " + path);
  // lstat does not follow links, so a symlink to a folder is refused with ENOTDIR, as a file is.
  if (!S_ISDIR(st.st_mode)) return FailErrno(ENOTDIR, path);
  bridge::Batch batch = bridge::NewBatch(kDefaultBufSize);
  Options opt;
  opt.SpillDir = spillDir.empty() ? DefaultSpillDir() : spillDir;
  sched::Job job{0, path, static_cast<std::uint64_t>(st.st_dev),
                 static_cast<std::uint64_t>(st.st_ino)};
  listingResult r = listOne(ctx, batch, 0, job, /*checkDuplicates=*/true, opt);
  if (r.err) return Fail(*r.err);
  if (!r.staged) return {};
  // The status is kept until staged is closed, so an error from fn does not skip the close.
  Status out = r.staged->each(fn);
  r.staged->close();
  return out;
}

}  // namespace brevane::scan
