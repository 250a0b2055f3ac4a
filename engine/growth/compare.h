// Comparing two growth summaries of one root: how much each directory
// grew, which directories moved (a move is not growth), where the growth
// concentrates (the culprits), which directories disappeared, and which
// causes lie outside the indexed directories (swap, unaccounted space,
// local snapshots). Pure computation on summaries in memory.
//
// Summaries are read from files, so nothing in them is trusted: parent
// links that run in a circle (a crafted file, or a file system such as
// btrfs that gives every subvolume root the same inode number) make the
// comparison fail as corrupt input instead of looping, and every walk up
// or down the tree is bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "growth/big_array.h"
#include "growth/summary.h"

namespace brevane::growth {

// Growth below this is never a culprit, and moves smaller than this are
// not listed.
inline constexpr std::int64_t kMinCulprit = 256ll << 20;
// Longest parent chain followed when a move is taken out of its ancestors.
inline constexpr std::size_t kMaxMoveChain = 4096;
// How many culprits Select keeps.
inline constexpr std::size_t kMaxCulprits = 5;

// The error of a summary whose parent links run in a circle.
const Error& ErrParentCycle();

// The growth of one directory.
struct Delta {
  std::int64_t Bytes = 0;
  // A lower bound: the directory had no base record although it is older
  // than the base, so 16 MiB were assumed for it.
  bool Approx = false;
  // Rests on approximate data (a record of either summary is unsure).
  bool Unsure = false;
  bool operator==(const Delta&) const = default;
};

// A growing child of a spread culprit, with its adjusted delta.
struct Child {
  std::string Path;
  std::int64_t Delta = 0;
  bool Approx = false;
  bool Unsure = false;
  bool operator==(const Child&) const = default;
};

// One cause of growth, or one move or deletion. Kind is "dir", "moved",
// "deleted", "moved_out", "swap", "unaccounted" or "snapshots"; which
// other fields a kind fills is said beside each.
struct Culprit {
  std::string Kind;
  std::string Path;        // dir, moved: path now; deleted, moved_out: at base
  std::int64_t Delta = 0;  // every kind but moved
  bool Approx = false;
  bool Unsure = false;
  bool Spread = false;              // dir: no single child explains the growth
  std::int64_t Children = 0;        // dir with Spread: growing children
  std::vector<Child> TopChildren;   // dir with Spread: at most 3
  std::int64_t Unexplained = 0;     // dir listed beside its descendants
  std::string From;                 // moved: path at base
  std::uint64_t Size = 0;           // moved: size at base
  std::uint64_t MovedOut = 0;       // deleted, moved_out
  std::string MovedTo;              // deleted, moved_out
  std::int64_t SnapshotsAdded = 0;  // unaccounted, snapshots
  std::string Scope;                // unaccounted, snapshots
  bool operator==(const Culprit&) const = default;
};

// A summary indexed for lookups. Record positions are 32-bit: a summary
// holds at most 2^32 - 1 records.
class View {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  View() = default;
  // Indexes the summary; fails with ErrParentCycle when parent links run
  // in a circle.
  static Result<View> Make(Summary s);

  const Summary& summary() const { return s_; }
  // The record with Parent 0 (the last if several); kNone without one.
  std::uint32_t Root() const { return root_; }
  std::uint32_t ByKey(const Key& k) const;
  // The last record with the file id.
  std::uint32_t ByFileID(std::uint64_t id) const;
  // Starts loading the table slot of a file id that ByKey or ByFileID
  // will look up soon: big tables miss the cache on nearly every lookup,
  // and loops of independent lookups hide that wait this way.
  void Prefetch(std::uint64_t id) const;
  // The record's parent: the record that its Parent names, none for the
  // root, for a Parent found nowhere or for a record naming itself.
  std::uint32_t Parent(std::uint32_t pos) const { return parent_[pos]; }
  // Records whose parent (as Parent gives it) is pos, in record order.
  std::span<const std::uint32_t> ChildrenOf(std::uint32_t pos) const;
  // The root path, then the names down to the record; cached.
  const std::string& Path(std::uint32_t pos) const;
  std::uint32_t size() const {
    return static_cast<std::uint32_t>(s_.Records.size());
  }
  // Hands the summary back; the view is empty afterwards.
  Summary Release() &&;

  // A table slot holds the key it answers for, so a probe compares in the
  // table and reads no record.
  struct Slot {
    std::uint64_t FileID = 0;
    std::int64_t CrtimeSec = 0;
    std::uint32_t Pos1 = 0;  // position + 1; 0: empty
  };

 private:
  const Slot* FindID(std::uint64_t id) const;

