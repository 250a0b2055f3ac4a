// SharedWith answers, for one directory of a saved scan, which places
// outside it hold other references to the shared objects (clones, hard
// links) referenced from inside it. Every outside reference rolls up to the
// first directory off the directory's ancestor chain: the child of the
// nearest common ancestor whose subtree holds it, or that ancestor itself
// when its own files hold it. Copies next door are named precisely, copies
// far away roll up to a large folder.
//
// The work needs only a few things from the index, behind NodeSource, and
// the index's .bvs through SharedSide.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bvx/shared_reader.h"
#include "bvx/types.h"
#include "errors/error.h"

namespace brevane::bvx {

// A cancellation token with a deadline, shared by the caller and the work.
class Context {
 public:
  using Clock = std::chrono::steady_clock;

  Context() = default;
  explicit Context(Clock::time_point deadline) : deadline_(deadline) {}

  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  Clock::time_point deadline() const { return deadline_; }
  // The flag Cancel sets, for work that watches it itself (a child
  // process's runner).
  const std::atomic<bool>* cancelFlag() const { return &cancelled_; }
  // No error while the work may go on; else ContextCanceled or
  // ContextDeadlineExceeded.
  Status Err() const;

 private:
  Clock::time_point deadline_ = Clock::time_point::max();
  std::atomic<bool> cancelled_{false};
};

// The errors of an ended Context, recognised with Error::Is.
const Error& ContextCanceled();
const Error& ContextDeadlineExceeded();
bool IsContextError(const Error& e);

// What the rollup reads of an index.
class NodeSource {
 public:
  struct Links {
    NodeID FirstChild = 0;
    std::uint32_t ChildCount = 0;
  };
  virtual ~NodeSource() = default;
  // N, the node count.
  virtual std::uint32_t Len() const = 0;
  // The first child and child count of a node (the index's `node`).
  virtual Result<Links> node(NodeID id) const = 0;
  // The chain from the root to id; empty when any parent is missing.
  virtual std::vector<NodeID> Ancestors(NodeID id) const = 0;
};

struct SharedGroup {
  NodeID Node = 0;
  // True when Node is an ancestor and the references come from its own
  // files; false when they lie anywhere in Node's subtree.
  bool Direct = false;
  // Allocated bytes of the distinct inside objects this place references.
  std::uint64_t Bytes = 0;
  // References from this place to those objects.
  std::uint64_t Refs = 0;
  bool operator==(const SharedGroup&) const = default;
};

struct SharedWithResult {
  std::vector<SharedGroup> Groups;  // at most five
  std::uint64_t GroupCount = 0;     // all the places, before the cut to five
  std::uint64_t SharedBytes = 0;
  std::uint64_t SharedObjectCount = 0;
  bool CutShort = false;
};

inline constexpr std::size_t kSharedWithGroups = 5;

// An id range [Start, End) of one depth of a subtree.
struct IDRange {
  NodeID Start = 0;
  NodeID End = 0;
};

// The subtree of dir as one id range per depth.
Result<std::vector<IDRange>> subtreeRanges(const NodeSource& index, NodeID dir);

// Where references from outside a directory roll up to.
class Rollup {
 public:
  struct Place {
    NodeID Node = 0;
    bool Direct = false;
  };
  Place group(NodeID x) const;

 private:
  friend Result<Rollup> newRollup(const Context&, const NodeSource&, NodeID);
  struct Level {
    std::vector<std::uint32_t> bounds;
    NodeID first = 0;  // first child of the level's ancestor
  };
  std::vector<NodeID> ancestors_;           // sorted
  std::vector<std::vector<Level>> chains_;  // parent first, root last
};

Result<Rollup> newRollup(const Context& ctx, const NodeSource& index,
                         NodeID dir);

// The rollup for dir, under the fault trap. Opens the .bvs and checks its
// section checksums through shared (once per index).
Result<SharedWithResult> SharedWith(const Context& ctx, const NodeSource& index,
                                    SharedSide& shared, NodeID dir);

}  // namespace brevane::bvx
