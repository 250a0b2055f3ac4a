// Table counts the shared objects of one scan: every hard-linked file and
// every whole-file clone met by the walk is one reference to an object.
//
// For each object the table counts references, keeps the largest sizes
// seen, picks one owner reference (whose folder is charged the object's
// attributed bytes: the folder with the smallest file id, then the entry
// name that sorts first, so the choice does not depend on listing order)
// and follows the lowest common ancestor of every referencing folder,
// where the object's private bytes become exclusive when all of its
// references were seen.
//
// Memory per object is one hash entry plus, while the memory budget
// allows, an 88-byte row in a slab of 65,536 rows. Rows beyond the budget
// live in an unnamed data file; every row is reached through a direct-
// mapped write-back cache of 4,096 slots; rows leave the cache mostly in
// id order, so writes to the data file are batched, and reads in id order
// read ahead. Owner names, references, key records and the inode records
// of hard-linked clones go to unnamed scratch files through 65,536-byte
// buffers.
//
// Calling order: NewTableStore; SetMemoryBudget; adds (RefCount and Object
// as needed); SetCloneApprox; ResolveEach once; then References,
// SpillRows, SortedObjects and VisitRefs any number of times; Close.
//
// Errors of adds and of ResolveEach are sticky: the table keeps the first
// and every later add and resolve returns it. No locks: one thread at a
// time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "account/key.h"
#include "account/object.h"
#include "account/row.h"
#include "account/scratch.h"
#include "bridge/record.h"
#include "errors/error.h"
#include "spool/file.h"
#include "spool/sort.h"
#include "tree/flat_map.h"
#include "tree/tree.h"

namespace brevane::account {

inline constexpr std::size_t kCacheSlots = 4096;
inline constexpr std::uint32_t kSlabRows = 65536;
inline constexpr std::uint64_t kSlabBytes = kSlabRows * kRowBytes;  // 5.5 MiB
// The budget a full scan gives the table at most.
inline constexpr std::uint64_t kMaxMemoryBudget = 471859200;  // 450 MiB
// Key records up to this size are sorted in memory.
inline constexpr std::uint64_t kKeySortInMemory = 67108864;  // 64 MiB
inline constexpr std::int64_t kSortBudget = 4194304;         // 4 MiB
// Rows written to or read ahead from the data file in one call.
inline constexpr std::size_t kBatchRows = 65536 / kRowBytes;

// What the memory manager says: bytes in live heap objects, and a count
// that changes whenever the figure was refreshed by a collection.
struct HeapReading {
  std::uint64_t Live = 0;
  std::uint64_t Collections = 0;
};
// The allocator's current figure. Its count changes on every reading: the
// figure is always current, so no slab bytes are pending a collection.
HeapReading ReadHeap();

struct TableOptions {
  // Source of the live-heap figure for the slab budget.
  std::function<HeapReading()> Heap = ReadHeap;
  // Key records up to this many bytes are sorted in memory, larger ones
  // with the external sort.
  std::uint64_t KeySortInMemory = kKeySortInMemory;
  // Makes the scratch files (spool::Temp by default).
  std::function<Result<spool::File>(const std::string& dir)> MakeTemp;
};

// A re-added reference of an object known from the previous index; the
// switches are the object's flags kept in that index's sidecar.
struct Known {
  std::uint64_t A = 0;
  std::int64_t B = 0;
  std::uint8_t Kind = 0;
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  std::uint64_t Private = 0;
  std::uint32_t LinkCount = 0;
  bool Approx = false;
  bool Partial = false;
  bool Ineligible = false;
  bool IncrementalNew = false;
};

// Visitors; an error stops the walk and is returned.
using ObjectVisitor = std::function<Status(const Object&)>;
using RefVisitor = std::function<Status(tree::NodeID dir, std::uint32_t id)>;
using KeyVisitor =
    std::function<Status(const Key&, std::uint8_t kind, std::uint32_t id)>;
// External sources of an incremental scan: they call the visitor for each
// kept reference of the previous index, and for each re-added object in
// ascending key-record order.
using RefSource = std::function<Status(const RefVisitor&)>;
using KeySource = std::function<Status(const KeyVisitor&)>;

class Table {
 public:
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();

  // The tree whose nodes the references name. The table keeps a pointer:
  // a tree that moves must be given again.
  void SetTree(tree::Tree* tr) { tr_ = tr; }
  // Bytes of memory slabs the table may make (0: none).
  void SetMemoryBudget(std::uint64_t bytes) { memBudget_ = bytes; }
  // Clones count as approximate: their other copies may lie outside the
  // scanned root.
  void SetCloneApprox(bool on) { cloneApprox_ = on; }

  // One reference met in the listing of folder dir.
  Status AddEntry(const bridge::Record& r, tree::NodeID dir);
  // The same, for a clone an incremental scan meets that its previous
  // sidecar does not know: approximate and first met incrementally.
  Status AddEntryApprox(const bridge::Record& r, tree::NodeID dir);
  // Re-adds one reference of an object known from the previous index.
  Status AddKnown(const Known& k, tree::NodeID dir);
  // AddKnown without a key record or a reference record: the incremental
  // scan's external sources supply those.
  Status AddKnownExternal(const Known& k, tree::NodeID dir);
  void SetExternal(RefSource refs, KeySource keys, std::uint64_t count);

