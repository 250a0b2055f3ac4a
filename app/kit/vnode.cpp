#include "kit/vnode.h"

namespace brevane::kit {

VNode withoutKids(const VNode& node) {
  // A field added to VNode must be copied here too; this size check is the
  // reminder (the copy test fills every field).
  static_assert(sizeof(void*) != 8 || sizeof(VNode) == 624,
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
  copy.why = node.why;
  copy.measuredAt = node.measuredAt;
  copy.ident = node.ident;
  copy.role = node.role;
  copy.fullPath = node.fullPath;
  copy.rawFullPath = node.rawFullPath;
  copy.volumeName = node.volumeName;
  copy.volumeCapacity = node.volumeCapacity;
  copy.inside = node.inside;
  copy.indexAge = node.indexAge;
  copy.stale = node.stale;
  copy.snapshots = node.snapshots;
  copy.overcounted = node.overcounted;
  return copy;
}

}  // namespace brevane::kit
