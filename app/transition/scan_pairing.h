// The pairing of two scans' nodes by node number, shared by match,
// combine and fills (the public match gives it by id).
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/tree/vtree.h"
#include "app/tree/vtree_check.h"

namespace brevane::kit::ScanTransition {

using Number = NodeTable::Number;
inline constexpr Number kNone = std::numeric_limits<Number>::max();

struct Pairs {
  Pairs(std::shared_ptr<const CheckMemo> oldCheck,
        std::shared_ptr<const CheckMemo> newCheck)
      : oldCheck_(std::move(oldCheck)),
        newCheck_(std::move(newCheck)),
        old(oldCheck_->checked),
        current(newCheck_->checked) {}

 private:
  // The checks each tree remembers, held while the pairing reads them.
  std::shared_ptr<const CheckMemo> oldCheck_;
  std::shared_ptr<const CheckMemo> newCheck_;

 public:
  // By new node number: the paired old node, or kNone.
  std::vector<Number> toOld;
  // By old node number: the first new node (in the new order) paired with
  // it, or kNone.
  std::vector<Number> toNew;
  // The two trees by number, as their check found them.
  const CheckedTree& old;
  const CheckedTree& current;
};

// Nothing when either tree is empty or breaks the tree's invariants.
std::optional<Pairs> pairScans(const VTree& old, const VTree& current);

// The size at the last generation; 0 without sizes.
inline double sizeOf(const VNode& node) {
  return node.a.empty() ? 0 : node.a.back();
}

}  // namespace brevane::kit::ScanTransition
