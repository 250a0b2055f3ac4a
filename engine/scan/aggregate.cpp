/*
 * Turns finished folder listings into the scan's tree, shared-object table, large-file candidates
 * and counters. receive takes one result: apply sums the folder's entries through entry, which
 * also adds child rows and hands subfolders on, to the scheduler in a full scan or to the plans of
 * the incremental hooks; fail settles a folder that could not be listed. Either way the row is
 * sealed, unless an error is left in err, which keeps later results from being applied. Sizes
 * gather in folderSums until the whole listing is read, then go to the tree in one step.
 */
#include "scan/aggregate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "scan/file_sums.h"

namespace brevane::scan {

namespace {

// In nanoseconds, 200,000,000, to compare with differences of mono().
constexpr std::int64_t kProgressEvery =
    std::chrono::nanoseconds(std::chrono::milliseconds(200)).count();
constexpr std::int64_t kStampEvery = 4096;  // entries between liveness stamps

// The system's message for an entry's errno ("permission denied").
Error entryError(int err) { return Error::FromErrno(err, ""); }

}  // namespace

const Error& ErrMissingAttributes() {
  static const Error e =
      Error::Sentinel("entry returned without required attributes");
  return e;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append("/").append(name);
  return path;
}

namespace {

// bits must be a power of two, as the mask keeps the low bits of the mixed id: 65536 keeps 16.
std::size_t idBit(std::uint64_t id, std::size_t bits) {
  // splitmix64's finaliser spreads consecutive inode numbers.
  id ^= id >> 30;
  id *= 0xBF58476D1CE4E5B9ull;
  id ^= id >> 27;
  id *= 0x94D049BB133111EBull;
  id ^= id >> 31;
  return static_cast<std::size_t>(id & (bits - 1));
}

}  // namespace

void aggregator::seenIDs::set(std::uint64_t id) {
  const std::size_t bit = idBit(id, bits_);
  words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

void aggregator::seenIDs::add(std::uint64_t id, const tree::Tree& tree) {
  // The first growth comes with the 8193rd folder: 8193 * 8 is 65544, above 65536. Bit positions
  // depend on bits_, so the old words are useless after a change and every known id is set again
  // from the tree. At kMaxBits growth stops; more ids then only raise the number of needless
  // ancestor walks.
  if (++added_ * 8 > bits_ && bits_ < kMaxBits) {
    bits_ = std::min(bits_ * 8, kMaxBits);
    words_.assign(bits_ / 64, 0);
    for (tree::NodeID n = 0; n < tree.Len(); ++n) set(tree.FileID(n));
  }
  set(id);
}

// False is certain; true may come from another id on the same bit, so it takes the ancestor walk
// to confirm it.
bool aggregator::seenIDs::mayHold(std::uint64_t id) const {
  const std::size_t bit = idBit(id, bits_);
  return (words_[bit / 64] >> (bit % 64) & 1) != 0;
}

// The running sums of the folder being applied.
struct aggregator::folderSums {
  tree::Totals direct;
  std::uint64_t naive = 0;
  std::uint64_t exclusive = 0;
  std::uint64_t shared = 0;  // bytes of hard links and clones (S)
  fileSums plain;            // the plain files, with the large-file heap
};

aggregator::aggregator(std::shared_ptr<Context> c, sched::Scheduler& scheduler,
                       std::uint64_t rootDev, std::uint64_t ino,
                       std::int64_t crtime, const Options& options)
    : ctx(std::move(c)),
      opt(options),
      s(&scheduler),
      tree(std::make_unique<tree::Tree>()),
      dev(rootDev) {
  opt.defaults();
  if (opt.SpillDir.empty()) opt.SpillDir = DefaultSpillDir();
  auto table = account::NewTableStore(opt.SpillDir, tree.get(), false);
  if (!table) {
    err = table.error();
  } else {
    shared = std::move(*table);
    if (!opt.Base) {
      shared->SetMemoryBudget(std::min<std::uint64_t>(
          static_cast<std::uint64_t>(opt.MemLimit), account::kMaxMemoryBudget));
    }
    auto store = large::newCandidates(opt.SpillDir, opt.CandidateSpillCap);
    if (!store) {
      err = store.error();
    } else {
      candidates = std::move(*store);
    }
  }
  // Runs even when a store could not be made, so tree and root are filled in while err is set and
  // a store pointer may be null.
  root = tree->AddDir(tree::NoNode, ino, crtime, opt.Root);
  seenDirs.add(ino, *tree);
  s->Push(-1, sched::Job{root, opt.Root, dev, ino});
}

void aggregator::stamp() {
  if (sv) sv->progressAt(mono());
}

void aggregator::run(resultsQueue& results) {
  while (auto r = results.Pop()) receive(*r);
}

void aggregator::receive(listingResult& r) {
  stamp();
  // Once err is set, later results skip apply but are still closed and marked done. Subfolders are
  // pushed inside apply, before Done, so the scheduler is not told that this job ended while its
  // children are still unqueued.
  if (!err) apply(r);
  if (r.staged) r.staged->close();
  if (err) s->Cancel();
  s->Done();
  progress(r.job.Path);
}

large::Settings aggregator::largeSettings() const {
  large::Settings settings;
  settings.LargeFileFloor = opt.LargeFileFloor;
  settings.LargeDivisor = opt.LargeDivisor;
  settings.FileCoveragePct = opt.FileCoveragePct;
  return settings.withDefaults();
}

void aggregator::apply(listingResult& r) {
  ++stats.Listed;
  stats.Retries += r.retries;
  if (r.fallback) ++stats.Fallbacks;
  if (r.err) {
    fail(r);
    return;
  }
  const bool cancelled = ctx && ctx->Done();
  const tree::NodeID folder = r.job.Node;
  // The folder's own allocation starts all three sums, so an empty folder ends with just that.
  const std::uint64_t own = tree->OwnAlloc(folder);
  folderSums sums;
  sums.direct.Alloc = own;
  sums.naive = own;
  sums.exclusive = own;
  if (r.staged && r.staged->onDisk()) ++stats.StagedSpills;
  if (r.staged) {
    // The plain files the lister summed count as entries read here.
    sums.plain = std::move(r.staged->plainFiles());
    stats.Entries += static_cast<std::int64_t>(sums.plain.files);
    stats.Files += static_cast<std::int64_t>(sums.plain.files);
  }

  bool planned = false;
  std::vector<childPlan>& plans = plans_;
  plans.clear();
  // Room for every subfolder at once: grown by doubling, a wide folder's
  // plans were copied again at each step, into fresh mappings each time.
  if (inc && r.staged)
    plans.reserve(static_cast<std::size_t>(r.staged->dirs()));
  if (inc) {
    auto begun = inc->begin(folder);
    if (!begun) {
      err = begun.error();
      return;
    }
    planned = *begun;
  }
  if (r.staged) {
    Status st = r.staged->each([&](const bridge::Record& e) -> Status {
      return entry(folder, r.job.Path, r.dir, e, cancelled, planned, r.worker,
                   sums, inc ? &plans : nullptr);
    });
    if (!st) {
      err = st.error();
      return;
    }
  }
  // Runs after the last entry, so the hooks get all subfolder plans of this listing at once.
  if (!plans.empty()) {
    if (Status st = inc->follow(r.worker, plans); !st) {
      err = st.error();
      return;
    }
  }
  const fileSums& plain = sums.plain;
  sums.direct.Files += plain.files;
  sums.direct.Alloc += plain.alloc;
  sums.direct.Logical += plain.logical;
  sums.naive += plain.alloc;
  sums.exclusive += plain.exclusive;
  if (plain.exclusiveApprox) tree->SetFlags(folder, kFlagExclusiveApprox);
  if (plain.gitFile) tree->SetFlags(folder, kFlagGitFile);
  if (plain.sharingOutsideGroups) sharingOutsideGroups = true;
  // Up to here direct.Alloc holds only own plus the plain files, so the difference is the plain
  // files' bytes: with own 4096 and plain.alloc 10000, 14096 - 4096. Hard links and clones are
  // passed apart in sums.shared.
  std::vector<large::Row> rows = sums.plain.heap.prune(
      sums.direct.Alloc - own, sums.shared, largeSettings());
  if (!rows.empty()) {
    auto added = candidates->add(folder, rows);
    if (!added) {
      err = added.error();
      return;
    }
    if (!*added) markLargeIncomplete(folder);
  }
  tree->SetDirectSizes(folder, sums.direct, sums.naive, sums.exclusive);
  tree->Seal(folder);
}

Status aggregator::entry(tree::NodeID folder, const std::string& path,
                         const bridge::HeldDir& held, const bridge::Record& e,
                         bool cancelled, bool planned, int worker,
                         folderSums& sums, std::vector<childPlan>* plans) {
  // receive stamps once per listing; this keeps the stamps coming inside a very wide folder.
  if (++stats.Entries % kStampEvery == 0) stamp();
  const std::string_view name = e.NameText();
  // An unusable entry costs only itself: the callback returns success, so the rest of the listing
  // goes on.
  if (!usableEntry(e)) {
    ++stats.Errors;
    tree->SetFlags(folder, kFlagIncomplete);
    incomplete.push_back({joinPath(path, name), e.Err != 0
                                                    ? entryError(e.Err)
                                                    : ErrMissingAttributes()});
    return {};
  }
  if (name == ".git") {
    if (e.Kind == bridge::kKindDir) tree->SetFlags(folder, kFlagGitDir);
    if (e.Kind == bridge::kKindFile) tree->SetFlags(folder, kFlagGitFile);
  }

  // A subfolder gets a row whether or not it is listed, and its own blocks go on that row, not
  // into the parent's direct sum. The branches further down decide on the listing; a mount point
  // is tested first, so it stays unlisted whatever the other conditions say.
  if (e.Kind == bridge::kKindDir) {
    ++sums.direct.Dirs;
    ++stats.Dirs;
    const tree::NodeID child = tree->AddDir(folder, e.FileID, e.Crtime, name);
    tree->SetOwnAlloc(child, e.Alloc);
    // Folders copied from an incremental scan's base are not in the
    // filter, so there every subfolder walks its ancestors.
    const bool mayRepeat = inc != nullptr || seenDirs.mayHold(e.FileID);
    seenDirs.add(e.FileID, *tree);
    const bool excluded = exclude.contains(devIno{dev, e.FileID});
    // Every listed folder is on the root's device, so a subfolder on that
    // device with an ancestor's file id is that ancestor, shown again by a
    // bind mount: its blocks are counted there already (du skips it too).
    const bool repeats =
        !e.OtherDevice && mayRepeat && repeatsAncestor(*tree, folder, e.FileID);
    if (repeats) tree->SetOwnAlloc(child, 0);
    if (e.MountPoint) {
      tree->SetFlags(child, kFlagMountPoint);
      if (excluded) {
        tree->SetFlags(child, kFlagExcluded);
        ++stats.Excluded;
      }
      sealUnlisted(child);
    } else if (repeats) {
      // A folder cannot contain itself: this is a bind mount that the
      // listing did not report as one (kernels that do not say which
      // entries are mount roots). Entering it would never end.
      tree->SetFlags(child, kFlagMountPoint);
      sealUnlisted(child);
    } else if (cancelled || excluded) {
      if (excluded) {
        tree->SetFlags(child, kFlagExcluded);
        ++stats.Excluded;
      }
      sealUnlisted(child);
    } else if (plans != nullptr) {
      std::string childPath = joinPath(path, name);
      if (planned) {
        plans->push_back(
            inc->planChild(folder, child, e, std::move(childPath)));
      } else {
        plans->push_back(childPlan{child, std::move(childPath), dev, e.FileID});
      }
    } else {
      // exchange reads and clears quietChild, so it quiets a single push: when the flag is set,
      // the first call passes false and those after it true.
      s->Push(worker,
              sched::Job{child, joinPath(path, name), dev, e.FileID, held},
              !std::exchange(quietChild, false));
    }
    return {};
  }

  ++stats.Files;
  // A folded file enters direct.Files later, from plain.files in apply; one that is not folded is
  // counted by the next line, so neither is counted twice.
  if (foldPlainFile(e, opt.LargeFileFloor, sums.plain)) return {};
  ++sums.direct.Files;
  sums.naive += e.Alloc;
  const std::uint8_t kind = account::SharedKind(e);
  if (kind != account::kClone && (e.Valid & bridge::kValidExtFlags) != 0 &&
      (e.ExtFlags & bridge::kExtMayShareBlocks) != 0) {
    sharingOutsideGroups = true;
  }
  // A hard link or a clone: its blocks are accounted for by the table.
  sums.shared += e.Alloc;
  if (inc && kind == account::kClone &&
      !inc->knowsClone(account::SharedKey(e))) {
    return shared->AddEntryApprox(e, folder);
  }
  return shared->AddEntry(e, folder);
}

// The direct size is read from the row's own allocation, so SetOwnAlloc, including the 0 for a
// repeated ancestor, must come before this call.
void aggregator::sealUnlisted(tree::NodeID child) {
  tree->SetDirect(child, tree->OwnAlloc(child));
  tree->Seal(child);
}

void aggregator::markLargeIncomplete(tree::NodeID folder) {
  if ((tree->Flags(folder) & kFlagLargeIncomplete) == 0) {
    tree->SetFlags(folder, kFlagLargeIncomplete);
    ++stats.LargeIncompleteDirs;
  }
}

void aggregator::fail(listingResult& r) {
  const tree::NodeID folder = r.job.Node;
  const Error& e = *r.err;
  const int no = e.sys_errno();
  const bool mismatch = r.mismatch || e.Is(bridge::ErrIdentityChanged());
  // A vanished folder under a copied parent contradicts the copy, so the incremental scan gives up
  // here, before the error is counted or the row sealed.
  if (inc && inc->parentCopied(folder) &&
      (mismatch || no == ENOENT || no == ENOTDIR)) {
    err = inc->fullScanNeeded(r.job.Path +
                              " is gone, but its folder had no event");
    return;
  }
  ++stats.Errors;
  const bool timedOutNow = e.Is(ErrTimedOut());
  if (timedOutNow) {
    ++stats.TimedOut;
    // Counts timeouts in a row: 2 before gives 3 now, and a full scan starts at 1.
    timedOut[folder] = (inc ? inc->timedOutBefore(folder) : 0) + 1;
  }
  if (timedOutNow || no == EACCES || no == EPERM || no == EDEADLK) {
    tree->SetFlags(folder, kFlagInaccessible | kFlagIncomplete);
  } else {
    tree->SetFlags(folder, kFlagIncomplete);
  }
  if (mismatch || no == ENOENT || no == ENOTDIR || no == ELOOP) {
    if (mismatch) ++stats.Mismatches;
    ++stats.Changed;
    // The flag goes on the parent, whose listing had named the folder; the root has no parent and
    // takes it itself.
    tree->SetFlags(folder == root ? folder : tree->Parent(folder),
                   kFlagChanged);
  }
  // An errno is recorded as the system's message alone ("permission
  // denied"), as for entries: the step that failed is no part of why.
  incomplete.push_back(
      {r.job.Path, no != 0 ? e.Retext(entryError(no).message()) : e});
  // No entries were applied, so the row is closed with the folder's own blocks as its direct size.
  tree->SetDirect(folder, tree->OwnAlloc(folder));
  tree->Seal(folder);
}

void aggregator::progress(std::string_view path) {
  if (!opt.Progress) return;
  const std::int64_t now = mono();
  // lastProg is -1 until the first report, so the first call is not held back by the interval.
  if (lastProg >= 0 && now - lastProg < kProgressEvery) return;
  lastProg = now;
  Progress p;
  p.Dirs = stats.Dirs;
  p.Entries = stats.Entries;
  p.Bytes = tree->Subtree(root).Alloc;
  p.Shared = shared ? static_cast<int>(shared->Len()) : 0;
  p.Path = std::string(path);
  opt.Progress(p);
}

// Either pointer may be null, when its store was not made; the results of closing are ignored.
void aggregator::closeStores() {
  if (candidates) (void)candidates->close();
  if (shared) (void)shared->Close();
}

}  // namespace brevane::scan
