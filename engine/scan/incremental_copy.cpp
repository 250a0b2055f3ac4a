// Folders an incremental rescan does not list: copied from the previous
// index with their whole subtree, or carried as timed out.
//
// A copied folder gets the direct sizes its listing gave in the base,
// minus the shared objects it owned (the table places those again), so
// that the tree rolls up, the table resolves and the index writer writes
// exactly what a full scan of the unchanged folder would.
#include <limits>
#include <unordered_set>
#include <utility>

#include "large/row.h"
#include "scan/incremental.h"
#include "scan/list.h"

namespace brevane::scan {

namespace {

// Copies between the liveness stamps of a long copy.
constexpr std::int64_t kCopiesPerStamp = 4096;

struct flagPair {
  std::uint64_t index;
  std::uint16_t tree;
};

// The base flags a copy keeps: the others describe how the base's listing
// went, which a copy does not repeat.
constexpr flagPair kCarriedFlags[] = {
    {bvx::kFlagMountPoint, kFlagMountPoint},
    {bvx::kFlagGitFile, kFlagGitFile},
    {bvx::kFlagGitDir, kFlagGitDir},
    {bvx::kFlagExclusiveApprox, kFlagExclusiveApprox},
    {bvx::kFlagLargeIncomplete, kFlagLargeIncomplete},
    {bvx::kFlagExcluded, kFlagExcluded},
};

// The base keeps creation times in whole seconds; the tree takes
// nanoseconds.
std::int64_t crtimeNanos(std::int64_t seconds) {
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &ns)) {
    return seconds < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
  }
  return ns;
}

const Error& carriedTimedOut() {
  static const Error e =
      ErrTimedOut().Retext(ErrTimedOut().message() +
                           " (carried: it didn't answer in the last scans)");
  return e;
}

}  // namespace

std::uint16_t treeFlags(std::uint64_t indexFlags) {
  std::uint16_t out = 0;
  for (const flagPair& f : kCarriedFlags) {
    if ((indexFlags & f.index) != 0) out |= f.tree;
  }
  return out;
}

Status incState::copyFolder(childPlan& plan, std::vector<childPlan>& stack) {
  const bvx::NodeID b = plan.base;
  const bvx::Dir& d = plan.d;

  // An event named something inside this folder that the base does not
  // know: the folder changed after all, so it is listed.
  if (plan.dn != nullptr && !plan.dn->kids.empty()) {
    std::unordered_set<std::string_view> names;
    names.reserve(d.ChildCount);
    if (d.ChildCount > 0) {
      // Names are views of the base's mapping, valid while it is open.
      Status visited =
          visitBaseChildren(b, [&](bvx::NodeID, const bvx::Dir& e) {
            names.insert(bvx::AsText(e.Name));
            return true;
          });
      if (!visited) {
        return Fail(BaseUnreadable(*base, BaseFile::Index, visited.error()));
      }
    }
    for (const auto& [name, node] : plan.dn->kids) {
      if (!names.contains(name)) {
        plan.list = true;
        stack.push_back(std::move(plan));
        return {};
      }
    }
  }
  return copyRecord(plan.node, b, d, plan.dn, stack);
}

