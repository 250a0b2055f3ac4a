#include "kit/scan_pairing.h"

#include <unordered_map>

#include "kit/vtree_check.h"

namespace brevane::kit::ScanTransition {
namespace {

// A parent's number and a child's place key.
struct Place {
  Number parent;
  std::string key;
  friend bool operator==(const Place&, const Place&) = default;
};

struct PlaceHash {
  std::size_t operator()(const Place& p) const noexcept {
    return std::hash<std::string>{}(p.key) ^
           (std::size_t{p.parent} * 0x9E3779B97F4A7C15ull);
  }
};

}  // namespace

std::optional<Pairs> pairScans(const VTree& old, const VTree& current) {
  if (old.nodes.empty() || current.nodes.empty() || brokenInvariant(old) ||
      brokenInvariant(current)) {
    return std::nullopt;
  }
  const Number oldRoot = *old.nodes.number(old.root);
  const Number newRoot = *current.nodes.number(current.root);

  std::unordered_map<std::string_view, Number> byIdent;
  std::unordered_map<Place, Number, PlaceHash> byPlace;
  for (const std::string& id : old.order) {
    if (id == old.root || isRemainder(id)) continue;
    const Number n = *old.nodes.number(id);
    const VNode& node = old.nodes[n];
    if (node.ident) byIdent[*node.ident] = n;
    if (node.parent) {
      byPlace[{*old.nodes.number(*node.parent), node.placeKey()}] = n;
    }
  }

  Pairs out;
  out.toOld.assign(current.nodes.size(), kNone);
  out.toNew.assign(old.nodes.size(), kNone);
  std::vector<char> used(old.nodes.size(), 0);
  out.toOld[newRoot] = oldRoot;
  used[oldRoot] = 1;
  std::vector<Number> walk;
  walk.reserve(current.order.size());
  for (const std::string& id : current.order) {
    if (id == current.root || isRemainder(id)) continue;
    walk.push_back(*current.nodes.number(id));
  }
  for (Number n : walk) {
    const VNode& node = current.nodes[n];
    if (!node.ident) continue;
    auto it = byIdent.find(*node.ident);
    if (it != byIdent.end() && !used[it->second]) {
      used[it->second] = 1;
      out.toOld[n] = it->second;
    }
  }
  for (Number n : walk) {
    if (out.toOld[n] != kNone) continue;
    const VNode& node = current.nodes[n];
    const Number up = *current.nodes.number(*node.parent);
    if (out.toOld[up] == kNone) continue;
    auto it = byPlace.find({out.toOld[up], node.placeKey()});
    if (it == byPlace.end() || used[it->second]) continue;
    const VNode& was = old.nodes[it->second];
    if (node.ident && was.ident && *node.ident != *was.ident) continue;
    used[it->second] = 1;
    out.toOld[n] = it->second;
  }
  out.toNew[oldRoot] = newRoot;
  for (Number n : walk) {
    if (out.toOld[n] != kNone && out.toNew[out.toOld[n]] == kNone) {
      out.toNew[out.toOld[n]] = n;
    }
  }
  return out;
}

}  // namespace brevane::kit::ScanTransition
