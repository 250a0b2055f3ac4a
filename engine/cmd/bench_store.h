// A synthetic store for the report benchmarks: index trees of many folders
// and a year of free-space samples, written without scanning anything.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bvx/writer.h"
#include "forecast/samples.h"
#include "store/store.h"

namespace brevane::cmd::bench {

inline constexpr std::int64_t kNow = 1'780'000'000;

// A tree of n folders below root, each with up to 16 children and files of
// random sizes, written breadth first with children largest first.
inline void WriteTree(const std::string& path, const std::string& root, int n,
                      std::uint64_t seed, const std::string& stats) {
  std::mt19937_64 rng(seed);
  struct Node {
    std::vector<int> kids;
    bvx::Dir d;
    std::string name;
  };
  std::vector<Node> t(static_cast<std::size_t>(n));
  int next = 1;
  for (int i = 0; i < n && next < n; ++i) {
    const int k = std::min(n - next, 1 + static_cast<int>(rng() % 8) * 2);
    for (int j = 0; j < k; ++j)
      t[static_cast<std::size_t>(i)].kids.push_back(next++);
  }
  for (int i = n - 1; i >= 0; --i) {
    Node& x = t[static_cast<std::size_t>(i)];
    char name[16];
    std::snprintf(name, sizeof name, "d%07d", i);
    x.name = i == 0 ? root : name;
    const std::uint64_t files = rng() % (64ull << 20);
    bvx::Dir& d = x.d;
    d.DirectAlloc = d.DirectLogical = d.DirectExclusive = files;
    d.DirectFiles = 1 + rng() % 20;
    d.OtherFiles = {files, files, d.DirectFiles, files, files};
    d.Sub = {files, files, d.DirectFiles, 0};
    d.SubNaive = d.SubExclusive = files;
    for (int k : x.kids) {
      const bvx::Dir& c = t[static_cast<std::size_t>(k)].d;
      d.Sub.Alloc += c.Sub.Alloc;
      d.Sub.Logical += c.Sub.Logical;
      d.Sub.Files += c.Sub.Files;
      d.Sub.Dirs += c.Sub.Dirs + 1;
      d.SubNaive += c.SubNaive;
      d.SubExclusive += c.SubExclusive;
    }
    d.ChildCount = static_cast<std::uint32_t>(x.kids.size());
    std::sort(x.kids.begin(), x.kids.end(), [&](int a, int b) {
      const bvx::Dir& da = t[static_cast<std::size_t>(a)].d;
      const bvx::Dir& db = t[static_cast<std::size_t>(b)].d;
      if (da.Sub.Alloc != db.Sub.Alloc) return da.Sub.Alloc > db.Sub.Alloc;
      return a < b;
    });
  }
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = (kNow - 600) * 1'000'000'000;
  meta.Stats = stats;
  auto w = bvx::Writer::Create(path, meta);
  if (!w) std::abort();
  std::vector<int> order{0};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (int k : t[static_cast<std::size_t>(order[i])].kids) order.push_back(k);
  }
  for (int i : order) {
    Node& x = t[static_cast<std::size_t>(i)];
    x.d.Name = bvx::AsBytes(x.name);
    if (!w->Add(x.d)) std::abort();
  }
  w->SetStats(stats);
  if (!w->Close()) std::abort();
}

// A fresh store directory for one benchmark program of this process.
inline std::string ScratchHome(const std::string& name) {
  const std::string home = std::filesystem::temp_directory_path() /
                           (name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  return home;
}

// Saves root number r of the store: a tree of 250,000 folders seeded by r,
// created r seconds after the others, ten minutes before kNow.
inline void SaveRoot(const std::string& home, const std::string& root, int r,
                     const std::string& stats) {
  store::Store st{home + "/index"};
  auto path =
      st.NewPath(root, store::Time(std::chrono::seconds(kNow - 600 + r)), {});
  if (!path) std::abort();
  WriteTree(*path, root, 250'000, static_cast<std::uint64_t>(r + 1), stats);
}

// A year of samples every five minutes, written as the appender writes
// them: the header once, then 40-byte little-endian records.
inline void WriteSamples(const std::string& dir) {
  const std::int64_t start = kNow - 365 * 86400;
  forecast::Sample s{start, 1ull << 40, 1ull << 39, 1ull << 39, 1'000'000};
  if (!forecast::appendRecord(dir, forecast::kSamplesFile,
                              forecast::ToRecord(s))) {
    std::abort();
  }
  std::ofstream out(dir + "/" + forecast::kSamplesFile,
                    std::ios::binary | std::ios::app);
  std::string buf;
  for (std::int64_t t = start + 300; t <= kNow; t += 300) {
    s.T = t;
    s.Free -= 1 << 16;
    s.Avail = s.Free;
    for (std::uint64_t w : forecast::ToRecord(s)) {
      for (int i = 0; i < 8; ++i)
        buf.push_back(static_cast<char>(w >> (8 * i)));
    }
  }
  out << buf;
}

}  // namespace brevane::cmd::bench
