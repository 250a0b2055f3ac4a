// Test support: small index files written from a list of folders given in
// any order, with every size derived so that the writer accepts them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bvx/reader.h"
#include "bvx/writer.h"
#include "gtest/gtest.h"
#include "store/test_index.h"

namespace brevane::report::testing {

struct TFile {
  std::string name;
  std::uint64_t alloc = 0;
  std::uint64_t flags = 0;
};

struct TDir {
  std::string name;
  int parent = -1;  // position of the parent in the list; -1 for the root
  std::uint64_t own = 0;
  std::vector<TFile> large;
  std::uint64_t other_alloc = 0;
  std::uint64_t other_count = 0;
  std::uint64_t flags = 0;
};

struct Built {
  std::string path;
  std::vector<bvx::NodeID> ids;  // node id of each TDir
};

// Writes the folders as the index file dir/<file> of the root. Files have
// logical = naive = exclusive = allocated bytes; the naive size of the
// other files adds 100 bytes, so naive and allocated differ.
inline Built WriteTree(const std::string& dir, const std::string& file,
                       const std::string& root, const std::vector<TDir>& in,
                       const std::string& stats = "") {
  const int n = static_cast<int>(in.size());
  std::vector<std::vector<int>> kids(n);
  for (int i = 1; i < n; ++i) kids[in[i].parent].push_back(i);
  std::vector<bvx::Dir> d(n);
  std::function<void(int)> total = [&](int i) {
    bvx::Dir& x = d[i];
    const TDir& t = in[i];
    std::uint64_t large = 0;
    for (const TFile& f : t.large) large += f.alloc;
    x.OwnAlloc = t.own;
    x.DirectAlloc = t.own + large + t.other_alloc;
    x.DirectLogical = large + t.other_alloc;
    x.DirectExclusive = large + t.other_alloc;
    x.DirectFiles = t.large.size() + t.other_count;
    x.Sub = {x.DirectAlloc, x.DirectLogical, x.DirectFiles, 0};
    std::uint64_t naive_extra = t.other_count || t.other_alloc ? 100 : 0;
    for (int k : kids[i]) {
      total(k);
      x.Sub.Alloc += d[k].Sub.Alloc;
      x.Sub.Logical += d[k].Sub.Logical;
      x.Sub.Files += d[k].Sub.Files;
      x.Sub.Dirs += d[k].Sub.Dirs + 1;
      naive_extra += d[k].SubNaive - d[k].Sub.Alloc;
    }
    x.SubNaive = x.Sub.Alloc + naive_extra;
    x.SubExclusive = x.Sub.Alloc;
    x.Flags = t.flags;
    x.ChildCount = static_cast<std::uint32_t>(kids[i].size());
    x.FileID = 1000 + i;
    for (const TFile& f : t.large) {
      bvx::LargeFile lf;
      lf.Name = bvx::AsBytes(f.name);
      lf.Alloc = lf.Logical = lf.Naive = lf.Exclusive = f.alloc;
      lf.Flags = f.flags;
      x.Large.push_back(lf);
    }
    if (t.other_count || t.other_alloc) {
      x.OtherFiles = {t.other_alloc, t.other_alloc, t.other_count,
                      t.other_alloc + 100, t.other_alloc};
    }
  };
  total(0);
  for (auto& run : kids) {
    std::ranges::sort(run, [&](int a, int b) {
      if (d[a].Sub.Alloc != d[b].Sub.Alloc) {
        return d[a].Sub.Alloc > d[b].Sub.Alloc;
      }
      return in[a].name < in[b].name;
    });
  }
  std::vector<int> order{0};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (int k : kids[order[i]]) order.push_back(k);
  }
  Built out;
  out.path = dir + "/" + file;
  out.ids.resize(n);
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = 1'765'000'000'000'000'000;
  meta.Stats = stats;
  auto w = bvx::Writer::Create(out.path, meta);
  EXPECT_TRUE(w) << w.error().message();
  if (!w) return out;
  for (std::size_t id = 0; id < order.size(); ++id) {
    const int i = order[id];
    out.ids[i] = static_cast<bvx::NodeID>(id);
    d[i].Name = bvx::AsBytes(in[i].name);
    auto s = w->Add(d[i]);
    EXPECT_TRUE(s) << s.error().message();
  }
  auto s = w->Close();
  EXPECT_TRUE(s) << s.error().message();
  return out;
}

// The index dir/chain.bvx of a chain of n folders under the root "/c",
// each named "d" and holding the next; each owns 4096 bytes and the last
// a file of bottom bytes besides. Written level by level: a chain deeper
// than WriteTree's recursion can go.
inline std::string WriteChain(const std::string& dir, int n,
                              std::uint64_t bottom) {
  const std::string path = dir + "/chain.bvx";
  bvx::Meta meta;
  meta.Root = "/c";
  meta.Created = 1'765'000'000'000'000'000;
  auto w = bvx::Writer::Create(path, meta);
  EXPECT_TRUE(w) << w.error().message();
  for (int i = 0; i < n; ++i) {
    bvx::Dir d;
    const std::string_view name = i == 0 ? "/c" : "d";
    d.Name = bvx::AsBytes(name);
    const std::uint64_t below = static_cast<std::uint64_t>(n - i);
    d.OwnAlloc = 4096;
    d.DirectAlloc = 4096 + (i + 1 == n ? bottom : 0);
    d.DirectLogical = d.DirectExclusive = d.DirectAlloc - 4096;
    d.DirectFiles = i + 1 == n && bottom != 0 ? 1 : 0;
    if (d.DirectFiles != 0) d.OtherFiles = {bottom, bottom, 1, bottom, bottom};
    d.Sub = {4096 * below + bottom, bottom, bottom != 0 ? 1u : 0u, below - 1};
    d.SubNaive = d.SubExclusive = d.Sub.Alloc;
    d.ChildCount = i + 1 < n ? 1 : 0;
    d.FileID = 1000 + static_cast<std::uint64_t>(i);
    auto s = w->Add(d);
    EXPECT_TRUE(s) << s.error().message();
  }
  auto s = w->Close();
  EXPECT_TRUE(s) << s.error().message();
  return path;
}

inline bvx::Index OpenIndex(const std::string& path) {
  auto index = bvx::Index::Open(path);
  EXPECT_TRUE(index) << index.error().message();
  if (!index) std::abort();
  return std::move(*index);
}

}  // namespace brevane::report::testing
