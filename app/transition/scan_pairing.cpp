#include "app/transition/scan_pairing.h"

#include <memory>
#include <string>
#include <string_view>

#include "app/transition/scan_pairing_index.h"
#include "app/transition/scan_transition.h"
#include "app/tree/vtree_check.h"

namespace brevane::kit::ScanTransition {
namespace {

// A child's place: its parent's number, its kind and its name's bytes,
// from the hash of those bytes. Equal places are equal place keys (the
// place key spells the kind and the bytes without loss), without building
// the key's text.
std::uint64_t placeHash(Number parent, NodeKind kind, std::uint64_t name) {
  std::uint64_t h =
      name ^ ((std::uint64_t{parent} << 8) | static_cast<std::uint8_t>(kind));
  // The finaliser of splitmix64: parent and kind reach every bit.
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

// How many items ahead a walk fetches the slot it will probe: a large
// tree's index is larger than the caches, and the loads of a few probes
// then overlap instead of waiting one after the other.
constexpr std::size_t kAhead = 8;

}  // namespace

Pairing::Pairing(const VTree& old, const VTree& current)
    : old_(&old), current_(&current) {
  if (std::optional<Pairs> found = pairScans(old, current)) {
    pairs_ = std::make_unique<const Pairs>(std::move(*found));
  }
}

Pairing::Pairing(Pairing&&) noexcept = default;
Pairing& Pairing::operator=(Pairing&&) noexcept = default;
Pairing::~Pairing() = default;

std::optional<Pairs> pairScans(const VTree& old, const VTree& current) {
  if (old.nodes.empty() || current.nodes.empty()) return std::nullopt;
  // Each tree's check, remembered by the tree: the scan move pairs the
  // same trees for its fills and again for the combine.
  const std::shared_ptr<const CheckMemo> oldCheck = rememberedCheck(old);
  if (oldCheck->broken) return std::nullopt;
  const std::shared_ptr<const CheckMemo> newCheck = rememberedCheck(current);
  if (newCheck->broken) return std::nullopt;
  Pairs out(oldCheck, newCheck);
  const Number oldRoot = out.old.root;
  const Number newRoot = out.current.root;

  const std::vector<Number>& oldParent = out.old.parent;
  auto sameIdent = [&](const SharedText& ident) {
    return [&](Number m) {
      const std::optional<SharedText>& was = old.nodes[m].ident;
      return was && *was == ident;
    };
  };
  auto samePlace = [&](Number parent, const VNode& node) {
    return [&, parent](Number m) {
      const VNode& was = old.nodes[m];
      return oldParent[m] == parent && was.kind == node.kind &&
             was.rawName == node.rawName;
    };
  };
  // The old nodes that can be paired, in order, with the hashes of their
  // identities and places. Hashes come from the texts, which keep a long
  // text's once made. Arrays written in full are left unfilled until then:
  // filling a large one first cost as much as the writes.
  const std::size_t oldCount = old.nodes.size();
  auto listed = std::make_unique_for_overwrite<Number[]>(oldCount);
  auto identHash = std::make_unique_for_overwrite<std::uint64_t[]>(oldCount);
  auto placeHashes = std::make_unique_for_overwrite<std::uint64_t[]>(oldCount);
  std::size_t listedCount = 0;
  std::size_t identCount = 0;
  for (const Number n : out.old.order) {
    if (n == oldRoot || out.old.rest[n]) continue;
    const VNode& node = old.nodes[n];
    listed[listedCount] = n;
    if (node.ident) {
      identHash[listedCount] = node.ident->hash();
      ++identCount;
    }
    placeHashes[listedCount] =
        placeHash(oldParent[n], node.kind, node.rawName.hash());
    ++listedCount;
  }
  PairingIndex byIdent(identCount);
  PairingIndex byPlace(listedCount);
  for (std::size_t i = 0; i < listedCount; ++i) {
    if (i + kAhead < listedCount) {
      if (old.nodes[listed[i + kAhead]].ident) {
        byIdent.prefetch(identHash[i + kAhead]);
      }
      byPlace.prefetch(placeHashes[i + kAhead]);
    }
    const Number n = listed[i];
    const VNode& node = old.nodes[n];
    if (node.ident) byIdent.put(identHash[i], n, sameIdent(*node.ident));
    byPlace.put(placeHashes[i], n, samePlace(oldParent[n], node));
  }

  out.toOld.assign(current.nodes.size(), kNone);
  out.toNew.assign(oldCount, kNone);
  std::vector<char> used(oldCount, 0);
  out.toOld[newRoot] = oldRoot;
  used[oldRoot] = 1;
  // The new nodes that can be paired, in order, and the hashes of their
  // identities (0 without one).
  const std::size_t newCount = current.nodes.size();
  auto walk = std::make_unique_for_overwrite<Number[]>(newCount);
  auto walkIdent = std::make_unique_for_overwrite<std::uint64_t[]>(newCount);
  std::size_t walkCount = 0;
  for (const Number n : out.current.order) {
    if (n == newRoot || out.current.rest[n]) continue;
    const VNode& node = current.nodes[n];
    walk[walkCount] = n;
    walkIdent[walkCount] = node.ident ? node.ident->hash() : 0;
    ++walkCount;
  }
  for (std::size_t i = 0; i < walkCount; ++i) {
    if (i + kAhead < walkCount) byIdent.prefetch(walkIdent[i + kAhead]);
    const Number n = walk[i];
    const VNode& node = current.nodes[n];
    if (!node.ident) continue;
    const Number o = byIdent.get(walkIdent[i], sameIdent(*node.ident));
    if (o != kNone && !used[o]) {
      used[o] = 1;
      out.toOld[n] = o;
    }
  }
  // By place, for those whose parent is paired: the parent may be paired
  // only in this pass, so a slot fetched ahead is a guess, and the probe
  // always takes the parent as it then stands.
  auto unpaired = std::make_unique_for_overwrite<Number[]>(walkCount);
  auto unpairedName =
      std::make_unique_for_overwrite<std::uint64_t[]>(walkCount);
  std::size_t unpairedCount = 0;
  for (std::size_t i = 0; i < walkCount; ++i) {
    const Number n = walk[i];
    if (out.toOld[n] != kNone) continue;
    unpaired[unpairedCount] = n;
    unpairedName[unpairedCount] = current.nodes[n].rawName.hash();
    ++unpairedCount;
  }
  auto placeOf = [&](std::size_t i, Number parent) {
    return placeHash(parent, current.nodes[unpaired[i]].kind, unpairedName[i]);
  };
  for (std::size_t i = 0; i < unpairedCount; ++i) {
    if (i + kAhead < unpairedCount) {
      const Number up = out.toOld[out.current.parent[unpaired[i + kAhead]]];
      if (up != kNone) byPlace.prefetch(placeOf(i + kAhead, up));
    }
    const Number n = unpaired[i];
    const VNode& node = current.nodes[n];
    const Number parent = out.toOld[out.current.parent[n]];
    if (parent == kNone) continue;
    const Number o = byPlace.get(placeOf(i, parent), samePlace(parent, node));
    if (o == kNone || used[o]) continue;
    const VNode& was = old.nodes[o];
    if (node.ident && was.ident && *node.ident != *was.ident) continue;
    used[o] = 1;
    out.toOld[n] = o;
  }
  out.toNew[oldRoot] = newRoot;
  for (std::size_t i = 0; i < walkCount; ++i) {
    const Number n = walk[i];
    if (out.toOld[n] != kNone && out.toNew[out.toOld[n]] == kNone) {
      out.toNew[out.toOld[n]] = n;
    }
  }
  return out;
}

}  // namespace brevane::kit::ScanTransition
