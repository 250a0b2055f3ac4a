#include "growth/from_index.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "growth/phantom.h"

namespace brevane::growth {

namespace {

// Finds each node's parent while the nodes come in id order: the children
// of node p form one run, and the runs follow the order of their parents,
// so the parent of the next node is the first node at or after the current
// parent position that still has children left.
class ParentCursor {
 public:
  // The parent of the node about to be added (none for the root), after
  // which the node's own child count joins the list.
  Result<std::optional<bvx::NodeID>> Next(std::uint32_t child_count) {
    std::optional<bvx::NodeID> parent;
    if (!counts_.empty()) {
      while (left_ == 0) {
        ++pos_;
        // The parent of a node always comes before it.
        if (pos_ >= counts_.size()) {
          return Fail("growth: index child counts do not match its nodes");
        }
        left_ = counts_[pos_];
      }
      --left_;
      parent = static_cast<bvx::NodeID>(pos_);
    } else {
      left_ = child_count;
    }
    counts_.push_back(child_count);
    return parent;
  }

 private:
  std::vector<std::uint32_t> counts_;
  std::size_t pos_ = 0;
  std::uint64_t left_ = 0;
};

Result<Summary> summarize(const bvx::Index& index, bool stopPastKept) {
  auto phantom = Phantom(index);
  if (!phantom) return std::unexpected(phantom.error());
  auto meta = index.Meta();
  if (!meta) return std::unexpected(meta.error());

  Summary s;
  s.Root = meta->Root;
  std::copy(meta->VolumeUUID.begin(), meta->VolumeUUID.end(), s.Volume.begin());
  s.Created = Time(std::chrono::nanoseconds(meta->Created));

  ParentCursor cursor;
  std::unordered_map<bvx::NodeID, std::uint64_t> kept_ids;
  bvx::NodeID last_kept = 0;
  std::optional<Error> failed;
  auto walked = index.Walk([&](bvx::NodeID id, const bvx::Dir& d) {
    auto parent = cursor.Next(d.ChildCount);
    if (!parent) {
      failed = parent.error();
      return false;
    }
    // Parents come in id order: past the runs of the kept nodes every
    // node's parent is too small, and so is the node.
    if (stopPastKept && *parent && **parent > last_kept) return false;
    if (*parent && d.Sub.Alloc < kMinRecordedAlloc) return true;
    Record r;
    r.FileID = d.FileID;
    r.CrtimeSec = d.CrtimeSec;
    r.Alloc = d.Sub.Alloc;
    if (*parent) {
      // A subtree never outgrows its parent's, so a kept node's parent was
      // kept; a damaged index that breaks this gets parent 0.
      auto it = kept_ids.find(**parent);
      if (it != kept_ids.end()) r.Parent = it->second;
    }
    if (*parent) {
      r.Name.assign(reinterpret_cast<const char*>(d.Name.data()),
                    d.Name.size());
    } else {
      r.Name = s.Root;
    }
    r.Unsure = (*phantom)->contains(id);
    kept_ids.emplace(id, d.FileID);
    last_kept = id;
    s.Records.push_back(std::move(r));
    return true;
  });
  if (!walked) return std::unexpected(walked.error());
  if (failed) return std::unexpected(*failed);

  std::ranges::stable_sort(s.Records, {}, &Record::FileID);
  return s;
}

}  // namespace

Result<Summary> FromIndex(const bvx::Index& index) {
  return summarize(index, false);
}

Result<Summary> FromWrittenIndex(const bvx::Index& index) {
  return summarize(index, true);
}

}  // namespace brevane::growth
