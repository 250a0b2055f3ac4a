// The incremental walk: the aggregator lists the root and every folder the
// events name; every other folder is copied from the previous index with
// its whole subtree, or carried when it timed out in the scans before.
// After the walk the shared objects of the copied folders are re-added
// from the previous index, so the table places every object as a full
// scan would.
//
// Everything here runs on the aggregator's thread, except the two bounded
// reads (listBounded, linkCount), which run in a task of their own and are
// dropped at their timeout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "account/object.h"
#include "bridge/record.h"
#include "bvx/block_cache.h"
#include "bvx/types.h"
#include "errors/error.h"
#include "scan/aggregate.h"
#include "scan/incremental_base.h"
#include "tree/tree.h"

namespace brevane::scan {

inline constexpr std::uint32_t kNoReuse = 0xFFFFFFFFu;

// Tree flags of a base index record's flags, for copied and carried
// folders.
std::uint16_t treeFlags(std::uint64_t indexFlags);

class incState final : public incrementalHooks {
 public:
  // Checks that the opened root is the base's root, loads the base's
  // shared objects, raises the soft heap ceiling for the copies, and maps
  // the new root to the base's root. rootDev and rootIno are the root's
  // identity at its open.
  static Result<std::unique_ptr<incState>> New(aggregator& agg,
                                               std::shared_ptr<Base> base,
                                               std::uint64_t rootDev,
                                               std::uint64_t rootIno);

  // The aggregator's hooks.
  Result<bool> begin(tree::NodeID folder) override;
  childPlan planChild(tree::NodeID folder, tree::NodeID child,
                      const bridge::Record& entry, std::string path) override;
  Status follow(int worker, std::vector<childPlan>& plans) override;
  bool parentCopied(tree::NodeID folder) const override;
  Error fullScanNeeded(std::string reason) const override;
  bool knowsClone(const account::Key& key) const override;
  std::uint32_t timedOutBefore(tree::NodeID folder) const override;
  Status readdShared() override;
  Status checkNewObject(const account::Object& obj) override;
  Result<std::string> ownerName(const account::Object& obj) override;

  // The folder's full path: the root, then "/" and each name down to it.
  std::string pathOf(tree::NodeID n) const;
  // Allocated and logical bytes of the base objects the base node owned.
  std::pair<std::uint64_t, std::uint64_t> owned(bvx::NodeID b) const;
  // The base node a new node was copied from, or none.
  std::optional<bvx::NodeID> copiedFrom(tree::NodeID n) const;
  // The base node + 1 of a new node with a counterpart, 0 for none.
  std::uint32_t baseFor(tree::NodeID n) const;

  // ---- the walk (incremental_walk.cpp, incremental_copy.cpp) ----
  aggregator& agg;
  std::shared_ptr<Base> base;
  std::vector<std::uint32_t> baseOf;  // by new node: base node + 1, or 0
  std::vector<std::uint8_t> copied;   // by new node
  std::unordered_map<tree::NodeID, const dirtyNode*> dirtyOf;
  std::vector<tree::NodeID> reusedFrom;  // by base node; kNoReuse for none
  std::vector<bvx::NodeID> owners;       // ascending
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ownedSums;
  std::int64_t nCopied = 0;
  // The base's records, each block decoded once while kept: a copy reads
  // a folder's record and then its children's, and finding a record
  // alone decodes its block from the start every time.
  std::unique_ptr<bvx::BlockCache> baseRecords;
  // Children of one base folder through baseRecords, after dropping the
  // kept blocks once there are more than kKeptBlocks.
  Status visitBaseChildren(bvx::NodeID b, const bvx::VisitFn& fn) const;
  // Asks for the records of the children of a plan to copy to be decoded
  // ahead, while the plan waits on the stack.
  void askAhead(childPlan& plan) const;

  // ---- shared objects (incremental_shared.cpp) ----
  // A shared file whose folder must be listed again.
  struct recheck {
    tree::NodeID t = 0;    // the copied folder
    std::uint32_t o = 0;   // base object number
    bool link = false;     // a hard link whose count fell to 1; else a clone
    std::int64_t pos = 0;  // position in the base's reference order
  };
  Status recheckFolders(std::vector<recheck>& rechecks);
  // Adds an entry that is no longer shared to folder t as a plain file
  // (true), or says it is still shared (false).
  Result<bool> plainFile(tree::NodeID t, const bridge::Record* e);
  // Lists folder t now, bounded by DirTimeout.
  Status listBounded(tree::NodeID t,
                     const std::function<Status(const bridge::Record&)>& fn);
  // The current link count of a hard link of the copied folder t.
  Result<std::uint32_t> linkCount(std::uint64_t fileID, std::int64_t crtime,
                                  tree::NodeID t);

