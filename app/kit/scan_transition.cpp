// match, combine and fills: pairing two scans of one root and merging them
// into the two-generation tree the scan move plays.
#include "kit/scan_transition.h"

#include <algorithm>

#include "kit/format.h"
#include "kit/vtree_check.h"
#include "kit/whole_bytes.h"

namespace brevane::kit::ScanTransition {
namespace {

using Pairing = std::unordered_map<std::string, std::string>;

bool isRemainder(const std::string& id) { return id.ends_with("/rest:"); }

double sizeOf(const VNode& node) { return node.a.empty() ? 0 : node.a.back(); }

// A parent's id and a child's place key as one key.
std::string placeUnder(const std::string& parent, const VNode& node) {
  return std::to_string(parent.size()) + ":" + parent + node.placeKey();
}

bool usable(const VTree& tree) { return !brokenInvariant(tree).has_value(); }

bool onlyRemainders(const VNode& node) {
  return std::ranges::all_of(node.kids, isRemainder);
}

// Old id to new id, for new ids in the new tree's order.
Pairing inverted(const Pairing& pairing, const VTree& current) {
  Pairing out;
  for (const std::string& id : current.order) {
    if (auto it = pairing.find(id); it != pairing.end()) {
      out.try_emplace(it->second, id);
    }
  }
  return out;
}

const std::string* find(const Pairing& pairing, const std::string& id) {
  auto it = pairing.find(id);
  return it == pairing.end() ? nullptr : &it->second;
}

const std::string* find(const Pairing& pairing,
                        const std::optional<std::string>& id) {
  return id ? find(pairing, *id) : nullptr;
}

Pairing pair(const VTree& old, const VTree& current) {
  std::unordered_map<std::string, std::string> byIdent;
  std::unordered_map<std::string, std::string> byPlace;
  for (const std::string& id : old.order) {
    if (id == old.root || isRemainder(id)) continue;
    const VNode& node = old[id];
    if (node.ident) byIdent[*node.ident] = id;
    if (node.parent) byPlace[placeUnder(*node.parent, node)] = id;
  }
  Pairing out{{current.root, old.root}};
  std::unordered_set<std::string> used{old.root};
  for (const std::string& id : current.order) {
    if (id == current.root || isRemainder(id)) continue;
    const VNode& node = current[id];
    if (!node.ident) continue;
    auto it = byIdent.find(*node.ident);
    if (it != byIdent.end() && used.insert(it->second).second) {
      out.emplace(id, it->second);
    }
  }
  for (const std::string& id : current.order) {
    if (id == current.root || isRemainder(id) || out.contains(id)) continue;
    const VNode& node = current[id];
    const std::string* up = find(out, node.parent);
    if (up == nullptr) continue;
    auto it = byPlace.find(placeUnder(*up, node));
    if (it == byPlace.end() || used.contains(it->second)) continue;
    const VNode& was = old[it->second];
    if (node.ident && was.ident && *node.ident != *was.ident) continue;
    used.insert(it->second);
    out.emplace(id, it->second);
  }
  return out;
}

// The merging walk of combine over the new tree.
struct Merge {
  const VTree& old;
  const VTree& current;
  const Pairing& pairing;
  Combined out;
  struct Correction {
    std::string id;
    double add;
  };
  std::vector<Correction> corrections;

  void store(VNode node, Kind kind) {
    out.kind[node.id] = kind;
    out.tree.order.push_back(node.id);
    if (node.parent) out.tree.nodes.find(*node.parent)->kids.push_back(node.id);
    out.tree.nodes.insert(std::move(node));
  }

  VNode copyOf(const VNode& n, const std::string* parent, double before) {
    VNode copy = n;
    copy.parent = parent ? std::optional(*parent) : std::nullopt;
    copy.kids.clear();
    copy.a = {before, sizeOf(n)};
    return copy;
  }

  void root() {
    const VNode& top = current[current.root];
    const std::string* o = find(pairing, current.root);
    const VNode* was = o ? old.nodes.find(*o) : nullptr;
    Kind kind = was ? Kind::kept : Kind::newItem;
    const bool asIs = top.measuredAt && was != nullptr && was->unmeasured;
    const double after = sizeOf(top);
    const double before = asIs ? after : (was ? sizeOf(*was) : 0);
    if (asIs) corrections.push_back({top.id, after - sizeOf(*was)});
    store(copyOf(top, nullptr, before), kind);
    walk(top, false, asIs);
  }

  // Copies the children of n (already stored) and everything below them.
  void walk(const VNode& n, bool movedIn, bool asIs) {
    struct Item {
      const VNode* node;
      bool movedIn;
      bool asIs;
    };
    std::vector<Item> stack;
    auto pushKids = [&](const VNode& at, bool m, bool s) {
      for (auto it = at.kids.rbegin(); it != at.kids.rend(); ++it) {
        if (!isRemainder(*it)) stack.push_back({&current[*it], m, s});
      }
    };
    pushKids(n, movedIn, asIs);
    while (!stack.empty()) {
      Item item = stack.back();
      stack.pop_back();
      auto [m, s] = copy(*item.node, item.movedIn, item.asIs);
      pushKids(*item.node, m, s);
    }
  }

