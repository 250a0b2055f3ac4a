// The invariants every displayed tree keeps: every node once in `order`
// and the reverse, one root without parent from which every node is
// reached, kids and parents agreeing, one number of sizes in every node,
// no size negative or NaN, and depths (when computed) one more than the
// parent's. The tests and the fuzz harness run it after every builder and
// transform; the scan move refuses trees that fail it.
#pragma once

#include <optional>
#include <string>

#include "kit/vtree.h"

namespace brevane::kit {

// The first invariant the tree breaks, said in a line; nothing when it
// holds them all. The empty tree holds them.
std::optional<std::string> brokenInvariant(const VTree& tree);

}  // namespace brevane::kit