Status incState::copyRecord(tree::NodeID n, bvx::NodeID b, const bvx::Dir& d,
                            const dirtyNode* dn,
                            std::vector<childPlan>& stack) {
  tree::Tree& tree = *agg.tree;
  reusedFrom[b] = n;
  setBase(n, b, nullptr);
  copied[n] = 1;
  tree.SetFlags(n, treeFlags(d.Flags));

  // The folder's own allocation is the one its parent's entry gave now
  // (the base's, when the parent was copied too); the base's figures
  // include the base's own allocation, so it is swapped.
  const std::uint64_t own = tree.OwnAlloc(n);
  const auto [ownedAlloc, ownedLogical] = owned(b);
  tree::Totals direct;
  direct.Alloc = d.DirectAlloc - d.OwnAlloc + own - ownedAlloc;
  direct.Logical = d.DirectLogical - ownedLogical;
  direct.Files = d.DirectFiles;
  direct.Dirs = d.ChildCount;
  std::uint64_t naive = own + d.OtherFiles.Naive;
  std::vector<large::Row> rows;
  for (const bvx::LargeFile& f : d.Large) {
    naive += f.Naive;
    // Shared objects' rows come back through the table's resolution.
    if ((f.Flags & large::kRowShared) != 0) continue;
    rows.push_back(large::Row{std::string(bvx::AsText(f.Name)), f.Alloc,
                              f.Logical, f.Naive, f.Exclusive, f.Flags});
  }
  const std::uint64_t exclusive = own + d.DirectExclusive;

  agg.stats.Dirs += d.ChildCount;
  agg.stats.Files += static_cast<std::int64_t>(d.DirectFiles);
  agg.stats.Entries += static_cast<std::int64_t>(d.DirectFiles) + d.ChildCount;

  // The subfolders' plans go straight onto the stack as their records are
  // read, each with its own copy of its record: no vector of every
  // subfolder's record in between. A copied subfolder without subfolders
  // of its own (most folders of a tree) is copied right here from the
  // record being read: its plan would carry a copy of the record, and the
  // stack grow by it, for nothing. It adds no folders, so the new tree's
  // numbering is the same either way.
  Status failed;
  auto addChild = [&](bvx::NodeID c, const bvx::Dir& e) {
    const std::string_view name = bvx::AsText(e.Name);
    const tree::NodeID child = tree.AddDirNamed(
        n, e.FileID, crtimeNanos(e.CrtimeSec), nameKey(e.Name));
    tree.SetOwnAlloc(child, e.OwnAlloc);
    const bool excluded =
        !agg.exclude.empty() && agg.exclude.contains(devIno{agg.dev, e.FileID});
    const bool mount = (e.Flags & bvx::kFlagMountPoint) != 0;
    if (excluded || mount) {
      // As the listing does: a mount point is never entered, an excluded
      // folder never listed; both keep only their own allocation.
      if (mount) tree.SetFlags(child, kFlagMountPoint);
      if (excluded) {
        tree.SetFlags(child, kFlagExcluded);
        ++agg.stats.Excluded;
      }
      tree.SetDirect(child, e.OwnAlloc);
      tree.Seal(child);
      return true;
    }
    childPlan kid{child, {}, agg.dev, e.FileID};
    // A folder the base left out, or anything below a folder whose whole
    // subtree changed, is listed like a full scan lists it.
    if ((e.Flags & bvx::kFlagExcluded) == 0 &&
        (dn == nullptr || !dn->subtree)) {
      const dirtyNode* kidDn = dn != nullptr ? dn->child(name) : nullptr;
      if (e.ChildCount == 0 && kidDn == nullptr &&
          decide(c, e.Flags, false) == planned::copy) {
        failed = copyRecord(child, c, e, nullptr, stack);
        return failed.has_value();
      }
      planWith(kid, c, e, kidDn);
    }
    if (kid.list) {
      listFolder(followWorker_, kid);
    } else {
      askAhead(kid);
      stack.push_back(std::move(kid));
    }
    return true;
  };
  // Most folders of a tree hold no folder: their record came with their
  // parent's children and is all there is to read. A read that fails part
  // way leaves a tree that is thrown away: the run becomes a full scan.
  if (d.ChildCount > 0) {
    if (Status visited = visitBaseChildren(b, addChild); !visited) {
      return Fail(BaseUnreadable(*base, BaseFile::Index, visited.error()));
    }
    if (!failed) return failed;
  }

  if (!rows.empty()) {
    auto added = agg.candidates->add(n, rows);
    if (!added) return Fail(added.error());
    if (!*added) agg.markLargeIncomplete(n);
  }
  tree.SetDirectSizes(n, direct, naive, exclusive);
  tree.Seal(n);

  ++agg.stats.Copied;
  if (++nCopied % kCopiesPerStamp == 0) {
    stamp();
    if (agg.ctx && agg.ctx->Done()) return agg.ctx->Err();
  }
  return {};
}

std::uint32_t incState::nameKey(bvx::Bytes name) {
  // Names of one folder's many children, and of its siblings' children,
  // fit without pushing each other out.
  constexpr int kSlotBits = 12;
  if (nameKeys_.empty()) nameKeys_.resize(std::size_t{1} << kSlotBits);
  const auto at = reinterpret_cast<std::uintptr_t>(name.data());
  nameSlot& slot = nameKeys_[(at * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
  if (slot.at != name.data() || slot.size != name.size()) {
    slot = {name.data(), name.size(), agg.tree->InternName(bvx::AsText(name))};
  }
  return slot.key;
}

void incState::carryFolder(const childPlan& plan) {
  tree::Tree& tree = *agg.tree;
  const tree::NodeID n = plan.node;
  tree.SetFlags(n,
                treeFlags(plan.d.Flags) | kFlagInaccessible | kFlagIncomplete);
  tree.SetDirect(n, tree.OwnAlloc(n));
  tree.Seal(n);
  agg.incomplete.push_back({pathOf(n), carriedTimedOut()});
  ++agg.stats.Errors;
  ++agg.stats.CarriedTimedOut;
  agg.timedOut[n] = timedOutCount(plan.base) + 1;
}

}  // namespace brevane::scan
