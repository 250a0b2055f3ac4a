/*
 * Makes kidless node copies through the constructor tagged KidsLeftOut.
 */
#include "app/tree/vnode.h"

namespace brevane::kit {

VNode withoutKids(const VNode& node) {
  return VNode(node, VNode::KidsLeftOut{});
}

}  // namespace brevane::kit
