// The aggregator: the one consumer of finished listings during a walk.
//
// Listers read folders on their own threads and deliver one listingResult
// per folder; the aggregator, run by one lister at a time (combine.h),
// applies each to the scan's tree (a row per folder with its direct sizes
// and flags), to the shared-object table (hard links and whole-file
// clones), to the large-file candidates, and to the scheduler (the
// subfolders still to list). Only the thread holding the aggregator
// touches the tree, the table and the candidates while the walk runs, so
// none of them needs a lock of its own.
//
// Counting, per entry of a folder F:
//   directory           a child row; its own allocation becomes the
//                       child's; listed, or sealed unlisted when it is a
//                       mount point, excluded, repeats an ancestor, or the
//                       walk was cancelled
//   plain file          direct Alloc/Logical, naive, exclusive; offered to
//                       F's large-file heap when at or above the floor
//   hard link or clone  naive, and one reference in the table, which later
//                       charges the object's bytes once to its owner folder
//   unusable entry      only recorded: Errors, kFlagIncomplete, Incomplete
//
// Creation order: construct; check err; fill exclude; start the workers
// with a combiningSink over it (or run it on a queue's consumer thread);
// Scan then resolves the table and prepares
// the candidates.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "account/key.h"
#include "account/table.h"
#include "bridge/record.h"
#include "bvx/types.h"
#include "errors/error.h"
#include "large/candidates.h"
#include "large/file_heap.h"
#include "scan/context.h"
#include "scan/folder_set.h"
#include "scan/incomplete.h"
#include "scan/list.h"
#include "scan/object_key.h"
#include "scan/options.h"
#include "scan/stats.h"
#include "scan/supervise.h"
#include "scan/worker.h"
#include "sched/scheduler.h"
#include "tree/tree.h"

namespace brevane::scan {

// Tree flag bits the walk sets (the tree's own bits are in tree/tree.h).
inline constexpr std::uint16_t kFlagInaccessible = 0x001;
inline constexpr std::uint16_t kFlagIncomplete = 0x002;
inline constexpr std::uint16_t kFlagMountPoint = 0x004;
inline constexpr std::uint16_t kFlagChanged = 0x010;
inline constexpr std::uint16_t kFlagGitFile = 0x020;
inline constexpr std::uint16_t kFlagGitDir = 0x040;
inline constexpr std::uint16_t kFlagExclusiveApprox =
    tree::kFlagExclusiveApprox;
inline constexpr std::uint16_t kFlagLargeIncomplete =
    large::kTreeFlagLargeIncomplete;
inline constexpr std::uint16_t kFlagExcluded = 0x200;

// The Incomplete error of an entry that came without its type, file id or
// (for a non-directory) allocated size.
const Error& ErrMissingAttributes();

// The path of an entry: folder, "/", name, with no normalisation.
std::string joinPath(std::string_view folder, std::string_view name);

// A (device, file id) pair of the exclusion set.
struct dirtyNode;  // incremental_base.h

// A subfolder of an incremental rescan, handed to the rescan to decide
// whether it is listed, copied from the previous index with its whole
// subtree, or carried as timed out.
struct childPlan {
  tree::NodeID node = tree::NoNode;
  std::string path;
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool list = true;               // list it now
  bool has = false;               // it has a counterpart in the previous index
  bool carry = false;             // carry it as timed out (when not listed)
  bvx::NodeID base = 0;           // the counterpart, when has
  bvx::Dir d;                     // the counterpart's record, when has
  const dirtyNode* dn = nullptr;  // its node of the dirty tree, or none
  std::uint64_t ahead = 0;  // the ask to decode its children's records ahead
};

// What an incremental rescan plugs into the aggregation. A full scan has
// none; the aggregator then pushes every subfolder as a job.
class incrementalHooks {
 public:
  virtual ~incrementalHooks() = default;
  // Before F's entries: true when F has a counterpart in the previous
  // index and was not copied from it, so its subfolders are planned with
  // planChild. An error stops the walk.
  virtual Result<bool> begin(tree::NodeID folder) = 0;
  // The plan for a subfolder of a folder for which begin said true.
  virtual childPlan planChild(tree::NodeID folder, tree::NodeID child,
                              const bridge::Record& entry,
                              std::string path) = 0;
  // Lists, copies or carries the planned subfolders of one listing. plans
  // serves as its stack: it is left empty, its room kept.
  virtual Status follow(int worker, std::vector<childPlan>& plans) = 0;
  // True when the folder's parent was copied from the previous index.
  virtual bool parentCopied(tree::NodeID folder) const = 0;
  // The error that makes the caller scan in full instead.
  virtual Error fullScanNeeded(std::string reason) const = 0;
  // True when the previous index knows the clone key.
  virtual bool knowsClone(const account::Key& key) const = 0;
  // How many scans in a row the folder's counterpart had timed out.
  virtual std::uint32_t timedOutBefore(tree::NodeID folder) const = 0;
  // After the walk: re-adds the shared objects of copied folders.
  virtual Status readdShared() = 0;
  // During the resolution, for every object: an objection (FullScanNeeded)
  // to an object the copied folders make untrustworthy.
  virtual Status checkNewObject(const account::Object& obj) = 0;
  // The name of a large shared object the table does not know; the error
  // is the FullScanNeeded "couldn't name a shared file in %s: %v".
  virtual Result<std::string> ownerName(const account::Object& obj) = 0;
};

class aggregator {
 public:
  // Makes the tree with its root row, the table and the candidate store,
  // and pushes the root job. A creation error is left in err.
  aggregator(std::shared_ptr<Context> ctx, sched::Scheduler& scheduler,
             std::uint64_t dev, std::uint64_t ino, std::int64_t crtime,
             const Options& opt);
  aggregator(const aggregator&) = delete;
  aggregator& operator=(const aggregator&) = delete;

