// Decoded records of an open index, each block decoded once while the
// cache lives. Index::Node decodes a block from its start up to the record
// asked for, every time; a tree reply that reads thousands of records of
// the same few hundred blocks decodes each block once here instead.
//
// Records and their views stay valid while the cache and the index do. A
// block whose bytes fail their checks keeps the records before the fault;
// asking for the faulty record or one after it returns the fault's error.
// One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "bvx/reader.h"
#include "bvx/types.h"
#include "errors/error.h"

namespace brevane::bvx {

class BlockCache {
 public:
  explicit BlockCache(const Index& index) : index_(index) {}

  const Index& index() const { return index_; }

  // The record of id.
  Result<const Dir*> Node(NodeID id);
  // The id of the first child of id (its children are the ChildCount ids
  // from there).
  Result<NodeID> FirstChild(NodeID id);
  // Calls fn for each child of id in run order until fn returns false.
  Status VisitChildren(NodeID id, const VisitFn& fn);

  // The node at the path of names below the root, as Index::Resolve finds
  // it (the first of equal names in a run), or none.
  std::optional<NodeID> Resolve(std::span<const Bytes> components);

  // How many blocks are decoded and kept.
  std::size_t Kept() const { return kept_.size(); }
  // Drops every decoded block: a caller that walks a whole large index
  // bounds its memory this way, between its uses of the records. The
  // dropped blocks' storage is kept and the next blocks are decoded into
  // it: fresh memory costs a page fault per page on first touch, more than
  // decoding the block.
  void Clear();
  // Drops the least recently used blocks until at most keep are kept, as
  // Clear drops them. A walk that goes depth first over records numbered
  // breadth first uses a block or two per level at a time: dropping all
  // of them at a bound decoded those again and again.
  void Trim(std::size_t keep);
  // Counts the block of id, when kept, as the most recently used: for a
  // reader that knows it comes back to it soon.
  void Touch(NodeID id);

 private:
  struct Block {
    std::vector<Dir> records;
    std::vector<NodeID> first_child;  // by record
    std::optional<Error> fault;       // of the record after the last
    std::uint64_t used = 0;           // the count of loads at its last
  };
  Result<const Block*> Load(NodeID id);

  const Index& index_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<std::unique_ptr<Block>> spare_;  // dropped, storage kept
  std::vector<std::uint32_t> kept_;            // numbers of decoded blocks
  std::uint64_t loads_ = 0;
};

}  // namespace brevane::bvx
