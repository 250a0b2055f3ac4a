// The in-memory directory tree of one scan: one row per directory, never
// per file, built for tens of millions of directories.
//
// Rows are numbered 0, 1, 2, ... in the order of AddDir; row 0 is the root.
// Every per-row value lives in a column of 32-bit or 16-bit cells (60 bytes
// a row while values fit 32 bits); rare large values and depths of 65,535
// and more sit in side maps made on first use. Own sizes have a column too:
// almost every directory has blocks of its own, and a map holding every row
// cost more memory and time than the column. Names are interned once in one
// byte arena. Siblings are consecutive rows, so there
// is no sibling link: adjacent rows with the same parent are siblings.
//
// Life of a row: AddDir (all children of a directory in one run), then
// optionally SetOwnAlloc and SetFlags, then after its own listing
// SetDirectSizes or SetDirect, then Seal. Sealing rolls every subtree that
// becomes complete into its parent, so once the root is complete every row
// holds its subtree totals. After that, AddDirect, AddExclusive,
// AddDirectExclusive and MarkApprox add along ancestor chains, and the
// pending cell serves as a scratch slot (SetScratch, Scratch).
//
// Broken contracts ("tree: ..." messages) stop the process. Sums wrap
// modulo 2^64. No locks: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tree/column.h"
#include "tree/flat_map.h"
#include "tree/name_table.h"

namespace brevane::tree {

using NodeID = std::uint32_t;
inline constexpr NodeID NoNode = 0xFFFFFFFFu;

// A subtree's (or a directory's direct) sizes.
struct Totals {
  std::uint64_t Alloc = 0;    // allocated bytes
  std::uint64_t Logical = 0;  // logical bytes
  std::uint64_t Files = 0;
  std::uint64_t Dirs = 0;
  bool operator==(const Totals&) const = default;
};

// Flag bits the tree itself sets or reads. The other bits belong to the
// scan; the tree stores them and never looks at them.
inline constexpr std::uint16_t kFlagComplete = 0x0008;
inline constexpr std::uint16_t kFlagExclusiveApprox = 0x0080;
inline constexpr std::uint16_t kFlagDirectSet = 0x0400;

class Tree {
 public:
  // An empty tree with a random non-zero name-hash seed.
  static Tree New() { return Tree(); }
  Tree();
  Tree(Tree&&) noexcept = default;
  Tree& operator=(Tree&&) noexcept = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  std::uint32_t Len() const { return n_; }

  // Makes the cells of the first rows rows present before they are added,
  // for a caller that knows about how many rows it will add (a rescan adds
  // about the previous scan's). Rows beyond still grow as usual.
  void Reserve(std::uint32_t rows);

  // Appends a row: parent NoNode for the root; crtime_ns in nanoseconds
  // since the epoch (kept in whole seconds, truncated toward zero).
  NodeID AddDir(NodeID parent, std::uint64_t file_id, std::int64_t crtime_ns,
                std::string_view name);
  // The key of a name (what NameKey gives for a row of that name), added
  // when new; with AddDirNamed, a caller that adds many rows of the same
  // names it can tell apart itself looks each name up once.
  std::uint32_t InternName(std::string_view name);
  // AddDir of the name with that key.
  NodeID AddDirNamed(NodeID parent, std::uint64_t file_id,
                     std::int64_t crtime_ns, std::uint32_t name_key);

  // Adds the directory's own listing totals; once per row.
  void SetDirectSizes(NodeID id, const Totals& direct, std::uint64_t naive,
                      std::uint64_t exclusive);
  // SetDirectSizes for a directory that is not listed: only its bytes.
  void SetDirect(NodeID id, std::uint64_t alloc);
  // The directory entry's own allocated bytes; 0 removes them.
  void SetOwnAlloc(NodeID id, std::uint64_t bytes);
  std::uint64_t OwnAlloc(NodeID id) const;

  // The row's own listing is done; exactly once per row.
  void Seal(NodeID id);

  void SetFlags(NodeID id, std::uint16_t bits);  // ORs, never clears
  std::uint16_t Flags(NodeID id) const;
  bool Complete(NodeID id) const;
  // Marks the row and every ancestor exclusive-approximate.
  void MarkApprox(NodeID id);

  // Add along the chain from the row up to the root.
  void AddDirect(NodeID id, std::uint64_t alloc, std::uint64_t logical);
  void AddExclusive(NodeID id, std::uint64_t bytes);  // and ExclHere of id
  void AddDirectExclusive(NodeID id, std::uint64_t bytes);

  Totals Subtree(NodeID id) const;
  // Subtree minus the subtrees of the children that are complete.
  Totals Direct(NodeID id) const;
  std::uint64_t Naive(NodeID id) const;
  std::uint64_t Exclusive(NodeID id) const;
  std::uint64_t ExclHere(NodeID id) const;
  // Naive minus own bytes minus every child's naive (wrapping).
  std::uint64_t DirectNaive(NodeID id) const;
  // Exclusive minus own bytes minus ExclHere minus every child's exclusive.
  std::uint64_t DirectExclusive(NodeID id) const;

  std::uint64_t FileID(NodeID id) const;
  std::int64_t CrtimeSec(NodeID id) const;
  // A view into the name arena, valid until the next AddDir.
  std::string_view Name(NodeID id) const;
  // A number for the node's name, the same for equal names and different
  // for different ones.
  std::uint32_t NameKey(NodeID id) const {
    Check(id);
    return name_idx_[id];
  }
  NodeID Parent(NodeID id) const;
  std::uint32_t Depth(NodeID id) const;
  NodeID FirstChild(NodeID id) const;
  NodeID NextSibling(NodeID id) const;
  std::vector<NodeID> Children(NodeID id) const;
  // Lowest common ancestor; a row counts as its own ancestor.
  NodeID LCA(NodeID a, NodeID b) const;

  std::uint32_t Scratch(NodeID id) const;
  void SetScratch(NodeID id, std::uint32_t value);

 private:
  friend class TreeTestPeer;

  void Check(NodeID id) const {
    if (id >= n_) Fatal("tree: node out of range");
  }
  // Visits the run of children of id.
  template <class F>
  void ForEachChild(NodeID id, F&& visit) const {
    NodeID c = first_child_[id];
    if (c == NoNode) return;
    for (; c < n_ && parent_[c] == id; ++c) visit(c);
  }

  // Appends a chunk to every column.
  void GrowColumns();

  std::uint32_t n_ = 0;
  std::uint32_t chunks_ = 0;  // chunks every column has
  Column<NodeID> parent_;
  Column<NodeID> first_child_;
  Small64 file_id_;
  Small64 crtime_;
  Small64 alloc_;
  Small64 logical_;
  Small64 files_;
  Small64 dirs_;
  Small64 naive_;
  Small64 exclusive_;
  Small64 excl_here_;
  // Before completion: 1 for the own listing plus 1 per open child. After:
  // the scratch value.
  Column<std::uint32_t> pending_;
  Column<std::uint16_t> flags_;
  Column<std::uint16_t> depth_;  // 0xFFFF: the depth is in deep_
  std::unique_ptr<FlatMap<NodeID, std::uint32_t, NoNode>> deep_;
  Column<std::uint32_t> name_idx_;
  NameTable names_;
  Small64 own_;
};

}  // namespace brevane::tree
