/*
 * Builds a directory tree as rows across parallel columns and rolls sizes up towards the root. The
 * children of a directory occupy consecutive rows, so its first child and the parent column are
 * enough to list them. Totals gather in two ways: Seal folds a finished row into its parent, while
 * the later adjustments walk all ancestors themselves. The pending_ cell counts outstanding seals
 * until the row is complete and is free as scratch space afterwards.
 */
#include "tree/tree.h"

#include <random>

namespace brevane::tree {
namespace {

// Depths up to 65,534 fit the cell; from 65,535 on, the cell holds this marker and deep_ has the
// real depth.
constexpr std::uint16_t kDeepMarker = 0xFFFF;

std::uint64_t RandomSeed() {
  std::random_device rd;
  for (;;) {
    std::uint64_t seed = (std::uint64_t{rd()} << 32) ^ rd();
    if (seed != 0) return seed;
  }
}

}  // namespace

Tree::Tree() : names_(RandomSeed()) {}

// All columns grow together, so the single chunks_ count tells whether a row has a cell in each of
// them.
void Tree::GrowColumns() {
  parent_.Grow();
  first_child_.Grow();
  file_id_.Grow();
  crtime_.Grow();
  alloc_.Grow();
  logical_.Grow();
  files_.Grow();
  dirs_.Grow();
  naive_.Grow();
  exclusive_.Grow();
  excl_here_.Grow();
  pending_.Grow();
  flags_.Grow();
  depth_.Grow();
  name_idx_.Grow();
  own_.Grow();
  ++chunks_;
}

// Adds capacity, not rows: 70,000 rows need two chunks, while n_ stays as it is. The shift is done
// in 64 bits so that a full 32-bit range does not wrap to 0.
void Tree::Reserve(std::uint32_t rows) {
  while ((std::uint64_t{chunks_} << kChunkShift) < rows) GrowColumns();
  parent_.Populate(rows);
  first_child_.Populate(rows);
  file_id_.Populate(rows);
  crtime_.Populate(rows);
  alloc_.Populate(rows);
  logical_.Populate(rows);
  files_.Populate(rows);
  dirs_.Populate(rows);
  naive_.Populate(rows);
  exclusive_.Populate(rows);
  excl_here_.Populate(rows);
  pending_.Populate(rows);
  flags_.Populate(rows);
  depth_.Populate(rows);
  name_idx_.Populate(rows);
  own_.Populate(rows);
}

NodeID Tree::AddDir(NodeID parent, std::uint64_t file_id,
                    std::int64_t crtime_ns, std::string_view name) {
  if (n_ == NoNode) Fatal("tree: node capacity exceeded");
  if (parent != NoNode) Check(parent);
  // Intern first: when it stops the process no half-written row exists.
  return AddDirNamed(parent, file_id, crtime_ns, names_.Intern(name));
}

// The key is an index into this tree's own name table, so it is valid for AddDirNamed on this tree
// only.
std::uint32_t Tree::InternName(std::string_view name) {
  return names_.Intern(name);
}

NodeID Tree::AddDirNamed(NodeID parent, std::uint64_t file_id,
                         std::int64_t crtime_ns, std::uint32_t name_key) {
  NodeID id = n_;
  if (id == NoNode) Fatal("tree: node capacity exceeded");
  if (parent != NoNode) Check(parent);
  if (name_key >= names_.EntryCount()) Fatal("tree: unknown name key");
  const std::uint32_t name_idx = name_key;
  n_ = id + 1;
  // Reserve may have grown the columns ahead of the rows.
  if ((id >> kChunkShift) >= chunks_) GrowColumns();
  // A fresh chunk is zero; only the cells that are not zero are written.
  parent_[id] = parent;
  // Must be written, since the zero of a fresh chunk would name row 0 as the child.
  first_child_[id] = NoNode;
  file_id_.Set(id, file_id);
  // Division truncates toward zero; a time before 1970 is negative and
  // lands in the overflow map as its 64-bit pattern.
  crtime_.Set(id, static_cast<std::uint64_t>(crtime_ns / 1'000'000'000));
  // This one stands for the row's own Seal; each child added later contributes another.
  pending_[id] = 1;
  name_idx_[id] = name_idx;

  if (parent != NoNode) {
    pending_[parent] += 1;
    // A later child must directly follow a sibling. If rows 1 and 2 belong to row 0 and row 3 to
    // row 1, adding row 4 under row 0 stops the process, because row 3 has a different parent.
    if (first_child_[parent] == NoNode) {
      first_child_[parent] = id;
    } else if (parent_[id - 1] != parent) {
      Fatal("tree: children of a directory must be added consecutively");
    }
    std::uint32_t d = Depth(parent) + 1;
    depth_[id] = d < kDeepMarker ? static_cast<std::uint16_t>(d) : kDeepMarker;
    if (d >= kDeepMarker) {
      if (!deep_)
        deep_ = std::make_unique<FlatMap<NodeID, std::uint32_t, NoNode>>();
      deep_->Set(id, d);
    }
  }
  return id;
}

// Adds instead of overwriting, because children sealed earlier may already have folded their
// totals into this row. Call it before the row completes: Seal passes the totals on once, and
// later additions here would not reach the ancestors.
void Tree::SetDirectSizes(NodeID id, const Totals& direct, std::uint64_t naive,
                          std::uint64_t exclusive) {
  Check(id);
  if (flags_[id] & kFlagDirectSet) Fatal("tree: direct totals already set");
  flags_[id] |= kFlagDirectSet;
  alloc_.Add(id, direct.Alloc);
  logical_.Add(id, direct.Logical);
  files_.Add(id, direct.Files);
  dirs_.Add(id, direct.Dirs);
  naive_.Add(id, naive);
  exclusive_.Add(id, exclusive);
}

void Tree::SetDirect(NodeID id, std::uint64_t alloc) {
  SetDirectSizes(id, Totals{.Alloc = alloc}, alloc, alloc);
}

// Kept beside the totals, not added to them. DirectNaive and DirectExclusive subtract it, so the
// totals must already include these bytes.
void Tree::SetOwnAlloc(NodeID id, std::uint64_t bytes) {
  Check(id);
  own_.Set(id, bytes);
}

std::uint64_t Tree::OwnAlloc(NodeID id) const {
  Check(id);
  return own_.Get(id);
}

// Call once per row, in any order between parent and child. A directory with two children starts
// at 3 pending: its own Seal leaves 2, the first finished child 1, and the second 0, which
// completes it and carries on to its parent.
void Tree::Seal(NodeID id) {
  Check(id);
  pending_[id] -= 1;
  for (NodeID a = id; pending_[a] == 0;) {
    flags_[a] |= kFlagComplete;
    NodeID p = parent_[a];
    if (p == NoNode) return;
    alloc_.Add(p, alloc_.Get(a));
    logical_.Add(p, logical_.Get(a));
    files_.Add(p, files_.Get(a));
    dirs_.Add(p, dirs_.Get(a));
    naive_.Add(p, naive_.Get(a));
    exclusive_.Add(p, exclusive_.Get(a));
    // Only the approximation bit moves up; completeness is earned by each row itself.
    flags_[p] |= flags_[a] & kFlagExclusiveApprox;
    pending_[p] -= 1;
    a = p;
  }
}

void Tree::SetFlags(NodeID id, std::uint16_t bits) {
  Check(id);
  flags_[id] |= bits;
}

std::uint16_t Tree::Flags(NodeID id) const {
  Check(id);
  return flags_[id];
}

bool Tree::Complete(NodeID id) const {
  return (Flags(id) & kFlagComplete) != 0;
}

// Walks up at once because ancestors that are already complete get nothing more from Seal.
void Tree::MarkApprox(NodeID id) {
  Check(id);
  for (NodeID a = id; a != NoNode; a = parent_[a]) {
    flags_[a] |= kFlagExclusiveApprox;
  }
}

// Meant for a chain of complete rows: under an unsealed ancestor, a later Seal would fold the same
// amounts in a second time.
void Tree::AddDirect(NodeID id, std::uint64_t alloc, std::uint64_t logical) {
  Check(id);
  for (NodeID a = id; a != NoNode; a = parent_[a]) {
    alloc_.Add(a, alloc);
    logical_.Add(a, logical);
  }
}

// Also records the bytes at this row, which lets DirectExclusive leave them out; bytes given to
// AddDirectExclusive alone stay in its result.
void Tree::AddExclusive(NodeID id, std::uint64_t bytes) {
  Check(id);
  excl_here_.Add(id, bytes);
  AddDirectExclusive(id, bytes);
}

void Tree::AddDirectExclusive(NodeID id, std::uint64_t bytes) {
  Check(id);
  for (NodeID a = id; a != NoNode; a = parent_[a]) exclusive_.Add(a, bytes);
}

Totals Tree::Subtree(NodeID id) const {
  Check(id);
  return Totals{alloc_.Get(id), logical_.Get(id), files_.Get(id),
                dirs_.Get(id)};
}

Totals Tree::Direct(NodeID id) const {
  Totals t = Subtree(id);
  ForEachChild(id, [&](NodeID c) {
    // An incomplete child has not been folded in yet. With a total of 100, a complete child of 30
    // and an incomplete one of 50, the result is 70.
    if ((flags_[c] & kFlagComplete) == 0) return;
    t.Alloc -= alloc_.Get(c);
    t.Logical -= logical_.Get(c);
    t.Files -= files_.Get(c);
    t.Dirs -= dirs_.Get(c);
  });
  return t;
}

std::uint64_t Tree::Naive(NodeID id) const {
  Check(id);
  return naive_.Get(id);
}

std::uint64_t Tree::Exclusive(NodeID id) const {
  Check(id);
  return exclusive_.Get(id);
}

std::uint64_t Tree::ExclHere(NodeID id) const {
  Check(id);
  return excl_here_.Get(id);
}

// Expects complete children, as each is subtracted without a check. A total of 100 with 4 own
// bytes and children of 30 and 20 gives 46.
std::uint64_t Tree::DirectNaive(NodeID id) const {
  std::uint64_t v = Naive(id) - OwnAlloc(id);
  ForEachChild(id, [&](NodeID c) { v -= naive_.Get(c); });
  return v;
}

std::uint64_t Tree::DirectExclusive(NodeID id) const {
  std::uint64_t v = Exclusive(id) - OwnAlloc(id) - excl_here_.Get(id);
  ForEachChild(id, [&](NodeID c) { v -= exclusive_.Get(c); });
  return v;
}

std::uint64_t Tree::FileID(NodeID id) const {
  Check(id);
  return file_id_.Get(id);
}

std::int64_t Tree::CrtimeSec(NodeID id) const {
  Check(id);
  // The cast restores the sign of times before 1970.
  return static_cast<std::int64_t>(crtime_.Get(id));
}

std::string_view Tree::Name(NodeID id) const {
  Check(id);
  return names_.Get(name_idx_[id]);
}

NodeID Tree::Parent(NodeID id) const {
  Check(id);
  return parent_[id];
}

std::uint32_t Tree::Depth(NodeID id) const {
  Check(id);
  std::uint16_t d = depth_[id];
  if (d != kDeepMarker) return d;
  return *deep_->Find(id);
}

NodeID Tree::FirstChild(NodeID id) const {
  Check(id);
  return first_child_[id];
}

NodeID Tree::NextSibling(NodeID id) const {
  Check(id);
  NodeID next = id + 1;
  if (next < n_ && parent_[next] == parent_[id]) return next;
  return NoNode;
}

std::vector<NodeID> Tree::Children(NodeID id) const {
  Check(id);
  std::vector<NodeID> out;
  ForEachChild(id, [&](NodeID c) { out.push_back(c); });
  return out;
}

// Lifts the deeper row to the other's depth, then moves both up in step until they meet. Rows
// under different roots meet at NoNode.
NodeID Tree::LCA(NodeID a, NodeID b) const {
  std::uint32_t da = Depth(a);
  std::uint32_t db = Depth(b);
  for (; da > db; --da) a = parent_[a];
  for (; db > da; --db) b = parent_[b];
  while (a != b) {
    a = parent_[a];
    b = parent_[b];
  }
  return a;
}

std::uint32_t Tree::Scratch(NodeID id) const {
  Check(id);
  return pending_[id];
}

void Tree::SetScratch(NodeID id, std::uint32_t value) {
  // Writing earlier would destroy the count of outstanding seals.
  if (!Complete(id)) Fatal("tree: scratch on incomplete node");
  pending_[id] = value;
}

}  // namespace brevane::tree