  Summary s_;
  std::uint32_t root_ = kNone;
  // Open addressing by file id: the last record with each id. Keys whose
  // last record is not also the last with its file id (a file id reused
  // with another creation time) are few and sit in a second table by key.
  BigArray<Slot> ids_;
  std::uint64_t id_mask_ = 0;
  BigArray<Slot> keys_;
  std::uint64_t key_mask_ = 0;
  BigArray<std::uint32_t> parent_;
  BigArray<std::uint32_t> child_start_;  // size() + 1 offsets
  BigArray<std::uint32_t> children_;
  // Only culprits, moves and deletions need paths: a few thousand of a
  // million records, so the cache holds those alone.
  mutable std::unordered_map<std::uint32_t, std::string> paths_;
};

// Two summaries of one root and the move-adjusted delta of every record
// of the newer one. Fills path caches while it answers, so one thread at a
// time uses it.
class Comparison {
 public:
  const View& base() const { return base_; }
  const View& now() const { return now_; }
  // Parallel to now().summary().Records.
  std::span<const Delta> adjusted() const { return adjusted_.span(); }
  // The base record with the key of now record pos (base().ByKey), and the
  // now record with the key of base record pos (now().ByKey); kNone when
  // the other summary has no such record. Looked up once for every record.
  std::uint32_t BaseOf(std::uint32_t pos) const { return in_base_[pos]; }
  std::uint32_t NowOf(std::uint32_t pos) const { return in_now_[pos]; }
  // Hands both summaries back (base, now) once the answers are taken.
  std::pair<Summary, Summary> Release() &&;

 private:
  friend Result<Comparison> Compare(Summary base, Summary now);
  View base_;
  View now_;
  BigArray<Delta> adjusted_;
  BigArray<std::uint32_t> in_base_;
  BigArray<std::uint32_t> in_now_;
};

// Indexes both summaries and computes the adjusted deltas; a summary with
// a parent cycle fails with ErrParentCycle.
Result<Comparison> Compare(Summary base, Summary now);

// The delta of the now root record (not move-adjusted); zero without one.
Delta RootDelta(const Comparison& c);
// Directories of at least 256 MiB that changed parent, largest first.
std::vector<Culprit> Moves(const Comparison& c);
// The culprits of the whole root.
std::vector<Culprit> Culprits(const Comparison& c);
// The culprits below the first now record whose path is exactly path;
// none when no record has it.
std::vector<Culprit> CulpritsUnder(const Comparison& c,
                                   const std::string& path);
// The topmost vanished directories, most negative first.
std::vector<Culprit> Deleted(const Comparison& c);
// Each now record's key with its adjusted delta.
std::unordered_map<Key, Delta, KeyHash> AdjustedByKey(const Comparison& c);

// Culprits of at least max(256 MiB, total / 20), largest first, at most 5.
std::vector<Culprit> Select(std::vector<Culprit> culprits, std::int64_t total);
// max(256 MiB, total / 20).
std::int64_t MinCulprit(std::int64_t total);

// One sample of the Data volume's space accounting; kUnknownField marks a
// fact that could not be read.
inline constexpr std::uint64_t kUnknownField = ~std::uint64_t{0};
struct VolumeSample {
  std::int64_t T = 0;
  std::uint64_t CapacityInUse = kUnknownField;
  std::uint64_t Snapshots = kUnknownField;
  std::uint64_t SwapUsed = kUnknownField;
};

// The volume causes between two samples: swap growth unless swap lies in
// an indexed root, then what the indexed growth does not explain (local
// snapshots when the compared roots cover at least 90 % of the volume),
// largest first.
std::vector<Culprit> LedgerCulprits(const VolumeSample& from,
                                    const VolumeSample& to,
                                    std::int64_t indexed, bool swap_inside,
                                    bool partial, double coverage);

// A base summary for growth lookups of single directories.
class Base {
 public:
  static Result<Base> Make(Summary s);
  // The growth of a directory against the base; known false when the
  // base has no record of it, it is no newer than the base and holds less
  // than 16 MiB (it may have been there, unrecorded).
  struct Lookup {
    Delta delta;
    bool known = false;
  };
  Lookup DeltaOf(std::uint64_t file_id, std::int64_t crtime_sec,
                 std::uint64_t alloc, bool unsure) const;
  const View& view() const { return view_; }

 private:
  View view_;
};
Result<Base> NewBase(Summary s);

// A past summary for navigation: callers resolve a path by matching names
// among children, starting at Root.
class Tree {
 public:
  static Result<Tree> Make(Summary s);
  const Summary& S() const { return view_.summary(); }
  std::int64_t Root() const;
  // Positions of the records whose parent is pos, in record order.
  std::vector<std::uint32_t> ChildIndexes(std::uint32_t pos) const;
  const View& view() const { return view_; }

 private:
  View view_;
};
Result<Tree> NewTree(Summary s);

}  // namespace brevane::growth