  // References counted so far for the object; 0 when unknown and always
  // 0 once resolved.
  Result<std::uint32_t> RefCount(std::uint64_t a, std::int64_t b,
                                 std::uint8_t kind);
  // The object with its owner's name.
  Result<account::Object> Object(std::uint32_t id);

  // Places every object's bytes into the tree and gives each object to
  // visit (may be empty), in id order. cancel is checked every 4,096
  // objects.
  Status ResolveEach(const spool::Cancel& cancel, const ObjectVisitor& visit);

  // Own references plus the external count.
  Result<std::uint64_t> References();
  // Own references in order of adding, then the external ones.
  Status VisitRefs(const RefVisitor& visit);
  // Every object in key order (byte order of the key records).
  Status SortedObjects(const ObjectVisitor& visit);
  // Moves the rows in memory slabs to the data file for good.
  Status SpillRows();
  // Closes the scratch files; the first close error. Idempotent.
  Status Close();

  std::size_t Len() const { return resolved_ ? 0 : count_; }
  std::uint32_t ObjectCount() const { return count_; }
  std::uint64_t MemoryRows() const {
    return static_cast<std::uint64_t>(mem_.size()) * kSlabRows;
  }
  bool Budgeted() const { return memBudget_ > 0; }
  // The object the last add created or updated.
  std::uint32_t LastID() const { return lastID_; }

 private:
  friend Result<std::unique_ptr<Table>> NewTableStore(const std::string&,
                                                      tree::Tree*, bool,
                                                      TableOptions);
  friend class TableTestPeer;

  Table(tree::Tree* tr, std::string dir, bool cloneApprox, TableOptions opt);

  Status add(const bridge::Record& r, tree::NodeID dir, std::uint32_t extra);
  Status addKnown(const Known& k, tree::NodeID dir);
  Status stick(Error e);
  std::uint64_t hashKey(const Key& key, std::uint8_t kind) const;
  Result<std::uint32_t> find(const Key& key, std::uint8_t kind);
  Status setOwner(diskRow& row, tree::NodeID dir, std::uint64_t fileID,
                  std::span<const std::uint8_t> name);
  Result<std::string> ownerName(const diskRow& row) const;
  Result<account::Object> toObject(std::uint32_t id, const diskRow& row) const;

  // Row storage.
  Result<cacheRow*> row(std::uint32_t id);
  // The cache slot of id. The cache is made on first use: most trees have
  // no shared object, and a scan should not pay for it up front.
  cacheRow& slotFor(std::uint32_t id) {
    if (cache_.empty()) cache_.resize(kCacheSlots);
    return cache_[id % kCacheSlots];
  }
  Status flushSlot(cacheRow& slot);
  void makeSlabs(std::uint32_t id);
  Status writeDataRow(std::uint32_t id, const std::uint8_t* encoded);
  Status readDataRow(std::uint32_t id, std::uint8_t* encoded);
  Status flushPending();
  Status flush();

  Status cloneEligibility(const spool::Cancel& cancel);
  Status resolve(const spool::Cancel& cancel, const ObjectVisitor& visit);

  tree::Tree* tr_;
  std::string dir_;
  bool cloneApprox_;
  TableOptions opt_;

  tree::FlatMap<std::uint64_t, std::uint32_t, 0> heads_;
  std::uint64_t seed_;
  std::vector<cacheRow> cache_;

  std::uint32_t count_ = 0;
  bool resolved_ = false;
  std::unique_ptr<Error> err_;

  spool::File data_;
  AppendFile names_;
  AppendFile refs_;
  AppendFile keys_;
  AppendFile inodes_;
  bool closed_ = false;

  std::vector<std::unique_ptr<std::uint8_t[]>> mem_;
  std::uint64_t memBudget_ = 0;
  bool memFull_ = false;
  std::uint64_t memSinceGC_ = 0;
  std::uint64_t lastGC_ = 0;

  // Rows bound for the data file, consecutive from pendingFirst_: rows
  // leave the cache mostly in id order, so they are written in batches.
  std::vector<std::uint8_t> pending_;
  std::uint32_t pendingFirst_ = 0;
  // Rows read ahead from the data file, consecutive from aheadFirst_, once
  // reads run in id order (resolution, sorted walks of a spilled table).
  std::vector<std::uint8_t> ahead_;
  std::uint32_t aheadFirst_ = 0;
  std::uint32_t lastMiss_ = 0xFFFFFFFFu;

  bool external_ = false;
  std::uint32_t lastID_ = 0;
  std::vector<bool> keyWritten_;

  RefSource extRefs_;
  KeySource extKeys_;
  std::uint64_t extCount_ = 0;
};

// A table for the tree's references with its scratch files in dir.
Result<std::unique_ptr<Table>> NewTableStore(const std::string& dir,
                                             tree::Tree* tr, bool cloneApprox,
                                             TableOptions opt = {});

}  // namespace brevane::account
