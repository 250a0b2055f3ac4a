// Test support: index files written with the index writer, from a short
// list of folders (for tests) or from a formula (a synthetic index of any
// size, for benchmarks).
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bvx/format.h"
#include "bvx/test_folder_tree.h"
#include "bvx/types.h"
#include "bvx/writer.h"
#include "errors/error.h"

namespace brevane::serve::testing {

struct Folder {
  std::string rel;                // below the root, "a/b"; "" is the root
  std::uint64_t files_alloc = 0;  // bytes of its small files
  std::uint64_t files = 0;        // how many small files
  std::uint64_t own = 0;          // blocks the folder itself holds
  std::vector<std::pair<std::string, std::uint64_t>> large;  // name, bytes
  std::uint64_t large_flags = 0;  // flags of every large file
  std::uint64_t flags = 0;        // index flags of the folder
};

// Writes an index of root: sizes, node order and child counts follow from
// the folders; naive and exclusive sizes equal the attributed ones, logical
// sizes leave out the folders' own blocks.
inline Status WriteIndex(const std::string& path, const std::string& root,
                         std::int64_t created_ns,
                         const std::vector<Folder>& folders,
                         std::array<std::uint8_t, 16> volume = {}) {
  struct Sizes {
    std::uint64_t direct = 0, sub = 0, logical = 0, files = 0, dirs = 0;
  };
  static const Folder kEmpty;
  bvx::testing::FolderTree tree;
  for (const Folder& f : folders) tree.Add(f.rel);
  std::vector<const Folder*> given(tree.size(), &kEmpty);
  for (const Folder& f : folders) given[tree.Add(f.rel)] = &f;
  // Children were numbered after their parents.
  std::vector<Sizes> sizes(tree.size());
  for (std::size_t i = tree.size(); i-- > 0;) {
    Sizes& n = sizes[i];
    const Folder& f = *given[i];
    n.direct = f.own + f.files_alloc;
    for (const auto& l : f.large) n.direct += l.second;
    n.sub += n.direct;
    n.logical += n.direct - f.own;
    n.files += f.files + f.large.size();
    for (std::size_t k : tree.kids(i)) {
      n.sub += sizes[k].sub;
      n.logical += sizes[k].logical;
      n.files += sizes[k].files;
      n.dirs += sizes[k].dirs + 1;
    }
  }
  std::vector<std::uint64_t> sub(tree.size());
  for (std::size_t i = 0; i < tree.size(); ++i) sub[i] = sizes[i].sub;
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = created_ns;
  meta.VolumeUUID = volume;
  auto w = bvx::Writer::Create(path, meta);
  if (!w) return std::unexpected(w.error());
  std::uint64_t fid = 100;
  for (std::size_t i : tree.IndexOrder(sub)) {
    const Sizes& n = sizes[i];
    const Folder& f = *given[i];
    bvx::Dir d;
    d.Name = bvx::AsBytes(i == 0 ? root : tree.name(i));
    d.FileID = fid++;
    d.CrtimeSec = 1'600'000'000 + static_cast<std::int64_t>(d.FileID);
    d.Sub = {n.sub, n.logical, n.files, n.dirs};
    d.SubNaive = d.SubExclusive = n.sub;
    d.DirectAlloc = n.direct;
    d.DirectLogical = d.DirectExclusive = n.direct - f.own;
    d.DirectFiles = f.files + f.large.size();
    d.OwnAlloc = f.own;
    d.ExclHere = n.direct;
    d.Flags = f.flags;
    for (const auto& [name, bytes] : f.large) {
      d.Large.push_back(
          {bvx::AsBytes(name), bytes, bytes, bytes, bytes, f.large_flags});
    }
    d.ChildCount = static_cast<std::uint32_t>(tree.kids(i).size());
    if (Status st = w->Add(d); !st) return st;
  }
  return w->Close();
}

// A synthetic index of `count` folders below root, each with `fanout`
// children filled breadth first (the last level left to right), so a
// million folders are seven levels deep at fanout 10. Folder i is named
// "f<i in hex>"; every folder holds small files and its own blocks, and the
// folders of every other level a large file each. Sizes fall with the
// place in a sibling run, which keeps the runs in the index's order.
inline Status WriteSynthetic(const std::string& path, const std::string& root,
                             std::int64_t created_ns, std::uint32_t count,
                             std::uint32_t fanout) {
  auto rank = [&](std::uint64_t i) { return i == 0 ? 0 : (i - 1) % fanout; };
  auto parent = [&](std::uint64_t i) { return (i - 1) / fanout; };
  std::vector<std::uint8_t> depth(count);
  for (std::uint64_t i = 1; i < count; ++i) depth[i] = depth[parent(i)] + 1;
  auto has_large = [&](std::uint64_t i) { return depth[i] % 2 == 1; };
  auto direct = [&](std::uint64_t i) {
    const std::uint64_t weight = fanout - rank(i);
    std::uint64_t bytes = 4096 + weight * 40960;  // own blocks + small files
    if (has_large(i)) bytes += weight * 1048576;
    return bytes;
  };
  std::vector<std::uint64_t> sub(count), files(count), dirs(count);
  for (std::uint64_t i = count; i-- > 0;) {
    sub[i] += direct(i);
    files[i] += 10 + (has_large(i) ? 1 : 0);
    if (i != 0) {
      sub[parent(i)] += sub[i];
      files[parent(i)] += files[i];
      dirs[parent(i)] += dirs[i] + 1;
    }
  }
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = created_ns;
  auto w = bvx::Writer::Create(path, meta);
  if (!w) return std::unexpected(w.error());
  std::string name;
  const std::string large_name = "payload.bin";
  for (std::uint64_t i = 0; i < count; ++i) {
    name = i == 0 ? root : fmt::format("f{:x}", i);
    const std::uint64_t first = i * fanout + 1;
    const std::uint64_t kids =
        first >= count ? 0 : std::min<std::uint64_t>(fanout, count - first);
    const std::uint64_t weight = fanout - rank(i);
    bvx::Dir d;
    d.Name = bvx::AsBytes(name);
    d.FileID = 1000 + i;
    d.CrtimeSec = 1'600'000'000 + static_cast<std::int64_t>(i);
    d.Sub = {sub[i], sub[i], files[i], dirs[i]};
    d.SubNaive = d.SubExclusive = sub[i];
    d.DirectAlloc = direct(i);
    d.DirectLogical = d.DirectExclusive = direct(i) - 4096;
    d.DirectFiles = 10 + (has_large(i) ? 1 : 0);
    d.OwnAlloc = 4096;
    d.ExclHere = direct(i);
    if (has_large(i)) {
      const std::uint64_t b = weight * 1048576;
      d.Large.push_back({bvx::AsBytes(large_name), b, b, b, b, 0});
    }
    d.ChildCount = static_cast<std::uint32_t>(kids);
    if (Status st = w->Add(d); !st) return st;
  }
  return w->Close();
}

}  // namespace brevane::serve::testing
