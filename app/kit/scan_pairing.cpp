/*
 * Pairs the nodes of two scans in two passes over the new tree, first by identity, then by place
 * under an already paired parent. Both passes share `used`, which lets an old node be taken once.
 * The result maps numbers both ways, with kNone for a node without a partner.
 */
#include "kit/scan_pairing.h"

#include <string>
#include <string_view>

#include "kit/vtree_check.h"

namespace brevane::kit::ScanTransition {
namespace {

// A child's place: its parent's number, its kind and its name's bytes, as
// one key. Equal places are equal place keys (the place key spells the
// kind and the bytes without loss), without building the key's text.
std::string_view placeOf(std::string& buffer, Number parent,
                         const VNode& node) {
  // The view returned points into buffer, so it holds until the next call with the same buffer.
  buffer.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
  buffer += static_cast<char>(node.kind);
  buffer += node.rawName;
  return buffer;
}

// Sets key to n, the last one given winning.
void put(IdIndex& index, std::string_view key, Number n) {
  if (!index.tryEmplace(key, n)) index.assign(key, n);
}

std::optional<Number> get(const IdIndex& index, std::string_view key) {
  auto it = index.find(key);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<Pairs> pairScans(const VTree& old, const VTree& current) {
  Pairs out;
  // The invariant checks also fill in the root, order and parent numbers that everything below
  // reads, so they must run first.
  if (old.nodes.empty() || current.nodes.empty() ||
      brokenInvariant(old, out.old) || brokenInvariant(current, out.current)) {
    return std::nullopt;
  }
  const Number oldRoot = out.old.root;
  const Number newRoot = out.current.root;

  IdIndex byIdent;
  IdIndex byPlace;
  byIdent.reserve(old.nodes.size());
  byPlace.reserve(old.nodes.size());
  std::string buffer;
  for (std::size_t i = 0; i < old.order.size(); ++i) {
    const Number n = out.old.order[i];
    if (n == oldRoot || isRemainder(old.order[i])) continue;
    const VNode& node = old.nodes[n];
    if (node.ident) put(byIdent, *node.ident, n);
    put(byPlace, placeOf(buffer, out.old.parent[n], node), n);
  }

  out.toOld.assign(current.nodes.size(), kNone);
  out.toNew.assign(old.nodes.size(), kNone);
  std::vector<char> used(old.nodes.size(), 0);
  // The roots are paired outright, whatever their names or identities, which gives the place pass
  // its starting point.
  out.toOld[newRoot] = oldRoot;
  used[oldRoot] = 1;
  std::vector<Number> walk;
  walk.reserve(current.order.size());
  for (std::size_t i = 0; i < current.order.size(); ++i) {
    const Number n = out.current.order[i];
    if (n == newRoot || isRemainder(current.order[i])) continue;
    walk.push_back(n);
  }
  // Identity goes first so that a renamed or moved node keeps its partner before another node can
  // claim its old place. If two new nodes share an identity, the first in order wins.
  for (Number n : walk) {
    const VNode& node = current.nodes[n];
    if (!node.ident) continue;
    const std::optional<Number> o = get(byIdent, *node.ident);
    if (o && !used[*o]) {
      used[*o] = 1;
      out.toOld[n] = *o;
    }
  }
  for (Number n : walk) {
    if (out.toOld[n] != kNone) continue;
    const VNode& node = current.nodes[n];
    const Number up = out.current.parent[n];
    // A place is looked up under the old partner of the parent. A parent paired in this same pass
    // helps its children just when it comes before them in the order.
    if (out.toOld[up] == kNone) continue;
    const std::optional<Number> o =
        get(byPlace, placeOf(buffer, out.toOld[up], node));
    if (!o || used[*o]) continue;
    const VNode& was = old.nodes[*o];
    // Two known, differing identities mean another item took over the name, so they stay unpaired;
    // if either is missing, the place is enough.
    if (node.ident && was.ident && *node.ident != *was.ident) continue;
    used[*o] = 1;
    out.toOld[n] = *o;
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
