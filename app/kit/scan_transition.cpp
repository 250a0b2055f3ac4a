// match, combine and fills: pairing two scans of one root and merging them
// into the two-generation tree the scan move plays.
#include "kit/scan_transition.h"

#include <algorithm>

#include "kit/format.h"
#include "kit/scan_pairing.h"
#include "kit/whole_bytes.h"

namespace brevane::kit::ScanTransition {
namespace {

bool onlyRemainders(const VNode& node) {
  return std::ranges::all_of(node.kids, isRemainder);
}

// The merging walk of combine. The merged tree starts as a copy of the new
// tree's table (its id index shared, nothing hashed): each copied node
// only gets its two sizes and loses its remainders, and the nodes the walk
// does not reach (remainders and what is below them) are taken out. Kinds
// and parents are kept by new node number, and `stored` lists the merged
// nodes in the order the walk met them, ghosts last.
struct Merge {
  const VTree& old;
  const VTree& current;
  const Pairs& pairs;
  Combined out;
  std::vector<Kind> kinds;    // by new number
  std::vector<char> reached;  // by new number
  // By new number: its node's number in the merged table, which taking
  // nodes out changes.
  std::vector<Number> mergedOf;
  // The new node stored at each merged number, kNone for a ghost.
  std::vector<Number> newAt;
  // New numbers in the order the walk met them.
  std::vector<Number> walked;
  // Merged numbers in the order they were stored, and their kinds.
  std::vector<Number> stored;
  std::vector<Kind> storedKinds;
  struct Correction {
    Number node;  // new number
    double add;
  };
  std::vector<Correction> corrections;

  // Sets new node n's sizes and lists it; its kids are filtered later.
  void keep(Number n, double before, Kind kind) {
    VNode& node = out.tree.nodes[n];
    const double after = sizeOf(node);
    node.a = {before, after};
    out.tree.order.push_back(node.id);
    kinds[n] = kind;
    reached[n] = 1;
    walked.push_back(n);
  }

  void root() {
    const std::size_t count = current.nodes.size();
    out.tree.nodes = current.nodes;
    kinds.assign(count, Kind::kept);
    reached.assign(count, 0);
    out.tree.order.reserve(count + old.nodes.size() / 8);
    walked.reserve(count);
    const Number top = pairs.current.root;
    const VNode& node = current.nodes[top];
    const VNode& was = old.nodes[pairs.toOld[top]];
    const bool asIs = node.measuredAt && was.unmeasured;
    const double after = sizeOf(node);
    const double before = asIs ? after : sizeOf(was);
    keep(top, before, Kind::kept);
    out.tree.nodes[top].parent.reset();
    if (asIs) corrections.push_back({top, after - sizeOf(was)});
    walk(top, asIs);
  }

  // Keeps the children of top (already kept) and everything below.
  void walk(Number top, bool asIs) {
    struct Item {
      Number node;
      Number up;
      bool movedIn;
      bool asIs;
    };
    std::vector<Item> stack;
    auto pushKids = [&](Number at, bool m, bool s) {
      const auto& kids = current.nodes[at].kids;
      const std::span<const Number> numbers = pairs.current.kids.of(at);
      for (std::size_t i = kids.size(); i-- > 0;) {
        if (!isRemainder(kids[i])) stack.push_back({numbers[i], at, m, s});
      }
    };
    pushKids(top, false, asIs);
    while (!stack.empty()) {
      const Item item = stack.back();
      stack.pop_back();
      auto [m, s] = copy(item.node, item.up, item.movedIn, item.asIs);
      pushKids(item.node, m, s);
    }
  }

  // Keeps new node n under new node up; gives the flags its children get.
  std::pair<bool, bool> copy(Number n, Number up, bool movedIn, bool asIs) {
    const VNode& node = current.nodes[n];
    const Number o = pairs.toOld[n];
    const VNode* was = o == kNone ? nullptr : &old.nodes[o];
    const Number upOld = pairs.toOld[up];
    Kind kind = Kind::kept;
    bool nextAsIs = asIs;
    bool nextMoved = movedIn;
    if (was != nullptr) {
      // Under the node paired with its new parent (by number: the check
      // found each old node's parent).
      const bool inPlace = pairs.old.parent[o] == upOld;
      if (!inPlace) nextMoved = true;
      if (!asIs) {
        kind = nextMoved ? Kind::moved : Kind::kept;
        nextAsIs = node.measuredAt && was->unmeasured && !nextMoved;
      }
    } else if (!asIs) {
      const VNode* pw = upOld == kNone ? nullptr : &old.nodes[upOld];
      const bool newlyDetailed =
          pw != nullptr && onlyRemainders(*pw) && sizeOf(*pw) > 0;
      kind = newlyDetailed ? Kind::kept : Kind::newItem;
      nextAsIs = newlyDetailed;
    }
    const double after = sizeOf(node);
    double before = 0;
    if (nextAsIs) {
      before = after;
    } else if (was != nullptr && !nextMoved) {
      before = sizeOf(*was);
    }
    keep(n, before, kind);
    if (nextAsIs && !asIs && was != nullptr) {
      corrections.push_back({n, after - sizeOf(*was)});
    }
    return {nextMoved, nextAsIs};
  }

  void correct() {
    const std::vector<Number>& parent = pairs.current.parent;
    for (const Correction& c : corrections) {
      for (Number up = parent[c.node]; up != NodeTable::kMissing;
           up = parent[up]) {
        out.tree.nodes[up].a[0] += c.add;
      }
    }
  }

