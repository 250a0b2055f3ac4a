/*
 * Serves index records from decoded blocks, so repeated reads of one block cost a single decoding
 * while it is kept. Node, FirstChild and VisitChildren go through Load, which finds or fills the
 * block's slot and stamps it as used; Resolve builds on those. Clear and Trim empty slots and hand
 * the storage on for reuse, so record pointers obtained earlier must not be used after their block
 * is dropped.
 */
#include "bvx/block_cache.h"

#include <algorithm>
#include <cstring>

#include "bvx/fault.h"

namespace brevane::bvx {

Result<const BlockCache::Block*> BlockCache::Load(NodeID id) {
  if (id >= index_.Len()) {
    // Index::Node words the reason (closed, or out of range).
    auto n = index_.Node(id);
    return std::unexpected(n ? Error("bvx: node out of range") : n.error());
  }
  const std::uint32_t b = id / kNodesPerBlock;
  if (blocks_.size() <= b) {
    // Sized once for the whole index, rounding up so that a partly filled last block has a slot.
    blocks_.resize((index_.Len() + kNodesPerBlock - 1) / kNodesPerBlock);
  }
  std::unique_ptr<Block>& slot = blocks_[b];
  if (!slot) {
    bool decoded = false;
    std::unique_ptr<Block> block = Fetch(b, decoded);
    if (!decoded) Decode(index_, b, *block);
    slot = std::move(block);
    kept_.push_back(b);
  }
  // The load counter serves as a clock: a higher value means more recent use, which Trim sorts by.
  slot->used = ++loads_;
  const Block* block = slot.get();
  // A damaged block holds only the records before its fault, so a valid id can still lie past the
  // end.
  if (id % kNodesPerBlock >= block->records.size()) {
    return std::unexpected(
        block->fault.value_or(Error("bvx: node out of range")));
  }
  return block;
}

void BlockCache::Decode(const Index& index, std::uint32_t b, Block& block) {
  block.first_child.clear();
  block.fault.reset();
  std::uint64_t next = 0;
  if (Status s = index.DecodeBlock(b, block.records, next); !s) {
    block.fault = s.error();
  }
  block.first_child.reserve(block.records.size());
  for (const Dir& d : block.records) {
    // Child ids run on from record to record, so a running sum gives each start: from 10 with
    // child counts 3, 0 and 2, the starts are 10, 13 and 13.
    block.first_child.push_back(static_cast<NodeID>(next));
    next += d.ChildCount;
  }
}

void BlockCache::Clear() {
  for (const std::uint32_t b : kept_) Spare(std::move(blocks_[b]));
  kept_.clear();
}

void BlockCache::Trim(std::size_t keep) {
  if (kept_.size() <= keep) return;
  // The most recently used first; the rest go.
  const auto recent = kept_.begin() + static_cast<std::ptrdiff_t>(keep);
  // A partition is enough, as only the split between kept and dropped matters, not the order
  // within either.
  std::nth_element(kept_.begin(), recent, kept_.end(),
                   [&](std::uint32_t a, std::uint32_t b) {
                     return blocks_[a]->used > blocks_[b]->used;
                   });
  for (auto it = recent; it != kept_.end(); ++it) {
    Spare(std::move(blocks_[*it]));
  }
  kept_.erase(recent, kept_.end());
}

void BlockCache::Touch(NodeID id) {
  const std::uint32_t b = id / kNodesPerBlock;
  if (b < blocks_.size() && blocks_[b]) blocks_[b]->used = ++loads_;
}

Result<const Dir*> BlockCache::Node(NodeID id) {
  auto block = Load(id);
  if (!block) return std::unexpected(block.error());
  return &(*block)->records[id % kNodesPerBlock];
}

Result<NodeID> BlockCache::FirstChild(NodeID id) {
  auto block = Load(id);
  if (!block) return std::unexpected(block.error());
  return (*block)->first_child[id % kNodesPerBlock];
}

Status BlockCache::VisitChildren(NodeID id, const VisitFn& fn) {
  auto block = Load(id);
  if (!block) return std::unexpected(block.error());
  const std::uint32_t k = id % kNodesPerBlock;
  const NodeID first = (*block)->first_child[k];
  const NodeID end = first + (*block)->records[k].ChildCount;
  for (NodeID c = first; c < end; ++c) {
    auto child = Node(c);
    if (!child) return std::unexpected(child.error());
    // Stopping early is success, not an error.
    if (!fn(c, **child)) return {};
  }
  return {};
}

std::optional<NodeID> BlockCache::Resolve(std::span<const Bytes> components) {
  // Also fails for an index without a readable root; with no components, the root itself is the
  // answer.
  if (!Node(0)) return std::nullopt;
  NodeID at = 0;
  for (Bytes want : components) {
    std::optional<NodeID> found;
    bool fault = false;
    Status s = VisitChildren(at, [&](NodeID child, const Dir& c) {
      // The length check avoids touching the mapped bytes of most names and lets memcmp use one
      // size.
      if (c.Name.size() != want.size()) return true;
      bool same = want.empty();
      // Names are views of the mapped file.
      if (!same && !Trapped([&] {
            same = std::memcmp(c.Name.data(), want.data(), want.size()) == 0;
          })) {
        // A failed read ends the whole search, since the unread name might have been the first
        // match.
        fault = true;
        return false;
      }
      if (same) found = child;
      return !same;
    });
    if (!s || fault || !found) return std::nullopt;
    at = *found;
  }
  return at;
}

}  // namespace brevane::bvx
