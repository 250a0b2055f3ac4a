// The invariants every displayed tree keeps: every node once in `order`
// and the reverse, one root without parent from which every node is
// reached, kids and parents agreeing, one number of sizes in every node,
// no size negative or NaN, and depths (when computed) one more than the
// parent's. The tests and the fuzz harness run it after every builder and
// transform; the scan move refuses trees that fail it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/tree/vtree.h"

namespace brevane::kit {

// The first invariant the tree breaks, said in a line; nothing when it
// holds them all. The empty tree holds them.
std::optional<std::string> brokenInvariant(const VTree& tree);

// Every node's kids by number, lined up with its `kids`: node n's are
// at[start[n] .. start[n + 1]). A finished tree's links are its kids by
// number, and the check shares them rather than copy them.
struct CheckedKids {
  SharedList<NodeTable::Number> start;
  SharedList<NodeTable::Number> at;
  std::span<const NodeTable::Number> of(NodeTable::Number n) const {
    return {at.data() + start[n], at.data() + start[n + 1]};
  }
};

// What the check learnt of a tree that holds the invariants, by node
// number: callers that walk the tree next need not look an id up again.
struct CheckedTree {
  // order[i]'s number.
  NumberList order;
  CheckedKids kids;
  // Each node's parent; NodeTable::kMissing for the root.
  std::vector<NodeTable::Number> parent;
  NodeTable::Number root = 0;
  // By number: whether the node's id is a remainder's (ends as
  // VTree::restRemainder makes them). Noted while the check reads the id:
  // a later pass over a large tree's ids waits on a cache miss for each.
  std::vector<char> rest;
};
// The same check; on success (nothing returned) `checked` holds the
// numbers. An empty tree holds the invariants and leaves `checked` empty.
std::optional<std::string> brokenInvariant(const VTree& tree,
                                           CheckedTree& checked);

// The check's verdict and numbers, with what the tree held when checked.
struct CheckMemo {
  std::optional<std::string> broken;
  CheckedTree checked;
  // Copies that share the tree's nodes, order and depths: a change to the
  // tree copies what it changes, so it no longer matches them.
  NodeTable nodes;
  SharedList<SharedText> order;
  std::string root;
  DepthMap depth;
  // What the scan move's pairing derives from this tree alone (its keys
  // and the index of its nodes by them), kept as long as the check holds
  // so that it is made once per tree; filled by whoever first needs it.
  // Of a type the tree does not know, hence untyped here.
  mutable std::atomic<std::shared_ptr<const void>> pairingKeys;
};
// The same check, remembered by the tree (VTree::lastCheck): a tree not
// changed since its last check gets that check's memo without a walk. A
// node changed through a reference taken from `nodes.edit` before the
// check is not seen; the transforms keep no such reference.
std::shared_ptr<const CheckMemo> rememberedCheck(const VTree& tree);

// The parts of rememberedCheck that finished_check.h puts together with a
// caller's hook.
namespace check_detail {
// The memo the tree remembers, when made of the tree as it stands.
std::shared_ptr<const CheckMemo> stillHeld(const VTree& tree);
// memo, with its verdict and numbers, given what the tree holds and
// remembered by the tree.
std::shared_ptr<const CheckMemo> remember(const VTree& tree,
                                          std::shared_ptr<CheckMemo> memo);
// The check by lookups and a walk from the root, for any tree.
std::optional<std::string> brokenInvariantWalked(const VTree& tree,
                                                 CheckedTree& checked);
}  // namespace check_detail

}  // namespace brevane::kit
