/*
 * Tells which places outside a directory refer to the same shared objects as its subtree.
 * SharedWith turns the subtree into id ranges, collects the objects referenced from them, prepares
 * a Rollup from the ancestor chain, then reads those objects' reference lists and tallies the
 * outside references per place. This rests on the numbering, in which one depth of a subtree is
 * one run of ids. An ended Context gives a result marked CutShort, while read failures and broken
 * trees are errors.
 */
#include "bvx/shared_with.h"

#include <algorithm>
#include <span>
#include <unordered_map>

namespace brevane::bvx {
namespace {

// The context is looked at once every this many groups, objects or bounds.
constexpr std::uint64_t kCheckEvery = 1024;

Error CorruptSharedWith() { return Error("bvx: invalid or corrupt index"); }

// The flag takes the low bit so that a node's own files and its subtree stay separate groups: node
// 7 gives 15 when direct and 14 otherwise.
std::uint64_t KeyOf(Rollup::Place p) {
  return (std::uint64_t{p.Node} << 1) | (p.Direct ? 1 : 0);
}

// Needs ascending, disjoint ranges, as subtreeRanges returns them: only the first range ending
// above x can hold it. With [13,14) and [16,18), 14 lands on the second and fails its Start.
bool Inside(const std::vector<IDRange>& ranges, NodeID x) {
  auto it =
      std::upper_bound(ranges.begin(), ranges.end(), x,
                       [](NodeID v, const IDRange& r) { return v < r.End; });
  return it != ranges.end() && x >= it->Start;
}

// Groups of the outside references, one per place.
class Grouping {
 public:
  explicit Grouping(const Rollup& rollup) : rollup_(rollup) {}

  // Call once per object. Refs grows with each outside reference, but Bytes grows once per place,
  // which the stamps ensure. A 700-byte object referenced from two places adds 700 to both groups
  // and only once to SharedBytes.
  void Add(std::uint64_t size, std::span<const NodeID> refs,
           const std::vector<IDRange>& inside, SharedWithResult& out) {
    ++stamp_;
    bool any = false;
    for (NodeID x : refs) {
      if (Inside(inside, x)) continue;
      Rollup::Place p = rollup_.group(x);
      auto [it, fresh] = index_.try_emplace(KeyOf(p), groups_.size());
      if (fresh) {
        groups_.push_back({p.Node, p.Direct, 0, 0});
        stamps_.push_back(0);
      }
      // Taken only after the push_back, which may move the elements.
      SharedGroup& g = groups_[it->second];
      ++g.Refs;
      if (stamps_[it->second] != stamp_) {
        stamps_[it->second] = stamp_;
        g.Bytes += size;
      }
      any = true;
    }
    if (any) {
      out.SharedBytes += size;
      ++out.SharedObjectCount;
    }
  }

  std::uint64_t Count() const { return groups_.size(); }

  // Cuts the groups and moves them away, so Count has to be read before this and Add must not
  // follow.
  std::vector<SharedGroup> Top() {
    std::sort(groups_.begin(), groups_.end(),
              [](const SharedGroup& a, const SharedGroup& b) {
                if (a.Bytes != b.Bytes) return a.Bytes > b.Bytes;
                if (a.Node != b.Node) return a.Node < b.Node;
                return !a.Direct && b.Direct;
              });
    if (groups_.size() > kSharedWithGroups) groups_.resize(kSharedWithGroups);
    return std::move(groups_);
  }

