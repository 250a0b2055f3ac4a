// Resolution: every object's bytes placed into the tree.
#include <cstring>

#include "account/table.h"

namespace brevane::account {
namespace {

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) |
         static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::size_t kInodeBytes = 24;
constexpr std::size_t kInodeGroupBytes = 20;  // file id, crtime, object id

}  // namespace

// A clone whose file is hard-linked counts only when every link of that
// file was met: a link elsewhere is another copy that the tree cannot see.
// The inode records, sorted, group the references of one file of one
// clone; a group whose size is not the file's link count, or whose link
// counts disagree, makes its clone ineligible.
Status Table::cloneEligibility(const spool::Cancel& cancel) {
  if (auto st = inodes_.Flush(); !st) return st;
  if (inodes_.Size() == 0) return {};
  auto sorted =
      spool::SortContext(cancel, inodes_.fd(), dir_, kInodeBytes, kSortBudget,
                         spool::CompareBytes(kInodeBytes));
  if (!sorted) return std::unexpected(sorted.error());
  spool::File file = std::move(*sorted);  // closed on every way out
  RecordStream in =
      RecordStream::FromFile(file.fd(), inodes_.Size(), kInodeBytes);
  std::uint8_t group[kInodeBytes] = {};
  std::uint64_t n = 0;
  bool wrong = false;
  auto endGroup = [&]() -> Status {
    if (n == 0) return {};
    if (!wrong && n == Get32(group + 20)) return {};
    auto slot = row(Get32(group + 16));
    if (!slot) return std::unexpected(slot.error());
    (*slot)->row.Flags |= kFlagIneligible;
    (*slot)->dirty = true;
    return {};
  };
  for (;;) {
    auto rec = in.Next();
    if (!rec) return std::unexpected(rec.error());
    if (*rec == nullptr) break;
    if (n > 0 && std::memcmp(*rec, group, kInodeGroupBytes) == 0) {
      if (Get32(*rec + 20) != Get32(group + 20)) wrong = true;
      ++n;
    } else {
      if (auto st = endGroup(); !st) return st;
      n = 1;
      wrong = false;
    }
    std::memcpy(group, *rec, kInodeBytes);
  }
  return endGroup();
}

Status Table::ResolveEach(const spool::Cancel& cancel,
                          const ObjectVisitor& visit) {
  if (err_) return Fail(*err_);
  if (resolved_) return stick(Error("account: already resolved"));
  if (tr_ == nullptr) return stick(Error("account: missing tree"));
  if (auto st = resolve(cancel, visit); !st) return stick(st.error());
  return {};
}

Status Table::resolve(const spool::Cancel& cancel, const ObjectVisitor& visit) {
  if (auto st = cloneEligibility(cancel); !st) return st;
  for (std::uint32_t id = 0; id < count_; ++id) {
    if (id % kCacheSlots == 0 && cancel) {
      if (auto st = cancel(); !st) return st;
    }
    auto slot = row(id);
    if (!slot) return std::unexpected(slot.error());
    diskRow& r = (*slot)->row;
    std::uint32_t kind = r.Flags & kFlagKindMask;
    if (kind == kClone && cloneApprox_ && (r.Flags & kFlagApprox) == 0) {
      r.Flags |= kFlagApprox;
      (*slot)->dirty = true;
    }
    tr_->AddDirect(r.Owner, r.Alloc, r.Logical);
    if ((r.Flags & kFlagApprox) != 0) tr_->MarkApprox(r.LCA);
    bool allSeen =
        kind == kClone || (kind == kHardLink && r.Refs == r.LinkCount);
    if ((r.Flags & kFlagIneligible) == 0 && allSeen) {
      tr_->AddExclusive(r.LCA, r.Private);
    }
    if (visit) {
      // The visitor may use the table, which can reuse this cache slot.
      diskRow copy = r;
      auto obj = toObject(id, copy);
      if (!obj) return std::unexpected(obj.error());
      if (auto st = visit(*obj); !st) return st;
    }
  }
  resolved_ = true;
  heads_ = {};
  return flush();
}

}  // namespace brevane::account