  // Drops the remainders from the kept nodes' kids and takes the nodes the
  // walk did not reach out of the table, following the numbers the table
  // gives its last node as it fills each gap.
  void prune() {
    const auto count = static_cast<Number>(current.nodes.size());
    mergedOf.resize(count);
    newAt.resize(count);
    for (Number n = 0; n < count; ++n) {
      mergedOf[n] = n;
      newAt[n] = n;
    }
    for (Number n = 0; n < count; ++n) {
      if (reached[n]) {
        std::erase_if(out.tree.nodes[mergedOf[n]].kids, isRemainder);
        continue;
      }
      const Number gone = mergedOf[n];
      const auto last = static_cast<Number>(out.tree.nodes.size() - 1);
      out.tree.nodes.erase(current.nodes[n].id);
      if (gone != last) {
        newAt[gone] = newAt[last];
        mergedOf[newAt[gone]] = gone;
      }
      newAt.pop_back();
      mergedOf[n] = kNone;
    }
    stored.reserve(walked.size() + old.nodes.size() / 8);
    storedKinds.reserve(stored.capacity());
    for (const Number n : walked) {
      stored.push_back(mergedOf[n]);
      storedKinds.push_back(kinds[n]);
    }
  }

  // Stores a ghost under the merged node up.
  void store(VNode node, Kind kind, Number up) {
    const auto n = static_cast<Number>(out.tree.nodes.size());
    out.tree.order.push_back(node.id);
    out.tree.nodes[up].kids.push_back(node.id);
    out.tree.nodes.insert(std::move(node));
    stored.push_back(n);
    newAt.push_back(kNone);
    storedKinds.push_back(kind);
  }

  void ghosts() {
    const Number newRoot = pairs.current.root;
    for (std::size_t i = 0; i < old.order.size(); ++i) {
      const std::string& id = old.order[i];
      const Number self = pairs.old.order[i];
      if (self == pairs.old.root || isRemainder(id)) continue;
      const VNode& x = old.nodes[self];
      const Number p = pairs.old.parent[self];
      const Number np = pairs.toNew[p];
      if (np == kNone || !reached[np]) continue;
      if (kinds[np] != Kind::kept && np != newRoot) continue;
      if (onlyRemainders(current.nodes[np])) continue;
      const Number y = pairs.toNew[self];
      std::string ghost;
      Kind kind = Kind::deleted;
      if (y == kNone) {
        ghost = "gone:" + id;
      } else {
        if (!reached[y] || kinds[y] != Kind::moved) continue;
        const Number yUp = pairs.current.parent[y];
        if (yUp != kNone && pairs.toOld[yUp] == p) continue;
        ghost = "away:" + id;
        kind = Kind::movedAway;
      }
      if (out.tree.nodes.contains(ghost)) continue;
      VNode node(ghost, x.name, current.nodes[np].id, {sizeOf(x), 0});
      node.rawName = x.rawName;
      node.kind = x.kind;
      node.rest = x.rest;
      store(std::move(node), kind, mergedOf[np]);
    }
  }

  void summarise() {
    const VTree& t = out.tree;
    const VNode& top = t[t.root];
    out.net = (top.a.back() - top.a.front()) * t.unit;
    // The remainders finish added are not among the stored nodes.
    auto candidate = [&](std::size_t k) {
      const Kind kind = storedKinds[k];
      return t.nodes[stored[k]].kind == NodeKind::dir &&
             (kind == Kind::kept || kind == Kind::deleted);
    };
    double most = 0;
    for (std::size_t k = 0; k < stored.size(); ++k) {
      const VNode& node = t.nodes[stored[k]];
      if (candidate(k)) most = std::max(most, node.a[0] - node.a[1]);
    }
    int deepest = -1;
    const VNode* label = nullptr;
    for (std::size_t k = 0; k < stored.size(); ++k) {
      const VNode& node = t.nodes[stored[k]];
      if (storedKinds[k] == Kind::deleted &&
          (label == nullptr || node.a[0] > label->a[0])) {
        label = &node;
      }
      const double freed = node.a[0] - node.a[1];
      if (most > 0 && freed > 0 && freed >= 0.9 * most && candidate(k)) {
        const int depth = std::max(t.links.depth[stored[k]], 0);
        if (depth > deepest) {
          deepest = depth;
          out.biggestFreed = node.id;
        }
      }
    }
    if (label != nullptr) {
      out.freedLabel = FreedLabel{
          label->id,
          "\u2212" + Format::size(wholeBytes(label->a[0] * t.unit)) + " freed"};
    }
    out.kind.reserve(stored.size());
    for (std::size_t k = 0; k < stored.size(); ++k) {
      out.kind.emplace(t.nodes[stored[k]].id, storedKinds[k]);
    }
  }
};

}  // namespace

std::unordered_map<std::string, std::string> match(const VTree& old,
                                                   const VTree& current) {
  std::unordered_map<std::string, std::string> out;
  const std::optional<Pairs> pairs = pairScans(old, current);
  if (!pairs) return out;
  out.reserve(current.nodes.size());
  for (Number n = 0; n < pairs->toOld.size(); ++n) {
    if (pairs->toOld[n] != kNone) {
      out.emplace(current.nodes[n].id, old.nodes[pairs->toOld[n]].id);
    }
  }
  return out;
}

Combined combine(const VTree& old, const VTree& current) {
  const std::optional<Pairs> pairs = pairScans(old, current);
  if (!pairs) return {};
  Merge merge{old, current, *pairs};
  merge.out.tree.root = current.root;
  merge.out.tree.unit = current.unit;
  merge.root();
  merge.correct();
  merge.prune();
  merge.ghosts();
  merge.out.tree.finish(VTree::restRemainder, 0);
  merge.summarise();
  return std::move(merge.out);
}

}  // namespace brevane::kit::ScanTransition
