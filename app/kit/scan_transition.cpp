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

// The merging walk of combine over the new tree, by node number: merged
// nodes are numbered in the order they are stored.
struct Merge {
  const VTree& old;
  const VTree& current;
  const Pairs& pairs;
  Combined out;
  std::vector<Kind> kinds;       // by merged number
  std::vector<Number> mergedUp;  // by merged number: the parent's
  std::vector<Number> mergedOf;  // by new number
  struct Correction {
    Number merged;
    double add;
  };
  std::vector<Correction> corrections;

  Number store(VNode node, Kind kind, Number up) {
    const auto n = static_cast<Number>(out.tree.nodes.size());
    out.tree.order.push_back(node.id);
    if (up != kNone) out.tree.nodes[up].kids.push_back(node.id);
    out.tree.nodes.insert(std::move(node));
    kinds.push_back(kind);
    mergedUp.push_back(up);
    return n;
  }

  VNode copyOf(const VNode& n, double before) const {
    VNode copy = withoutKids(n);
    copy.a = {before, sizeOf(n)};
    return copy;
  }

  void root() {
    mergedOf.assign(current.nodes.size(), kNone);
    const Number top = pairs.current.root;
    const VNode& node = current.nodes[top];
    const VNode& was = old.nodes[pairs.toOld[top]];
    const bool asIs = node.measuredAt && was.unmeasured;
    const double after = sizeOf(node);
    const double before = asIs ? after : sizeOf(was);
    VNode copy = copyOf(node, before);
    copy.parent.reset();
    mergedOf[top] = store(std::move(copy), Kind::kept, kNone);
    if (asIs) corrections.push_back({mergedOf[top], after - sizeOf(was)});
    walk(top, asIs);
  }

  // Copies the children of top (already stored) and everything below.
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

  // Stores new node n under the copy of new node up; gives the flags its
  // children get.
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
    mergedOf[n] = store(copyOf(node, before), kind, mergedOf[up]);
    if (nextAsIs && !asIs && was != nullptr) {
      corrections.push_back({mergedOf[n], after - sizeOf(*was)});
    }
    return {nextMoved, nextAsIs};
  }

  void correct() {
    for (const Correction& c : corrections) {
      for (Number up = mergedUp[c.merged]; up != kNone; up = mergedUp[up]) {
        out.tree.nodes[up].a[0] += c.add;
      }
    }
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
      if (np == kNone || mergedOf[np] == kNone) continue;
      if (kinds[mergedOf[np]] != Kind::kept && np != newRoot) continue;
      if (onlyRemainders(current.nodes[np])) continue;
      const Number y = pairs.toNew[self];
      std::string ghost;
      Kind kind = Kind::deleted;
      if (y == kNone) {
        ghost = "gone:" + id;
      } else {
        if (mergedOf[y] == kNone || kinds[mergedOf[y]] != Kind::moved) continue;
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
    // Nodes numbered past the kinds are the remainders finish added.
    auto candidate = [&](Number i) {
      const VNode& node = t.nodes[i];
      return node.kind == NodeKind::dir &&
             (kinds[i] == Kind::kept || kinds[i] == Kind::deleted);
    };
    double most = 0;
    for (Number i = 0; i < kinds.size(); ++i) {
      if (candidate(i))
        most = std::max(most, t.nodes[i].a[0] - t.nodes[i].a[1]);
    }
    int deepest = -1;
    const VNode* label = nullptr;
    for (Number i = 0; i < kinds.size(); ++i) {
      const VNode& node = t.nodes[i];
      if (kinds[i] == Kind::deleted &&
          (label == nullptr || node.a[0] > label->a[0])) {
        label = &node;
      }
      const double freed = node.a[0] - node.a[1];
      if (most > 0 && freed > 0 && freed >= 0.9 * most && candidate(i)) {
        const int depth = std::max(t.links.depth[i], 0);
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
    out.kind.reserve(kinds.size());
    for (Number i = 0; i < kinds.size(); ++i) {
      out.kind.emplace(t.nodes[i].id, kinds[i]);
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
  Merge merge{old, current, *pairs, {}, {}, {}, {}, {}};
  merge.out.tree.root = current.root;
  merge.out.tree.unit = current.unit;
  merge.out.tree.nodes.reserve(current.nodes.size() + old.nodes.size() / 8);
  merge.root();
  merge.correct();
  merge.ghosts();
  merge.out.tree.finish(VTree::restRemainder, 0);
  merge.summarise();
  return std::move(merge.out);
}

}  // namespace brevane::kit::ScanTransition
