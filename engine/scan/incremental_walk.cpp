// The incremental walk's state and planning: which subfolders of a listed
// folder are listed again, copied from the previous index, or carried as
// timed out. The copies themselves are in incremental_copy.cpp.
#include <algorithm>
#include <tuple>
#include <utility>

#include "account/key.h"
#include "scan/heap.h"
#include "scan/incremental.h"
#include "scan/supervise.h"

namespace brevane::scan {

namespace {

// Heap bytes an incremental scan needs beyond a full scan's, per base
// shared object and per base folder.
constexpr std::int64_t kHeapPerObject = 40;
constexpr std::int64_t kHeapPerNode = 12;

// A base of a block or two is copied in about the time a thread that
// decodes its records ahead takes to start.
constexpr std::uint32_t kDecodeAheadFrom = 2 * bvx::kNodesPerBlock;

// A folder that timed out is waited for again once every this many scans.
constexpr std::uint32_t kRetryTimedOutEvery = 6;

// Base flags that make a folder's base record untrustworthy: it is listed.
constexpr std::uint64_t kMustListFlags =
    bvx::kFlagInaccessible | bvx::kFlagIncomplete | bvx::kFlagChanged;

// Whether a listed entry is still the folder the base recorded. Linux
// hands a freed inode number out again at once, so a folder deleted and
// made again under its name may keep its file id; its birth time, or a
// link count that no longer matches the base's subfolders (a directory
// has 2 links plus one per subfolder where the file system counts them),
// gives the new one away.
bool sameFolder(const bridge::Record& e, const bvx::Dir& d) {
  if (e.FileID != d.FileID) return false;
  if ((e.Valid & bridge::kValidCrtime) != 0 &&
      e.Crtime / 1'000'000'000 != d.CrtimeSec) {
    return false;
  }
  return (e.Valid & bridge::kValidLinkCount) == 0 || e.LinkCount < 2 ||
         e.LinkCount == std::uint64_t{d.ChildCount} + 2;
}

}  // namespace

Result<std::unique_ptr<incState>> incState::New(aggregator& agg,
                                                std::shared_ptr<Base> base,
                                                std::uint64_t rootDev,
                                                std::uint64_t rootIno) {
  if (!base || !base->Index || !base->Dirty.root) {
    return Fail("incremental scan: no base");
  }
  if (rootDev != base->Inc.RootDev || rootIno != base->Inc.RootIno) {
    return Fail(
        FullScanNeeded("the root isn't the folder the previous index scanned"));
  }
  const bvx::Index& index = *base->Index;
  std::unique_ptr<incState> st(new incState(agg));
  st->reusedFrom.assign(index.Len(), kNoReuse);
  // The new tree has about the base's folders: grown a row at a time, the
  // tables were copied and faulted in afresh at every doubling.
  st->baseOf.reserve(index.Len());
  st->copied.reserve(index.Len());
  // The tree's columns too, in one call per column instead of a page
  // fault per 4 KiB as the copy writes the rows.
  agg.tree->Reserve(index.Len());
  st->baseRecords = std::make_unique<bvx::BlockCache>(index);
  if (index.Len() >= kDecodeAheadFrom) st->baseRecords->StartAhead();

  auto objects = index.SharedLen();
  if (!objects) {
    return Fail(BaseUnreadable(*base, BaseFile::Shared, objects.error()));
  }
  if (*objects != base->Inc.Rows.size()) {
    return Fail(
        FullScanNeeded("the previous index's .bvi doesn't match its .bvs"));
  }
  // Each owner's shared bytes come back through the table; its copy leaves
  // them out.
  std::vector<std::tuple<bvx::NodeID, std::uint64_t, std::uint64_t>> owned;
  owned.reserve(*objects);
  for (std::uint32_t o = 0; o < *objects; ++o) {
    auto info = index.SharedObject(o);
    if (!info) {
      return Fail(BaseUnreadable(*base, BaseFile::Shared, info.error()));
    }
    owned.emplace_back(info->Owner, info->Alloc, info->Logical);
  }
  std::sort(owned.begin(), owned.end(), [](const auto& a, const auto& b) {
    return std::get<0>(a) < std::get<0>(b);
  });
  for (const auto& [owner, alloc, logical] : owned) {
    if (st->owners.empty() || st->owners.back() != owner) {
      st->owners.push_back(owner);
      st->ownedSums.emplace_back(0, 0);
    }
    st->ownedSums.back().first += alloc;
    st->ownedSums.back().second += logical;
  }

  const HeapSettings heap = CurrentHeapSettings();
  SetHeapSettings({agg.opt.MemLimit +
                       kHeapPerObject * static_cast<std::int64_t>(*objects) +
                       kHeapPerNode * static_cast<std::int64_t>(index.Len()),
                   heap.ReclaimPercent});

  st->base = std::move(base);
  st->setBase(agg.root, 0, st->base->Dirty.root.get());
  return st;
}

void incState::grow(tree::NodeID n) {
  if (n < baseOf.size()) return;
  // Nodes come one at a time, in order: grown by half again, the tables
  // are resized once in a while instead of at every node.
  const std::size_t size = std::max<std::size_t>(
      static_cast<std::size_t>(n) + 1, baseOf.size() + baseOf.size() / 2);
  baseOf.resize(size, 0);
  copied.resize(size, 0);
}

void incState::setBase(tree::NodeID n, bvx::NodeID b, const dirtyNode* dn) {
  grow(n);
  baseOf[n] = b + 1;
  if (dn != nullptr) dirtyOf[n] = dn;
}

void incState::stamp() const {
  if (agg.sv) agg.sv->progressAt(mono());
}

Status incState::prevChildren(
    bvx::NodeID b, std::unordered_map<std::string, bvx::NodeID>& byName,
    std::unordered_map<bvx::NodeID, bvx::Dir>& byNode) const {
  byName.clear();
  byNode.clear();
  Status st = visitBaseChildren(b, [&](bvx::NodeID c, const bvx::Dir& d) {
    byName.emplace(std::string(bvx::AsText(d.Name)), c);
    byNode.emplace(c, d);
    return true;
  });
  if (!st) return Fail(BaseUnreadable(*base, BaseFile::Index, st.error()));
  return {};
}

Status incState::visitBaseChildren(bvx::NodeID b,
                                   const bvx::VisitFn& fn) const {
  // About a quarter MB of decoded records. The walk goes depth first over
  // a base numbered breadth first: a copy reads a folder's block and its
  // children's, and every child's record then travels in its plan, so a
  // block or two per level of the tree at a time are all it needs, and the
  // least recently used go. A block dropped too early is decoded again
  // into storage already in use, at a fraction of the cost of the page
  // faults of decoding every block into fresh memory (a bound of 32 blocks
  // decoded the kernel source's 40 blocks once, but its 150 more page
  // faults cost more than the decoding they saved). Dropping all eight at
  // once decoded those 40 blocks 176 times; the least used, 91.
  constexpr std::size_t kKeptBlocks = 8;
  baseRecords->Trim(kKeptBlocks);
  Status visited = baseRecords->VisitChildren(b, fn);
  // What a copy reads next is most often the sibling before this folder:
  // its record lies in this folder's block, and its children's run ends
  // in the block where this folder's run begins. Both were read first,
  // and went first when a wide run filled the bound: a tree of equal
  // folders decoded them again for every folder of its upper level.
  baseRecords->Touch(b);
  if (auto first = baseRecords->FirstChild(b)) baseRecords->Touch(*first);
  return visited;
}

void incState::askAhead(childPlan& plan) const {
  if (plan.list || plan.carry || plan.d.ChildCount == 0) return;
  if (auto first = baseRecords->FirstChild(plan.base)) {
    plan.ahead = baseRecords->Want(*first, plan.d.ChildCount);
  }
}

Result<bool> incState::begin(tree::NodeID folder) {
  listingDirty_ = nullptr;
  prevByName_.clear();
  prevByNode_.clear();
  const std::uint32_t b = baseFor(folder);
  if (b == 0 || copied[folder]) return false;
  if (auto it = dirtyOf.find(folder); it != dirtyOf.end()) {
    listingDirty_ = it->second;
    dirtyOf.erase(it);
  }
  if (Status st = prevChildren(b - 1, prevByName_, prevByNode_); !st) {
    return Fail(st.error());
  }
  return true;
}

std::uint32_t incState::timedOutCount(bvx::NodeID b) const {
  const auto& counts = base->Inc.TimedOut;
  if (counts.empty()) return 0;
  const auto it = counts.find(b);
  return it == counts.end() ? 0 : it->second;
}

incState::planned incState::decide(bvx::NodeID b, std::uint64_t flags,
                                   bool named) const {
  const std::uint32_t timedOut = timedOutCount(b);
  if (timedOut != 0 && timedOut % kRetryTimedOutEvery != 0 && !named) {
    return planned::carry;
  }
  return named || (flags & kMustListFlags) != 0 ? planned::list : planned::copy;
}

void incState::planWith(childPlan& plan, bvx::NodeID b, const bvx::Dir& d,
                        const dirtyNode* dn) const {
  const bool named = dn != nullptr && (dn->self || dn->subtree);
  const planned how = decide(b, d.Flags, named);
  plan.has = true;
  plan.base = b;
  plan.d = d;
  plan.dn = dn;
  plan.list = how == planned::list;
  plan.carry = how == planned::carry;
}

childPlan incState::planChild(tree::NodeID, tree::NodeID child,
                              const bridge::Record& entry, std::string path) {
  childPlan plan{child, std::move(path), agg.dev, entry.FileID};
  if (listingDirty_ != nullptr && listingDirty_->subtree) return plan;
  const std::string_view name = entry.NameText();
  const auto it = prevByName_.find(std::string(name));
  if (it == prevByName_.end()) return plan;
  const bvx::Dir& d = prevByNode_.at(it->second);
  // A folder replaced by another of the same name, or one the base left
  // out, has nothing below it to copy.
  if (!sameFolder(entry, d) || (d.Flags & bvx::kFlagExcluded) != 0) {
    return plan;
  }
  planWith(plan, it->second, d,
           listingDirty_ != nullptr ? listingDirty_->child(name) : nullptr);
  return plan;
}

void incState::listFolder(int worker, const childPlan& plan) {
  if (plan.has) setBase(plan.node, plan.base, plan.dn);
  agg.s->Push(
      worker,
      sched::Job{plan.node, plan.path.empty() ? pathOf(plan.node) : plan.path,
                 agg.dev, agg.tree->FileID(plan.node)});
}

Status incState::follow(int worker, std::vector<childPlan>& plans) {
  // The folders to list go to the listers before any copy starts (and
  // those the copy meets, as it meets them): copying a large base takes
  // many milliseconds, and the listings, and the listings they lead to,
  // then run beside it instead of after it.
  followWorker_ = worker;
  // Depth first with the last plan first: a deep base needs no call depth.
  // The plans become the stack where they are, in their order.
  std::vector<childPlan>& stack = plans;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (stack[i].list) {
      listFolder(worker, stack[i]);
    } else {
      if (i != kept) stack[kept] = std::move(stack[i]);
      ++kept;
    }
  }
  stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(kept), stack.end());
  // What an earlier listing's copies asked for was read or passed by. The
  // plan on top is copied first, so it asks last.
  baseRecords->Reached(0);
  for (childPlan& plan : stack) askAhead(plan);
  while (!stack.empty()) {
    childPlan plan = std::move(stack.back());
    stack.pop_back();
    if (plan.list) {
      listFolder(worker, plan);
    } else if (plan.carry) {
      carryFolder(plan);
    } else {
      if (plan.ahead != 0) baseRecords->Reached(plan.ahead);
      if (Status st = copyFolder(plan, stack); !st) return st;
    }
  }
  return {};
}