 private:
  const Rollup& rollup_;
  std::unordered_map<std::uint64_t, std::size_t> index_;  // key -> group
  std::vector<SharedGroup> groups_;
  std::vector<std::uint64_t> stamps_;  // last object that added Bytes
  std::uint64_t stamp_ = 0;
};

// The objects referenced from inside the subtree: a bit each, and a list
// in order of discovery.
struct Collected {
  std::vector<std::uint64_t> bits;
  std::vector<std::uint32_t> order;
  bool Has(std::uint32_t o) const { return (bits[o >> 6] >> (o & 63)) & 1; }
  void Set(std::uint32_t o) { bits[o >> 6] |= std::uint64_t{1} << (o & 63); }
};

struct CollectOutcome {
  bool cutShort = false;
};

Result<CollectOutcome> CollectInside(const Context& ctx, const SharedObjects& s,
                                     const std::vector<IDRange>& ranges,
                                     Collected& out) {
  out.bits.assign((std::uint64_t{s.count()} + 63) / 64, 0);
  std::vector<std::uint32_t> ids;
  std::uint64_t read = 0;
  for (const IDRange& r : ranges) {
    GroupCursor g = s.refsFrom(s.refBlock(r.Start));
    while (g.next(ids)) {
      // The counter runs on across ranges, so many short ones still reach a check; a walk of fewer
      // than 1024 groups doesn't look at the context.
      if (++read % kCheckEvery == 0 && !ctx.Err()) return CollectOutcome{true};
      // Groups come in ascending node order and the block may begin before Start, hence one test
      // that stops and one that skips.
      if (g.node() >= r.End) break;
      if (g.node() < r.Start) continue;
      for (std::uint32_t o : ids) {
        if (!out.Has(o)) {
          out.Set(o);
          out.order.push_back(o);
        }
      }
    }
    if (auto st = g.status(); !st) return std::unexpected(st.error());
  }
  return CollectOutcome{false};
}

}  // namespace

// Every read of the .bvs below runs under the fault trap in its own small
// step (the reader's operations); the tree comes through the index, which
// traps its own reads.
Result<SharedWithResult> SharedWith(const Context& ctx, const NodeSource& index,
                                    SharedSide& shared, NodeID dir) {
  if (shared.closed()) return Fail("bvx: index closed");
  if (auto s = shared.loadShared(); !s) return std::unexpected(s.error());
  if (auto s = shared.checkSharedCRCs(); !s) {
    return std::unexpected(s.error());
  }
  if (dir >= index.Len()) return Fail(CorruptSharedWith());
  SharedWithResult result;
  if (dir == 0) return result;
  const SharedObjects& s = *shared.objects();

  auto ranges = subtreeRanges(index, dir);
  if (!ranges) return std::unexpected(ranges.error());

  Collected inside;
  auto collected = CollectInside(ctx, s, *ranges, inside);
  if (!collected) return std::unexpected(collected.error());
  if (collected->cutShort) {
    result.CutShort = true;
    return result;
  }
  // Leaving before newRollup, which looks at the context for each ancestor, keeps CutShort false
  // for a directory that refers to no shared object.
  if (inside.order.empty()) return result;

  auto rollup = newRollup(ctx, index, dir);
  if (!rollup) {
    if (IsContextError(rollup.error())) {
      result.CutShort = true;
      return result;
    }
    return std::unexpected(rollup.error());
  }

  std::unordered_map<std::uint32_t, std::uint64_t> allocs;
  allocs.reserve(inside.order.size());
  for (std::uint32_t o : inside.order) allocs.emplace(o, 0);
  if (auto st = s.fillAllocs(allocs); !st) return std::unexpected(st.error());

  Grouping grouping(*rollup);
  std::vector<NodeID> refs;
  const std::uint32_t nodes = shared.nodes();
  // Under an eighth of the objects, each list is looked up by itself; otherwise one pass reads the
  // lists in order. With 400 objects, 49 wanted ones are looked up and 50 lead to the pass.
  if (8 * std::uint64_t{inside.order.size()} < s.count()) {
    for (std::size_t i = 0; i < inside.order.size(); ++i) {
      if (i % kCheckEvery == 0 && !ctx.Err()) {
        // Leaves the loop without returning, so what was tallied so far is still sorted and handed
        // out.
        result.CutShort = true;
        break;
      }
      std::uint32_t o = inside.order[i];
      if (auto st = s.objectRefsOf(o, refs, nodes); !st) {
        return std::unexpected(st.error());
      }
      grouping.Add(allocs[o], refs, *ranges, result);
    }
  } else {
    Cursor c = s.objectRefsCursor();
    for (std::uint32_t o = 0; o < s.count(); ++o) {
      if (o % kCheckEvery == 0 && !ctx.Err()) {
        result.CutShort = true;
        break;
      }
      // Lists of unwanted objects are read too, since the cursor has to get past them.
      if (auto st = nextObjectRefs(c, refs, nodes); !st) {
        return std::unexpected(st.error());
      }
      if (inside.Has(o)) grouping.Add(allocs[o], refs, *ranges, result);
    }
  }
  result.GroupCount = grouping.Count();
  result.Groups = grouping.Top();
  return result;
}

// ---- Context ----

const Error& ContextCanceled() {
  static const Error e = Error::Sentinel("context canceled");
  return e;
}
const Error& ContextDeadlineExceeded() {
  static const Error e = Error::Sentinel("context deadline exceeded");
  return e;
}
bool IsContextError(const Error& e) {
  return e.Is(ContextCanceled()) || e.Is(ContextDeadlineExceeded());
}

Status Context::Err() const {
  if (cancelled()) return Fail(ContextCanceled());
  if (Clock::now() >= deadline_) return Fail(ContextDeadlineExceeded());
  return {};
}

// ---- subtree ranges and rollup ----

Result<std::vector<IDRange>> subtreeRanges(const NodeSource& index,
                                           NodeID dir) {
  std::vector<IDRange> out{{dir, dir + 1}};
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A copy, because the push_back below may reallocate out.
    IDRange r = out[i];
    auto lo = index.node(r.Start);
    if (!lo) return std::unexpected(lo.error());
    auto hi = index.node(r.End - 1);
    if (!hi) return std::unexpected(hi.error());
    // The children of a run form a run, from the first node's FirstChild to the end of the last
    // node's children. For [6,9) in the tests' HomeTree, node 6 gives 11 and childless node 8
    // gives 15 + 0, so [11,15) follows. A childless node's FirstChild must therefore mark where
    // its children would begin.
    std::uint64_t start = lo->FirstChild;
    std::uint64_t end = std::uint64_t{hi->FirstChild} + hi->ChildCount;
    if (end <= start) continue;
    // Each depth lies beyond the one before; anything else would loop.
    if (r.End - 1 >= start || end > index.Len())
      return Fail(CorruptSharedWith());
    out.push_back({static_cast<NodeID>(start), static_cast<NodeID>(end)});
  }
  return out;
}

