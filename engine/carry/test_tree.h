// Test support: writes small hand-made index files. A tree is given as
// folders below the root with their own allocated bytes and index flags;
// subtree sizes, node order and child counts follow from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bvx/format.h"
#include "bvx/test_folder_tree.h"
#include "bvx/types.h"
#include "bvx/writer.h"
#include "errors/error.h"

namespace brevane::carry::testing {

struct Folder {
  std::string rel;  // below the root, "a/b"; "" is the root itself
  std::uint64_t alloc = 0;
  std::uint64_t flags = 0;
};

inline Status WriteTree(const std::string& path, const std::string& root,
                        std::int64_t created_ns,
                        const std::vector<Folder>& folders,
                        const std::string& stats = "{}") {
  bvx::testing::FolderTree tree;
  for (const Folder& f : folders) tree.Add(f.rel);
  std::vector<std::uint64_t> own(tree.size()), flags(tree.size());
  for (const Folder& f : folders) {
    const std::size_t i = tree.Add(f.rel);
    own[i] += f.alloc;
    flags[i] |= f.flags;
  }
  // Subtree sizes: children were numbered after their parents.
  std::vector<std::uint64_t> sub(tree.size());
  for (std::size_t i = tree.size(); i-- > 0;) {
    sub[i] += own[i];
    for (std::size_t k : tree.kids(i)) sub[i] += sub[k];
  }
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = created_ns;
  meta.Stats = stats;
  auto w = bvx::Writer::Create(path, meta);
  if (!w) return std::unexpected(w.error());
  for (std::size_t i : tree.IndexOrder(sub)) {
    bvx::Dir d;
    d.Name = bvx::AsBytes(i == 0 ? root : tree.name(i));
    d.Sub = {sub[i], sub[i], 0, 0};
    d.SubNaive = sub[i] + sub[i] / 2;  // distinct naive and exclusive sizes
    d.SubExclusive = sub[i] / 2;
    d.DirectAlloc = own[i];
    d.DirectLogical = own[i];
    d.DirectExclusive = own[i];
    d.Flags = flags[i];
    d.ChildCount = static_cast<std::uint32_t>(tree.kids(i).size());
    if (Status st = w->Add(d); !st) return st;
  }
  w->SetStats(stats);
  return w->Close();
}

}  // namespace brevane::carry::testing
