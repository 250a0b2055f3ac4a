// Decoded records of an open index, each block decoded once while the
// cache lives. Index::Node decodes a block from its start up to the record
// asked for, every time; a tree reply that reads thousands of records of
// the same few hundred blocks decodes each block once here instead.
//
// Records and their views stay valid while the cache and the index do. A
// block whose bytes fail their checks keeps the records before the fault;
// asking for the faulty record or one after it returns the fault's error.
// One thread at a time (the thread that decodes ahead is the cache's own).
#pragma once

#include <chrono>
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
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  // Stops the thread that decodes ahead, if any.
  ~BlockCache();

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

  // ---- decoding ahead (block_cache_ahead.cpp) ----
  // A reader that copies a large index goes depth first and knows, as it
  // pushes a folder, which blocks it reads when it comes back to it: a
  // thread of the cache's own decodes those blocks meanwhile, and the
  // reader finds them decoded instead of decoding them itself. Whatever
  // the thread has not decoded yet the reader decodes as before, so the
  // records are the same either way, only sooner.
  //
  // Starts that thread; false when it cannot start (Want then asks
  // nothing, and every block is decoded by the reader).
  bool StartAhead();
  // Asks for the blocks of the count ids from first to be decoded ahead,
  // before everything asked earlier (the folder pushed last is read
  // first). The ticket names the ask for Reached; 0 when nothing decodes
  // ahead or count is 0.
  std::uint64_t Want(NodeID first, std::uint32_t count);
  // The reader now reads what the ticket asked for: everything asked after
  // it has been read or passed by, and what of it is still waiting or
  // decoded and not taken goes. Reached(0) drops every ask.
  void Reached(std::uint64_t ticket);
  // How many blocks the reader found decoded ahead.
  std::uint64_t TakenAhead() const { return taken_ahead_; }
  // Waits up to limit for the block of id to be decoded ahead: for tests.
  bool WaitAheadForTesting(NodeID id, std::chrono::milliseconds limit);

 private:
  struct Block {
    std::vector<Dir> records;
    std::vector<NodeID> first_child;  // by record
    std::optional<Error> fault;       // of the record after the last
    std::uint64_t used = 0;           // the count of loads at its last
  };
  Result<const Block*> Load(NodeID id);
  // Decodes block b of index into block, reusing its storage.
  static void Decode(const Index& index, std::uint32_t b, Block& block);
  // A block the thread decoded ahead, or else storage to decode block b
  // into (a dropped block's, or new).
  std::unique_ptr<Block> Fetch(std::uint32_t b, bool& decoded);
  // Keeps a dropped block's storage for the next decoding.
  void Spare(std::unique_ptr<Block> block);

  struct Ahead;
  static void RunAhead(const std::shared_ptr<Ahead>& ahead);

  const Index& index_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<std::unique_ptr<Block>> spare_;  // dropped, storage kept
  std::vector<std::uint32_t> kept_;            // numbers of decoded blocks
  std::uint64_t loads_ = 0;
  std::shared_ptr<Ahead> ahead_;  // shared with its thread
  std::uint64_t taken_ahead_ = 0;
};

}  // namespace brevane::bvx