  // Takes listing results until the queue is closed and drained.
  void run(resultsQueue& results);
  // One result, as run handles it (stamp, apply, release, Done, progress).
  void receive(listingResult& r);
  void apply(listingResult& r);
  void fail(listingResult& r);
  void progress(std::string_view path);

  // Closes the table and the candidate store when they were not handed
  // on (every way out of Scan but success).
  void closeStores();

  // Marks a folder whose large-file rows the candidate store refused.
  void markLargeIncomplete(tree::NodeID folder);

  std::shared_ptr<Context> ctx;
  Options opt;
  sched::Scheduler* s;
  std::unique_ptr<tree::Tree> tree;  // stable address: the table points to it
  tree::NodeID root = 0;
  std::unique_ptr<account::Table> shared;
  Stats stats;
  IncompleteList incomplete;
  std::unique_ptr<large::candidates> candidates;
  std::optional<Error> err;
  std::uint64_t dev;
  folderSet exclude;
  std::int64_t lastProg = -1;  // mono() of the last report; -1: none yet
  std::shared_ptr<supervision> sv;
  incrementalHooks* inc = nullptr;
  std::unordered_map<tree::NodeID, std::uint32_t> timedOut;
  // Names of large shared files an incremental scan had to look up.
  std::unordered_map<objectKey, std::string, objectKeyHash> ownerNames;
  // A file that is no whole-file clone shares some of its blocks: a clone
  // group's blocks may then also belong to files outside the group.
  bool sharingOutsideGroups = false;
  // The next subfolder pushed wakes no waiting worker: the worker whose
  // listing is being applied takes it itself right after.
  bool quietChild = false;

  // File ids of the folders added so far, as bits of a fixed filter: a
  // subfolder whose bit is clear cannot repeat an ancestor, so the walk up
  // its ancestors (as long as the tree is deep) is skipped for nearly every
  // folder, and a deep chain costs time linear in its depth. The filter
  // starts small and grows with the tree (refilled from the folders already
  // in it), keeping at most one bit in eight set: a small walk touches a
  // few pages of it instead of a megabyte.
  class seenIDs {
   public:
    // `tree` holds every folder added so far.
    void add(std::uint64_t id, const tree::Tree& tree);
    bool mayHold(std::uint64_t id) const;

   private:
    static constexpr std::size_t kFirstBits = std::size_t{1} << 16;
    static constexpr std::size_t kMaxBits = std::size_t{1} << 23;  // 1 MiB
    void set(std::uint64_t id);

    std::size_t bits_ = kFirstBits;
    std::size_t added_ = 0;
    std::vector<std::uint64_t> words_ =
        std::vector<std::uint64_t>(kFirstBits / 64);
  };
  seenIDs seenDirs;

 private:
  struct folderSums;
  // held: the folder, when its lister kept it open for its subfolders.
  Status entry(tree::NodeID folder, const std::string& path,
               const bridge::HeldDir& held, const bridge::Record& e,
               bool cancelled, bool planned, int worker, folderSums& sums,
               std::vector<childPlan>* plans);
  void sealUnlisted(tree::NodeID child);
  void stamp();
  large::Settings largeSettings() const;

  // The subfolder plans of the listing being applied, the incremental
  // walk's stack after: one vector for the whole walk, whose room (and
  // pages) a wide folder's plans, a few hundred bytes each, find ready.
  std::vector<childPlan> plans_;
};

}  // namespace brevane::scan
