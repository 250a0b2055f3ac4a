#include "app/tree/vnode.h"

namespace brevane::kit {

VNode withoutKids(const VNode& node) {
  // A field added to VNode must be copied here too; this size check is the
  // reminder (the copy test fills every field).
  static_assert(sizeof(void*) != 8 || sizeof(VNode) == 208,
                "VNode changed: copy its new field in withoutKids");
  VNode copy;
  copy.id = node.id;
  copy.name = node.name;
  copy.rawName = node.rawName;
  copy.parent = node.parent;
  copy.a = node.a;
  copy.ns = node.ns;
  copy.xs = node.xs;
  copy.rest = node.rest;
  copy.handle = node.handle;
  copy.kind = node.kind;
  copy.growthApprox = node.growthApprox;
  copy.unsure = node.unsure;
  copy.unmeasured = node.unmeasured;
  copy.ident = node.ident;
  copy.role = node.role;
  copy.stale = node.stale;
  copy.overcounted = node.overcounted;
  copy.facts = node.facts;
  return copy;
}

}  // namespace brevane::kit
