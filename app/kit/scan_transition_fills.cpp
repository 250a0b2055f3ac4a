// fills: the parents whose remainder may hide items that the other scan
// lists on their own, so the caller can fetch detail before combining.
#include <algorithm>

#include "kit/scan_transition.h"
#include "kit/vtree_check.h"

namespace brevane::kit::ScanTransition {
namespace {

double sizeOf(const VNode& node) { return node.a.empty() ? 0 : node.a.back(); }

// What one parent's rest row may hide: floor comes from the smallest such item, size is the
// largest single item, not their sum.
struct Group {
  Fill::Side side;
  std::string parent;
  double floor = 0;
  double size = 0;
  std::unordered_set<std::string> keys;
};

// Items of `from` that `to` does not list, under a parent it does list
// with a rest row large enough to hold them.
void hidden(const VTree& from, const VTree& to,
            const std::unordered_map<std::string, std::string>& fromTo,
            Fill::Side side, std::vector<Group>& groups,
            std::unordered_map<std::string, std::size_t>& index) {
  for (const std::string& id : from.order) {
    if (id == from.root) continue;
    const VNode& node = from[id];
    if (node.kind != NodeKind::dir && node.kind != NodeKind::file) continue;
    if (fromTo.contains(id) || !node.parent) continue;
    auto up = fromTo.find(*node.parent);
    if (up == fromTo.end()) continue;
    const double v = sizeOf(node);
    // Written this way round, the test also drops a NaN size.
    if (!(v > 0)) continue;
    double rest = 0;
    for (const std::string& kid : to[up->second].kids) {
      const VNode& child = to[kid];
      if (child.kind == NodeKind::rest) rest += sizeOf(child);
    }
    // The rest rows together must reach fillFloor times the item's size, or the item cannot be
    // among them.
    if (rest < v * fillFloor) continue;
    // The side goes into the key because both trees may use the same id for a parent. The value
    // stored is the position the new group is about to take.
    auto [at, added] = index.try_emplace(
        std::to_string(static_cast<int>(side)) + up->second, groups.size());
    if (added) {
      groups.push_back({side, up->second, v * fillFloor, v, {}});
    }
    Group& g = groups[at->second];
    g.floor = std::min(g.floor, v * fillFloor);
    g.size = std::max(g.size, v);
    g.keys.insert(node.matchKey());
  }
}

}  // namespace

std::vector<Fill> fills(const VTree& old, const VTree& current, int limit) {
  if (limit <= 0) return {};
  const auto toOld = match(old, current);
  // A successful pairing holds at least the two roots, so an empty map means the scans could not
  // be paired.
  if (toOld.empty()) return {};
  std::unordered_map<std::string, std::string> toNew;
  for (const std::string& id : current.order) {
    if (auto it = toOld.find(id); it != toOld.end()) {
      toNew.try_emplace(it->second, id);
    }
  }
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> index;
  // Items of the old scan ask for detail in the current one, and the next call does the reverse.
  hidden(old, current, toNew, Fill::Side::current, groups, index);
  hidden(current, old, toOld, Fill::Side::old, groups, index);
  // Largest hidden item first, so the cut to limit drops the least important parents; ties keep
  // the order in which they were found.
  std::stable_sort(
      groups.begin(), groups.end(),
      [](const Group& x, const Group& y) { return x.size > y.size; });
  if (groups.size() > static_cast<std::size_t>(limit)) groups.resize(limit);
  std::vector<Fill> out;
  for (Group& g : groups) {
    const VTree& tree = g.side == Fill::Side::old ? old : current;
    const double size = sizeOf(tree[g.parent]);
    // Avoids dividing by zero below. This comes after the cut, so the result may hold fewer than
    // limit entries.
    if (!(size > 0)) continue;
    // The floor becomes a share of the parent: a floor of 50 under a parent of 1000 gives 0.05,
    // and anything above the whole is capped at 1.
    out.push_back(
        {g.side, g.parent, std::min(g.floor / size, 1.0), std::move(g.keys)});
  }
  return out;
}

}  // namespace brevane::kit::ScanTransition
