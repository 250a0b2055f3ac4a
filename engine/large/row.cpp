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

std::vector<bvx::LargeFile> largeFiles(std::span<const Row> rows) {
  std::vector<bvx::LargeFile> out;
  out.reserve(rows.size());
  for (const Row& r : rows) out.push_back(r.view());
  return out;
}

}  // namespace brevane::large