  // Stores node N under its parent; gives the flags its children get.
  std::pair<bool, bool> copy(const VNode& n, bool movedIn, bool asIs) {
    const std::string* o = find(pairing, n.id);
    const VNode* was = o ? &old[*o] : nullptr;
    Kind kind = Kind::kept;
    bool nextAsIs = asIs;
    bool nextMoved = movedIn;
    if (was != nullptr) {
      const std::string* up = find(pairing, n.parent);
      const bool inPlace =
          (up == nullptr && !was->parent) ||
          (up != nullptr && was->parent && *up == *was->parent);
      if (!inPlace) nextMoved = true;
      if (!asIs) {
        kind = nextMoved ? Kind::moved : Kind::kept;
        nextAsIs = n.measuredAt && was->unmeasured && !nextMoved;
      }
    } else if (!asIs) {
      const std::string* p = find(pairing, n.parent);
      const VNode* pw = p ? old.nodes.find(*p) : nullptr;
      const bool newlyDetailed =
          pw != nullptr && onlyRemainders(*pw) && sizeOf(*pw) > 0;
      kind = newlyDetailed ? Kind::kept : Kind::newItem;
      nextAsIs = newlyDetailed;
    }
    const double after = sizeOf(n);
    double before = 0;
    if (nextAsIs) {
      before = after;
    } else if (was != nullptr && !nextMoved) {
      before = sizeOf(*was);
    }
    if (nextAsIs && !asIs && was != nullptr) {
      corrections.push_back({n.id, after - sizeOf(*was)});
    }
    store(copyOf(n, &*n.parent, before), kind);
    return {nextMoved, nextAsIs};
  }

  void correct() {
    for (const Correction& c : corrections) {
      const VNode* at = out.tree.nodes.find(c.id);
      for (VNode* up = at ? out.tree.nodes.find(*at->parent) : nullptr;
           up != nullptr;
           up = up->parent ? out.tree.nodes.find(*up->parent) : nullptr) {
        up->a[0] += c.add;
      }
    }
  }

  void ghosts(const Pairing& back) {
    for (const std::string& id : old.order) {
      if (id == old.root || isRemainder(id)) continue;
      const VNode& x = old[id];
      const std::string* np = find(back, x.parent);
      if (np == nullptr) continue;
      auto npKind = out.kind.find(*np);
      if (npKind == out.kind.end() ||
          (npKind->second != Kind::kept && *np != current.root)) {
        continue;
      }
      if (onlyRemainders(current[*np])) continue;
      const std::string* y = find(back, id);
      std::string ghost;
      Kind kind = Kind::deleted;
      if (y == nullptr) {
        ghost = "gone:" + id;
      } else {
        auto yKind = out.kind.find(*y);
        if (yKind == out.kind.end() || yKind->second != Kind::moved) continue;
        const std::string* yUp = find(pairing, current[*y].parent);
        if (yUp != nullptr && *yUp == *x.parent) continue;
        ghost = "away:" + id;
        kind = Kind::movedAway;
      }
      if (out.tree.nodes.contains(ghost)) continue;
      VNode node(ghost, x.name, *np, {sizeOf(x), 0});
      node.rawName = x.rawName;
      node.kind = x.kind;
      node.rest = x.rest;
      store(std::move(node), kind);
    }
  }

  void summarise() {
    const VTree& t = out.tree;
    const VNode& top = t[t.root];
    out.net = (top.a.back() - top.a.front()) * t.unit;
    double most = 0;
    for (const std::string& id : t.order) {
      auto k = out.kind.find(id);
      const VNode& node = t[id];
      if (k == out.kind.end() || node.kind != NodeKind::dir) continue;
      if (k->second != Kind::kept && k->second != Kind::deleted) continue;
      most = std::max(most, node.a[0] - node.a[1]);
    }
    int deepest = -1;
    const VNode* label = nullptr;
    for (const std::string& id : t.order) {
      auto k = out.kind.find(id);
      if (k == out.kind.end()) continue;
      const VNode& node = t[id];
      if (k->second == Kind::deleted &&
          (label == nullptr || node.a[0] > label->a[0])) {
        label = &node;
      }
      const double freed = node.a[0] - node.a[1];
      if (most > 0 && node.kind == NodeKind::dir && freed > 0 &&
          freed >= 0.9 * most &&
          (k->second == Kind::kept || k->second == Kind::deleted)) {
        const int depth = t.depth.find(id).value_or(0);
        if (depth > deepest) {
          deepest = depth;
          out.biggestFreed = id;
        }
      }
    }
    if (label != nullptr) {
      out.freedLabel = FreedLabel{
          label->id,
          "\u2212" + Format::size(wholeBytes(label->a[0] * t.unit)) + " freed"};
    }
  }
};

}  // namespace

std::unordered_map<std::string, std::string> match(const VTree& old,
                                                   const VTree& current) {
  if (!usable(old) || !usable(current) || old.nodes.empty() ||
      current.nodes.empty()) {
    return {};
  }
  return pair(old, current);
}

Combined combine(const VTree& old, const VTree& current) {
  if (!usable(old) || !usable(current) || old.nodes.empty() ||
      current.nodes.empty()) {
    return {};
  }
  const Pairing pairing = pair(old, current);
  Merge merge{old, current, pairing, {}, {}};
  merge.out.tree.root = current.root;
  merge.out.tree.unit = current.unit;
  merge.root();
  merge.correct();
  merge.ghosts(inverted(pairing, current));
  merge.out.tree.finish(VTree::restRemainder, 0);
  merge.summarise();
  return std::move(merge.out);
}

}  // namespace brevane::kit::ScanTransition
