// The invariants every displayed tree keeps: every node once in `order`
// and the reverse, one root without parent from which every node is
// reached, kids and parents agreeing, one number of sizes in every node,
// no size negative or NaN, and depths (when computed) one more than the
// parent's. The tests and the fuzz harness run it after every builder and
// transform; the scan move refuses trees that fail it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/tree/vtree.h"

namespace brevane::kit {

// The first invariant the tree breaks, said in a line; nothing when it
// holds them all. The empty tree holds them.
std::optional<std::string> brokenInvariant(const VTree& tree);

// What the check learnt of a tree that holds the invariants, by node
// number: callers that walk the tree next need not look an id up again.
struct CheckedTree {
  // order[i]'s number.
  std::vector<NodeTable::Number> order;
  NodeTable::KidNumbers kids;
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

}  // namespace brevane::kit
