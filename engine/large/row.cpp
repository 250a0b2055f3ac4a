/*
 * Builds rows for plain files and shared objects and turns finished rows into views for the index
 * writer. The two builders set Naive to alloc and derive the flag bits. The views borrow from the
 * rows, which must outlive them unchanged.
 */
#include "large/row.h"

namespace brevane::large {

bvx::LargeFile Row::view() const {
  bvx::LargeFile f;
  f.Name = bvx::AsBytes(Name);
  f.Alloc = Alloc;
  f.Logical = Logical;
  f.Naive = Naive;
  f.Exclusive = Exclusive;
  f.Flags = Flags;
  return f;
}

Row fileRow(std::string_view name, std::uint64_t alloc, std::uint64_t logical,
            std::uint64_t exclusive, bool approx) {
  return Row{std::string(name),      alloc, logical, alloc, exclusive,
             approx ? kRowApprox : 0};
}

Row sharedRow(std::string_view name, std::uint64_t alloc, std::uint64_t logical,
              bool clone, bool approx) {
  // Exactly one of the two kind bits joins kRowShared: an approximate clone ends up as 0x001 |
  // 0x002 | 0x100 = 0x103.
  std::uint64_t flags = kRowShared | (clone ? kRowClone : kRowHardLink);
  if (approx) flags |= kRowApprox;
  return Row{std::string(name), alloc, logical, alloc, 0, flags};
}

std::vector<bvx::LargeFile> largeFiles(std::span<const Row> rows) {
  std::vector<bvx::LargeFile> out;
  out.reserve(rows.size());
  for (const Row& r : rows) out.push_back(r.view());
  return out;
}

}  // namespace brevane::large