 private:
  explicit incState(aggregator& a) : agg(a) {}

  // ---- the walk's own helpers (incremental_walk.cpp, incremental_copy.cpp)
  void setBase(tree::NodeID n, bvx::NodeID b, const dirtyNode* dn);
  void grow(tree::NodeID n);
  // The base children of b by name and by node.
  Status prevChildren(bvx::NodeID b,
                      std::unordered_map<std::string, bvx::NodeID>& byName,
                      std::unordered_map<bvx::NodeID, bvx::Dir>& byNode) const;
  // Decides between listing, copying and carrying a subfolder that has a
  // base counterpart b with record d (the plan's node and path are set).
  void planWith(childPlan& plan, bvx::NodeID b, const bvx::Dir& d,
                const dirtyNode* dn) const;
  // What becomes of a subfolder with base counterpart b whose record has
  // flags, named or not by the events.
  enum class planned { list, copy, carry };
  planned decide(bvx::NodeID b, std::uint64_t flags, bool named) const;
  // The sidecar's timed-out count of base node b.
  std::uint32_t timedOutCount(bvx::NodeID b) const;
  // Pushes the listing job of a plan to list.
  void listFolder(int worker, const childPlan& plan);
  // Copies plan's folder from the base and pushes its subfolders' plans;
  // or pushes the plan back to be listed when the events name something
  // the base does not know inside it.
  Status copyFolder(childPlan& plan, std::vector<childPlan>& stack);
  // Copies base node b with record d as new node n (dn its node of the
  // dirty tree, or none); the plans of its subfolders go onto stack.
  Status copyRecord(tree::NodeID n, bvx::NodeID b, const bvx::Dir& d,
                    const dirtyNode* dn, std::vector<childPlan>& stack);
  void carryFolder(const childPlan& plan);
  // The tree's key of a base record's name. Names are views of the base's
  // mapping, one place for each name of its dictionary: a copy meets the
  // same few names over and over, and finds each by where it lies instead
  // of hashing its bytes again.
  std::uint32_t nameKey(bvx::Bytes name);
  struct nameSlot {
    const std::uint8_t* at = nullptr;
    std::size_t size = ~std::size_t{0};  // no name has this size
    std::uint32_t key = 0;
  };
  std::vector<nameSlot> nameKeys_;
  void stamp() const;
  // The base children of the folder being listed, set by begin.
  std::unordered_map<std::string, bvx::NodeID> prevByName_;
  std::unordered_map<bvx::NodeID, bvx::Dir> prevByNode_;
  const dirtyNode* listingDirty_ = nullptr;
  // The worker whose listing follow is applying: the listings a copy
  // meets are pushed for it.
  int followWorker_ = 0;

  // ---- the shared objects' own state (incremental_shared.cpp) ----
  // A hard link's identity: file id and creation time.
  struct fileKey {
    std::uint64_t id = 0;
    std::int64_t crtime = 0;
    bool operator==(const fileKey&) const = default;
  };
  struct fileKeyHash {
    std::size_t operator()(const fileKey& k) const {
      return std::hash<std::uint64_t>{}(k.id * 0x9E3779B97F4A7C15ull ^
                                        static_cast<std::uint64_t>(k.crtime));
    }
  };
  // Re-adds one base reference of object o at position pos from folder n.
  Status readdRef(std::uint32_t o, std::int64_t pos, tree::NodeID n,
                  std::uint32_t links);
  // Hands the kept references and the re-added keys to the table.
  void attachExternal();
  // A hard link of a copied folder whose listing shows other sizes than
  // the previous index: the change came through another of its names, so
  // the copied folder's figures are stale.
  Status sameSize(std::uint32_t o, tree::NodeID n);
  std::vector<std::uint64_t> keptRefs_;   // bit set of kept positions
  std::vector<std::uint32_t> tableIDOf_;  // by base object; kNoReuse
  std::uint64_t externalRefs_ = 0;
  // What a listing of a copied folder showed of a file, where the system
  // cannot look a file up by its id.
  struct fileSeen {
    std::uint32_t links = 0;
    std::uint64_t alloc = 0;
    std::uint64_t logical = 0;
  };
  std::unordered_map<tree::NodeID,
                     std::unordered_map<fileKey, fileSeen, fileKeyHash>>
      linkCounts_;
};

}  // namespace brevane::scan
