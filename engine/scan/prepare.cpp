#include "scan/prepare.h"

#include <span>

#include "large/row.h"

namespace brevane::scan {

Status offerSharedRow(aggregator& agg, const account::Object& obj) {
  if (obj.Alloc < agg.opt.LargeFileFloor) return {};
  const tree::NodeID owner = obj.Owner.Dir;
  if ((agg.tree->Flags(owner) & kFlagLargeIncomplete) != 0) return {};
  large::Row row = large::sharedRow(obj.Owner.Name, obj.Alloc, obj.Logical,
                                    obj.Kind == account::kClone, obj.Approx());
  auto added = agg.candidates->add(owner, std::span<const large::Row>(&row, 1));
  if (!added || !*added) agg.markLargeIncomplete(owner);
  if (!added) return Fail(added.error());
  return {};
}

Status resolveShared(aggregator& agg, bool volumeRoot,
                     const std::shared_ptr<Context>& ctx) {
  // Other copies of a clone may lie outside a root that is not a whole
  // volume, or inside a folder that could not be read. And a group's
  // blocks may also sit in a partly cloned file: deleting the group's
  // folder then frees less than the group's size.
  agg.shared->SetCloneApprox(!volumeRoot || agg.stats.Errors > 0 ||
                             agg.sharingOutsideGroups);
  agg.stats.SharedObjects = static_cast<int>(agg.shared->ObjectCount());
  spool::Cancel cancel = [ctx]() -> Status {
    if (ctx) return ctx->Err();
    return {};
  };
  return agg.shared->ResolveEach(
      cancel, [&](const account::Object& obj) -> Status {
        if (agg.inc == nullptr) return offerSharedRow(agg, obj);
        if (Status st = agg.inc->checkNewObject(obj); !st) return st;
        if (!obj.Owner.Name.empty() || obj.Alloc < agg.opt.LargeFileFloor) {
          return offerSharedRow(agg, obj);
        }
        // Objects re-added from the previous index come without a name; a
        // large one needs it for its row.
        auto name = agg.inc->ownerName(obj);
        if (!name) return Fail(name.error());
        agg.ownerNames[objectKey{obj.Key, obj.Kind}] = *name;
        account::Object named = obj;
        named.Owner.Name = std::move(*name);
        return offerSharedRow(agg, named);
      });
}

Status prepareCandidates(aggregator& agg) {
  Status st = agg.candidates->prepare(agg.tree->Len());
  agg.stats.CandidateSpillBytes = agg.candidates->bytes();
  return st;
}

}  // namespace brevane::scan
