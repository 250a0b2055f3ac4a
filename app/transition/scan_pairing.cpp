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
// made the whole compare too large to inline. Marked as seldom taken: a
// probe loop that may call it had every hit move the walk's values into
// registers a call keeps, and back; now the compiler sets the paths that
// may call it apart, and the walks keep their values in place.
[[gnu::noinline, gnu::cold]] bool sameBytes(const SharedText& x,
                                            const SharedText& y) {
  return x == y;
}

// Inlined by force: in a file that also makes the check's keys, the
// compiler's budget for inlining ran out before the probes' compares.
[[gnu::always_inline]] inline bool sameText(const SharedText& x,
                                            const SharedText& y) {
  return x.sameAs(y) || sameBytes(x, y);
}

// Inlined by force as well: left to the compiler, it was made a call
// apart with the compare of bytes it may make, and every identity that
// hit paid for the call.
[[gnu::always_inline]] inline bool sameIdent(const OptionalText& x,
                                             const SharedText& y) {
  return x && sameText(*x, y);
}

// What pairing reads of one tree, made once per tree and kept with its
// check: hashing every identity and name was most of a pairing, and the
// scan move pairs a tree more than once (fills, then combine; the shown
// tree again as the old one of the next move).
struct Keys {
  // A node that can be paired, with the hash of its identity (0 without
  // one: an identity's hash is never 0, so a walk asks the item, not the
  // node, whether there is one) and its kindAndName. Side by side: the
  // check writes all three of each node at once, by one pointer, and the
  // walks read them together.
  struct Item {
    std::uint64_t ident;
    std::uint64_t kindName;
    Number node;
  };
  // The nodes that can be paired (all but the root and the remainders),
  // in order. An array rather than a vector: it is written once in full,
  // and filling a large one first cost as much as the writes.
  std::size_t count = 0;
  std::unique_ptr<Item[]> items;
  // How many items have an identity.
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
    keys_->items = std::make_unique_for_overwrite<Keys::Item[]>(count);
    next_ = keys_->items.get();
  }

  // Node n, the next one in order but the root.
  void see(Number n, const VNode& node, bool remainder) {
    if (remainder) return;
    std::uint64_t ident = 0;
    if (node.ident) {
      // Never 0, by its top bit: one bit fewer for the index's tag, where
      // taking 1 for 0 cost a test and a move for every identity.
      ident = wordsHash(*node.ident) | std::uint64_t{1} << 63;
      ++identities_;
    }
    // The place in the items kept by this pointer alone, which no stored
    // hash or number may alias: a place counted beside it was loaded and
    // stored again around every store.
    *next_++ = {ident, kindAndName(node.kind, wordsHash(node.rawName)), n};
  }

  // The keys made, kept with memo.
  std::shared_ptr<const Keys> made(const CheckMemo& memo) {
    keys_->count = static_cast<std::size_t>(next_ - keys_->items.get());
    keys_->identities = identities_;
    memo.pairingKeys.store(keys_);
    return keys_;
  }

 private:
  std::shared_ptr<Keys> keys_;
  Keys::Item* next_ = nullptr;
  std::size_t identities_ = 0;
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
  const Keys::Item* const items = keys.items.get();
  // Filled here and moved into the kept index once full: the compare a
  // put may call could change any memory the compiler cannot see is the
  // walk's own, and the kept index's slots and masks were loaded again
  // after every put.
  PairingIndex byIdent(keys.identities);
  PairingIndex byPlace(count);
  auto placeAt = [&](std::size_t i) {
    return placeHash(parent[items[i].node], items[i].kindName);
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
      if (items[i + kAhead].ident != 0) {
        byIdent.prefetch(items[i + kAhead].ident);
      }
      ahead[i % kAhead] = placeAt(i + kAhead);
      byPlace.prefetch(ahead[i % kAhead]);
    }
    // The node itself is read only to compare keys whose hashes agree:
    // finding it in its block cost as much as the rest of a put.
    const Number n = items[i].node;
    if (items[i].ident != 0) {
      byIdent.put(items[i].ident, n, [&](Number m) {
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
  auto index = std::make_shared<const Keys::Index>(
      Keys::Index{std::move(byIdent), std::move(byPlace)});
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
  const PairingIndex::View byIdent = index->byIdent.view();
  const PairingIndex::View byPlace = index->byPlace.view();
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
  const Keys::Item* const walk = now.items.get();
  const std::size_t walkCount = now.count;
  // Held by address: an item's index would be multiplied by the item's
  // size at every read.
  const auto unpaired =
      std::make_unique_for_overwrite<const Keys::Item*[]>(walkCount);
  std::size_t unpairedCount = 0;
  for (std::size_t i = 0; i < walkCount; ++i) {
    if (i + kAhead < walkCount) byIdent.prefetch(walk[i + kAhead].ident);
    const Number n = walk[i].node;
    if (walk[i].ident != 0) {
      const SharedText& ident = *current.nodes[n].ident;
      const Number o = byIdent.get(walk[i].ident, [&](Number m) {
        return sameIdent(old.nodes[m].ident, ident);
      });
      if (o != kNone && !used(o)) {
        pair(n, o);
        continue;
      }
    }
    unpaired[unpairedCount++] = &walk[i];
  }
  // By place, for those whose parent is paired: the parent may be paired
  // only in this pass, so a slot fetched ahead is a guess, and the probe
  // takes the parent as it then stands. A parent the guess found paired
  // stays so (a walk pairs only nodes not paired yet), so only a guess
  // that found none is taken again.
  auto placeOf = [&](const Keys::Item& item, Number parent) {
    return placeHash(parent, item.kindName);
  };
  // The parent each guess took and the hash it gave.
  struct Guess {
    Number parent = kNone;
    std::uint64_t hash = 0;
  };
  std::array<Guess, kAhead> guesses{};
  for (std::size_t u = 0; u < unpairedCount; ++u) {
    const Guess guess = guesses[u % kAhead];
    if (u + kAhead < unpairedCount) {
      const Keys::Item& ahead = *unpaired[u + kAhead];
      const Number up = toOld[newParent[ahead.node]];
      Guess& next = guesses[u % kAhead];
      next = {up, up == kNone ? 0 : placeOf(ahead, up)};
      if (up != kNone) byPlace.prefetch(next.hash);
    }
    const Keys::Item& item = *unpaired[u];
    const Number n = item.node;
    Number parent = guess.parent;
    std::uint64_t place = guess.hash;
    if (parent == kNone) {
      parent = toOld[newParent[n]];
      if (parent == kNone) continue;
      place = placeOf(item, parent);
    }
    const VNode& node = current.nodes[n];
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