bool incState::parentCopied(tree::NodeID folder) const {
  const tree::NodeID parent = agg.tree->Parent(folder);
  return parent != tree::NoNode && copiedFrom(parent).has_value();
}

Error incState::fullScanNeeded(std::string reason) const {
  return FullScanNeeded(reason);
}

bool incState::knowsClone(const account::Key& key) const {
  return base->Inc.Lookup(account::kClone, key.A, key.B) >= 0;
}

std::uint32_t incState::timedOutBefore(tree::NodeID folder) const {
  const std::uint32_t b = baseFor(folder);
  return b == 0 ? 0 : timedOutCount(b - 1);
}

std::string incState::pathOf(tree::NodeID n) const {
  std::vector<std::string_view> names;
  for (tree::NodeID x = n; x != agg.root && x != tree::NoNode;
       x = agg.tree->Parent(x)) {
    names.push_back(agg.tree->Name(x));
  }
  std::string path = agg.opt.Root;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path.append("/").append(*it);
  }
  return path;
}

std::pair<std::uint64_t, std::uint64_t> incState::owned(bvx::NodeID b) const {
  const auto it = std::lower_bound(owners.begin(), owners.end(), b);
  if (it == owners.end() || *it != b) return {0, 0};
  return ownedSums[static_cast<std::size_t>(it - owners.begin())];
}

std::optional<bvx::NodeID> incState::copiedFrom(tree::NodeID n) const {
  if (n >= copied.size() || !copied[n]) return std::nullopt;
  return baseOf[n] - 1;
}

std::uint32_t incState::baseFor(tree::NodeID n) const {
  return n < baseOf.size() ? baseOf[n] : 0;
}

}  // namespace brevane::scan
