// fills: the parents whose remainder may hide items that the other scan
// lists on their own, so the caller can fetch detail before combining.
#include <algorithm>
#include <unordered_map>

#include "app/transition/scan_pairing.h"
#include "app/transition/scan_transition.h"

namespace brevane::kit::ScanTransition {
namespace {

// What one parent's remainder may hide: `floor` is the lowest byte floor among its items, `size`
// the largest item, by which groups are ranked.
struct Group {
  Fill::Side side;
  Number parent;
  double floor = 0;
  double size = 0;
  std::unordered_set<std::string> keys;
};

// Items of `from` that `to` does not list, under a parent it does list
// with a rest row large enough to hold them.
void hidden(const VTree& from, const CheckedTree& fromChecked, const VTree& to,
            const CheckedTree& toChecked, const std::vector<Number>& fromTo,
            Fill::Side side, std::vector<Group>& groups,
            std::unordered_map<Number, std::size_t>& index) {
  for (const Number n : fromChecked.order) {
    if (n == fromChecked.root) continue;
    const VNode& node = from.nodes[n];
    if (node.kind != NodeKind::dir && node.kind != NodeKind::file) continue;
    if (fromTo[n] != kNone) continue;
    // An item counts only when its own parent is paired, so what lies inside an unlisted folder is
    // left to that folder.
    const Number up = fromTo[fromChecked.parent[n]];
    if (up == kNone) continue;
    const double v = sizeOf(node);
    if (!(v > 0)) continue;
    double rest = 0;
    for (const Number kid : toChecked.kids.of(up)) {
      const VNode& child = to.nodes[kid];
      if (child.kind == NodeKind::rest) rest += sizeOf(child);
    }
    if (rest < v * fillFloor) continue;
    // The index holds positions, not pointers, as `groups` may move its elements while it grows.
    auto [at, added] = index.try_emplace(up, groups.size());
    if (added) groups.push_back({side, up, v * fillFloor, v, {}});
    Group& g = groups[at->second];
    // Hidden items of 40 and 8 over a rest of 10 give floor 2 and size 40, so the floor suits the
    // smaller one too.
    g.floor = std::min(g.floor, v * fillFloor);
    g.size = std::max(g.size, v);
    g.keys.insert(node.matchKey());
  }
}

}  // namespace

std::vector<Fill> fills(const VTree& old, const VTree& current, int limit) {
  if (limit <= 0) return {};
  return fills(Pairing(old, current), limit);
}

std::vector<Fill> fills(const Pairing& pairing, int limit) {
  if (limit <= 0) return {};
  const Pairs* pairs = pairing.pairs();
  if (pairs == nullptr) return {};
  const VTree& old = pairing.old();
  const VTree& current = pairing.current();
  std::vector<Group> groups;
  // One index for each tree, since a node number means something only within its own tree; both
  // passes append to the same `groups`.
  std::unordered_map<Number, std::size_t> newSide;
  std::unordered_map<Number, std::size_t> oldSide;
  hidden(old, pairs->old, current, pairs->current, pairs->toNew,
         Fill::Side::current, groups, newSide);
  hidden(current, pairs->current, old, pairs->old, pairs->toOld,
         Fill::Side::old, groups, oldSide);
  // Equal sizes keep the order found, the current side's parents before the old side's.
  std::stable_sort(
      groups.begin(), groups.end(),
      [](const Group& x, const Group& y) { return x.size > y.size; });
  if (groups.size() > static_cast<std::size_t>(limit)) groups.resize(limit);
  std::vector<Fill> out;
  for (Group& g : groups) {
    const VTree& tree = g.side == Fill::Side::old ? old : current;
    const VNode& parent = tree.nodes[g.parent];
    const double size = sizeOf(parent);
    if (!(size > 0)) continue;
    // A floor of 10 under a parent of 100 gives 0.1; the cap is for a floor above the parent's own
    // size.
    out.push_back(
        {g.side, parent.id, std::min(g.floor / size, 1.0), std::move(g.keys)});
  }
  return out;
}

}  // namespace brevane::kit::ScanTransition
