/*
 * Sorts directory entries into those a lister can sum alone and those it must pass on, adding the
 * former to the folder's running totals.
 */
#include "scan/file_sums.h"

#include "account/key.h"

namespace brevane::scan {

bool usableEntry(const bridge::Record& e) {
  if (e.Err != 0 || (e.Valid & bridge::kValidIdentity) == 0) return false;
  return e.Kind == bridge::kKindDir || (e.Valid & bridge::kValidAlloc) != 0;
}

bool foldPlainFile(const bridge::Record& e, std::uint64_t largeFileFloor,
                   fileSums& sums) {
  // Each refusal is tested before the first addition, which is what keeps sums untouched on false.
  if (e.Kind == bridge::kKindDir || !usableEntry(e) ||
      account::SharedKind(e) != account::kNotShared) {
    return false;
  }
  ++sums.files;
  if ((e.Valid & bridge::kValidExtFlags) != 0 &&
      (e.ExtFlags & bridge::kExtMayShareBlocks) != 0) {
    sums.sharingOutsideGroups = true;
  }
  if (e.NameText() == ".git") sums.gitFile = true;
  sums.alloc += e.Alloc;
  sums.logical += e.Logical;
  const account::ExclusiveSize excl = account::ExclusiveBytes(e);
  sums.exclusive += excl.Bytes;
  if (excl.Approx) sums.exclusiveApprox = true;
  // A file exactly at the floor is offered too; a floor of 0 lets every plain file reach mayTake.
  if (e.Alloc >= largeFileFloor && sums.heap.mayTake(e.Alloc)) {
    sums.heap.offer(e.NameText(), e.Alloc, e.Logical, e.Alloc, excl.Bytes,
                    excl.Approx ? large::kRowApprox : 0);
  }
  return true;
}

}  // namespace brevane::scan