Result<Rollup> newRollup(const Context& ctx, const NodeSource& index,
                         NodeID dir) {
  std::vector<NodeID> chain = index.Ancestors(dir);
  if (chain.size() < 2) return Fail(CorruptSharedWith());
  const std::uint32_t n = index.Len();
  Rollup r;
  // From dir's parent up to the root.
  for (std::size_t a = chain.size() - 1; a-- > 0;) {
    NodeID ancestor = chain[a];
    r.ancestors_.push_back(ancestor);
    auto links = index.node(ancestor);
    if (!links) return std::unexpected(links.error());
    // Each level holds one bound more than the ancestor has children; child i owns the ids from
    // bounds[i] up to bounds[i + 1] at that depth. In HomeTree, ancestor 3 with children 6, 7 and
    // 8 starts with {6,7,8,9}, then {11,13,15,15}: the third child is empty there.
    std::vector<Rollup::Level> levels;
    Rollup::Level level{{}, links->FirstChild};
    if (auto s = ctx.Err(); !s) return std::unexpected(s.error());
    for (std::uint64_t b = links->FirstChild;
         b <= std::uint64_t{links->FirstChild} + links->ChildCount; ++b) {
      if (b > n) return Fail(CorruptSharedWith());
      level.bounds.push_back(static_cast<std::uint32_t>(b));
    }
    while (level.bounds.front() != level.bounds.back()) {
      Rollup::Level deeper{{}, level.first};
      deeper.bounds.reserve(level.bounds.size());
      for (std::size_t i = 0; i < level.bounds.size(); ++i) {
        if (i % kCheckEvery == 0) {
          if (auto s = ctx.Err(); !s) return std::unexpected(s.error());
        }
        std::uint32_t b = level.bounds[i];
        // An empty child repeats its bound, so the earlier answer is reused without a read. The
        // bound n lies past the last node and has no record to read.
        if (i > 0 && b == level.bounds[i - 1]) {
          deeper.bounds.push_back(deeper.bounds.back());
        } else if (b == n) {
          deeper.bounds.push_back(n);
        } else {
          auto l = index.node(b);
          if (!l) return std::unexpected(l.error());
          deeper.bounds.push_back(l->FirstChild);
        }
      }
      // Bounds must not go backwards and each depth lies beyond the one
      // before; a broken tree would otherwise never end.
      if (!std::is_sorted(deeper.bounds.begin(), deeper.bounds.end()) ||
          deeper.bounds.back() > n ||
          (deeper.bounds.front() != deeper.bounds.back() &&
           deeper.bounds.front() < level.bounds.back())) {
        return Fail(CorruptSharedWith());
      }
      levels.push_back(std::move(level));
      level = std::move(deeper);
    }
    r.chains_.push_back(std::move(levels));
  }
  // Sorted for the binary search in group. chains_ keeps the parent first, since the first chain
  // that holds a node belongs to its nearest common ancestor.
  std::sort(r.ancestors_.begin(), r.ancestors_.end());
  return r;
}

// Expects a node outside dir; one inside would come back as dir itself.
Rollup::Place Rollup::group(NodeID x) const {
  if (std::binary_search(ancestors_.begin(), ancestors_.end(), x)) {
    return {x, true};
  }
  for (const auto& levels : chains_) {
    auto it = std::upper_bound(
        levels.begin(), levels.end(), x,
        [](NodeID v, const Level& l) { return v < l.bounds.back(); });
    if (it == levels.end() || x < it->bounds.front()) continue;
    // Equal bounds are passed over: for 18 in {18,18,19,19} the search gives 2, so with first 6
    // the answer is child 7, not the empty child 6.
    auto j = std::upper_bound(it->bounds.begin(), it->bounds.end(), x) -
             it->bounds.begin();
    return {static_cast<NodeID>(it->first + j - 1), false};
  }
  return {x, false};
}

}  // namespace brevane::bvx
