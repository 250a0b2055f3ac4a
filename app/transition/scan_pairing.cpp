#include "app/transition/scan_pairing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "app/transition/key_hash.h"
#include "app/transition/scan_pairing_index.h"
#include "app/transition/scan_transition.h"
#include "app/tree/finished_check.h"
#include "app/tree/vtree_check.h"

namespace brevane::kit::ScanTransition {
namespace {

// A child's kind and name's bytes, from the hash of those bytes: what its
// place holds besides its parent, made once per node with its keys, so
// that placing a node again reads no node.
std::uint64_t kindAndName(NodeKind kind, std::uint64_t name) {
  return name ^ static_cast<std::uint8_t>(kind);
}

// A child's place: its parent's number with its kindAndName. Equal places
// are equal place keys (the place key spells the kind and the bytes
// without loss), without building the key's text.
std::uint64_t placeHash(Number parent, std::uint64_t kindAndName) {
  // The name's hash is mixed through already: one multiply spreads
  // parent and kind over the upper half (the index's tag), the shift
  // brings them back into the lower one (its slot). Both steps are
  // one-to-one: they lose nothing of what the xor gave.
  const std::uint64_t h =
      (kindAndName ^ (std::uint64_t{parent} << 8)) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// How many items ahead a walk fetches the slot it will probe: a large
// tree's index is larger than the caches, and the loads of a few probes
// then overlap instead of waiting one after the other.
constexpr std::size_t kAhead = 8;

// Whether two texts hold the same bytes. The probes compare texts that
// mostly match and mostly lie in place (short names and identities), so
// the very same words, compared inline, settle most of them without the
// call that compares the bytes. That call stays out of line: inlined, it
// made the whole compare too large to inline.
[[gnu::noinline]] bool sameBytes(const SharedText& x, const SharedText& y) {
  return x == y;
}

bool sameText(const SharedText& x, const SharedText& y) {
  return x.sameAs(y) || sameBytes(x, y);
}

bool sameIdent(const OptionalText& x, const SharedText& y) {
  return x && sameText(*x, y);
}

// What pairing reads of one tree, made once per tree and kept with its
// check: hashing every identity and name was most of a pairing, and the
// scan move pairs a tree more than once (fills, then combine; the shown
// tree again as the old one of the next move).
struct Keys {
  // The nodes that can be paired (all but the root and the remainders),
  // in order, with the hashes of their identities (where they have one)
  // and their kindAndName.
  // Arrays rather than vectors: each is written once in full, and
  // filling a large one first cost as much as the writes.
  std::size_t count = 0;
  std::unique_ptr<Number[]> listed;
  // 0 without an identity (an identity's hash is never 0), so a walk
  // asks this array, not the node, whether there is one.
  std::unique_ptr<std::uint64_t[]> ident;
  std::unique_ptr<std::uint64_t[]> kindName;
  std::size_t identities = 0;
  // As the old tree of a pairing: the listed nodes by identity and by
  // place, made when first needed.
  struct Index {
    PairingIndex byIdent;
    PairingIndex byPlace;
  };
  mutable std::atomic<std::shared_ptr<const Index>> index;
};

// Makes a tree's keys node by node: during its check (as the check's
// hook, while the check holds each node) or after it, from its numbers.
class KeysMaker {
 public:
  // Room for a tree of count nodes.
  void expect(std::size_t count) {
    keys_ = std::make_shared<Keys>();
    keys_->listed = std::make_unique_for_overwrite<Number[]>(count);
    keys_->ident = std::make_unique_for_overwrite<std::uint64_t[]>(count);
    keys_->kindName = std::make_unique_for_overwrite<std::uint64_t[]>(count);
    listed_ = keys_->listed.get();
    ident_ = keys_->ident.get();
    kindName_ = keys_->kindName.get();
  }

  // Node n, the next one in order but the root.
  void see(Number n, const VNode& node, bool remainder) {
    if (remainder) return;
    // Both hashes made before any store: a stored hash may alias the
    // counts, which are then read and written once.
    const std::uint64_t ident =
        node.ident ? std::max<std::uint64_t>(keyHash(*node.ident), 1) : 0;
    const std::uint64_t kindName =
        kindAndName(node.kind, keyHash(node.rawName));
    const std::size_t at = at_;
    at_ = at + 1;
    identities_ += ident != 0 ? 1 : 0;
    listed_[at] = n;
    ident_[at] = ident;
    kindName_[at] = kindName;
  }

  // The keys made, kept with memo.
  std::shared_ptr<const Keys> made(const CheckMemo& memo) {
    keys_->identities = identities_;
    keys_->count = at_;
    memo.pairingKeys.store(keys_);
    return keys_;
  }

 private:
  std::shared_ptr<Keys> keys_;
  // keys_'s arrays and counts, held here: a hash stored may alias a count
  // kept in keys_, and the compiler would otherwise load and store it, and
  // the arrays' pointers, around every store.
  Number* listed_ = nullptr;
  std::uint64_t* ident_ = nullptr;
  std::uint64_t* kindName_ = nullptr;
  std::size_t identities_ = 0;
  std::size_t at_ = 0;
};

// The tree's keys, from its check (which holds them) or made now.
std::shared_ptr<const Keys> keysOf(const CheckMemo& memo, const VTree& tree) {
  if (std::shared_ptr<const void> kept = memo.pairingKeys.load()) {
    return std::static_pointer_cast<const Keys>(kept);
  }
  const CheckedTree& checked = memo.checked;
  KeysMaker maker;
  maker.expect(tree.nodes.size());
  for (const Number n : checked.order) {
    if (n != checked.root) maker.see(n, tree.nodes[n], checked.rest[n]);
  }
  return maker.made(memo);
}

// The tree's check, remembered by the tree, with its keys made during the
// check when the check walks the tree now.
std::shared_ptr<const CheckMemo> checkWithKeys(const VTree& tree) {
  KeysMaker maker;
  return check_detail::rememberedCheck(tree, maker);
}

// The old tree's nodes by identity and by place: each key's last listed
// node wins.
std::shared_ptr<const Keys::Index> indexOf(const Keys& keys, const VTree& old,
                                           const CheckedTree& checked) {
  if (std::shared_ptr<const Keys::Index> kept = keys.index.load()) return kept;
  const std::vector<Number>& parent = checked.parent;
  const std::size_t count = keys.count;
  auto index = std::make_shared<Keys::Index>(
      Keys::Index{PairingIndex(keys.identities), PairingIndex(count)});
  PairingIndex& byIdent = index->byIdent;
  PairingIndex& byPlace = index->byPlace;
  auto placeAt = [&](std::size_t i) {
    return placeHash(parent[keys.listed[i]], keys.kindName[i]);
  };
  // The place hashes of the items ahead, made once: for the fetch, then
  // for the put.
  std::array<std::uint64_t, kAhead> ahead;
  for (std::size_t i = 0; i < std::min(count, kAhead); ++i) {
    ahead[i] = placeAt(i);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t place = ahead[i % kAhead];
    if (i + kAhead < count) {
      if (keys.ident[i + kAhead] != 0) {
        byIdent.prefetch(keys.ident[i + kAhead]);
      }
      ahead[i % kAhead] = placeAt(i + kAhead);
      byPlace.prefetch(ahead[i % kAhead]);
    }
    // The node itself is read only to compare keys whose hashes agree:
    // finding it in its block cost as much as the rest of a put.
    const Number n = keys.listed[i];
    if (keys.ident[i] != 0) {
      byIdent.put(keys.ident[i], n, [&](Number m) {
        return sameIdent(old.nodes[m].ident, *old.nodes[n].ident);
      });
    }
    byPlace.put(place, n, [&](Number m) {
      const VNode& was = old.nodes[m];
      const VNode& node = old.nodes[n];
      return parent[m] == parent[n] && was.kind == node.kind &&
             sameText(was.rawName, node.rawName);
    });
  }
  keys.index.store(index);
  return index;
}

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
  const std::shared_ptr<const CheckMemo> oldCheck = checkWithKeys(old);
  if (oldCheck->broken) return std::nullopt;
  const std::shared_ptr<const CheckMemo> newCheck = checkWithKeys(current);
  if (newCheck->broken) return std::nullopt;
  Pairs out(oldCheck, newCheck);
  const Number oldRoot = out.old.root;
  const Number newRoot = out.current.root;
  const std::shared_ptr<const Keys> oldKeys = keysOf(*oldCheck, old);
  const std::shared_ptr<const Keys::Index> index =
      indexOf(*oldKeys, old, out.old);
  const Keys& now = *keysOf(*newCheck, current);
  const PairingIndex& byIdent = index->byIdent;
  const PairingIndex& byPlace = index->byPlace;
  const Number* const oldParent = out.old.parent.data();

  const std::size_t oldCount = old.nodes.size();
  out.toOld.assign(current.nodes.size(), kNone);
  out.toNew.assign(oldCount, kNone);
  // The arrays the walks read and write, held here: the compare that a
  // probe calls may change any memory as far as the compiler knows, and
  // it would otherwise load the vectors' pointers again after each.
  Number* const toOld = out.toOld.data();
  Number* const toNew = out.toNew.data();
  const Number* const newParent = out.current.parent.data();
  // An old node is paired at most once, so the new node first paired with
  // it is the only one, set as it is paired; paired means it has one.
  toOld[newRoot] = oldRoot;
  toNew[oldRoot] = newRoot;
  auto used = [&](Number o) { return toNew[o] != kNone; };
  auto pair = [&](Number n, Number o) {
    toOld[n] = o;
    toNew[o] = n;
  };
  // By identity, in the new order. An item left unpaired here is paired
  // by nothing else before the walk by place, which takes the items so
  // left (by their place in walk) in that order: they are noted here, and
  // no pass more finds them.
  const Number* walk = now.listed.get();
  const std::size_t walkCount = now.count;
  const auto unpaired =
      std::make_unique_for_overwrite<std::uint32_t[]>(walkCount);
  std::size_t unpairedCount = 0;
  for (std::size_t i = 0; i < walkCount; ++i) {
    if (i + kAhead < walkCount) byIdent.prefetch(now.ident[i + kAhead]);
    const Number n = walk[i];
    if (now.ident[i] != 0) {
      const SharedText& ident = *current.nodes[n].ident;
      const Number o = byIdent.get(now.ident[i], [&](Number m) {
        return sameIdent(old.nodes[m].ident, ident);
      });
      if (o != kNone && !used(o)) {
        pair(n, o);
        continue;
      }
    }
    unpaired[unpairedCount++] = static_cast<std::uint32_t>(i);
  }
  // By place, for those whose parent is paired: the parent may be paired
  // only in this pass, so a slot fetched ahead is a guess, and the probe
  // always takes the parent as it then stands.
  auto placeOf = [&](std::uint32_t i, Number parent) {
    return placeHash(parent, now.kindName[i]);
  };
  // The parent each guess took and the hash it gave: the probe takes the
  // hash again only when the parent was paired since.
  struct Guess {
    Number parent = kNone;
    std::uint64_t hash = 0;
  };
  std::array<Guess, kAhead> guesses{};
  for (std::size_t u = 0; u < unpairedCount; ++u) {
    const Guess guess = guesses[u % kAhead];
    if (u + kAhead < unpairedCount) {
      const std::uint32_t ahead = unpaired[u + kAhead];
      const Number up = toOld[newParent[walk[ahead]]];
      Guess& next = guesses[u % kAhead];
      next = {up, up == kNone ? 0 : placeOf(ahead, up)};
      if (up != kNone) byPlace.prefetch(next.hash);
    }
    const std::uint32_t i = unpaired[u];
    const Number n = walk[i];
    const VNode& node = current.nodes[n];
    const Number parent = toOld[newParent[n]];
    if (parent == kNone) continue;
    const std::uint64_t place =
        parent == guess.parent ? guess.hash : placeOf(i, parent);
    const Number o = byPlace.get(place, [&](Number m) {
      const VNode& was = old.nodes[m];
      return oldParent[m] == parent && was.kind == node.kind &&
             sameText(was.rawName, node.rawName);
    });
    if (o == kNone || used(o)) continue;
    const VNode& was = old.nodes[o];
    if (node.ident && was.ident && !sameText(*node.ident, *was.ident)) continue;
    pair(n, o);
  }
  return out;
}

}  // namespace brevane::kit::ScanTransition
