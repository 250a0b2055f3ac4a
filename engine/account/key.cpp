/*
 * Decides from a listing record's facts whether an entry is shared, under which key, and how many
 * bytes are its own. A fact counts only if its Valid bit is set, and SharedKey relies on
 * SharedKind so that kind and key agree.
 */
#include "account/key.h"

namespace brevane::account {

using bridge::Record;

std::uint8_t SharedKind(const Record& r) {
  // Directories can report a link count above 1 and would otherwise pass for hard links.
  if (r.Kind == bridge::kKindDir) return kNotShared;
  constexpr std::uint32_t kCloneFacts =
      bridge::kValidCloneID | bridge::kValidExtFlags;
  if ((r.Valid & kCloneFacts) == kCloneFacts && r.CloneID != 0 &&
      (r.ExtFlags & bridge::kExtSharesAllBlocks) != 0) {
    return kClone;
  }
  if ((r.Valid & bridge::kValidLinkCount) != 0 && r.LinkCount > 1) {
    return kHardLink;
  }
  return kNotShared;
}

Key SharedKey(const Record& r) {
  switch (SharedKind(r)) {
    case kHardLink:
      return {r.FileID, r.Crtime};
    case kClone:
      return {r.CloneID, 0};
    default:
      return {};
  }
}

ExclusiveSize ExclusiveBytes(const Record& r) {
  if ((r.Valid & bridge::kValidExtFlags) == 0) return {r.Alloc, true};
  if ((r.ExtFlags & bridge::kExtMayShareBlocks) == 0 ||
      (r.ExtFlags & bridge::kExtSharesAllBlocks) != 0) {
    return {r.Alloc, false};
  }
  // Some blocks are shared, so even a known private size remains an estimate.
  if ((r.Valid & bridge::kValidPrivateSize) != 0) return {r.PrivateSize, true};
  return {r.Alloc, true};
}

}  // namespace brevane::account
