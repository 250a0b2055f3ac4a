#include "app/tree/vnode.h"

namespace brevane::kit {

VNode::VNode(const VNode& node, KidsLeftOut)
    : id(node.id),
      a(node.a),
      rest(node.rest),
      kind(node.kind),
      role(node.role),
      growthApprox(node.growthApprox),
      unmeasured(node.unmeasured),
      stale(node.stale),
      overcounted(node.overcounted),
      ns(node.ns),
      xs(node.xs),
      name(node.name),
      rawName(node.rawName),
      parent(node.parent),
      handle(node.handle),
      unsure(node.unsure),
      ident(node.ident),
      facts(node.facts) {
  // A field added to VNode must be copied here too; this size check is the
  // reminder (the copy test fills every field).
  static_assert(sizeof(void*) != 8 || sizeof(VNode) == 208,
                "VNode changed: copy its new field here");
}

VNode withoutKids(const VNode& node) {
  return VNode(node, VNode::KidsLeftOut{});
}

}  // namespace brevane::kit
