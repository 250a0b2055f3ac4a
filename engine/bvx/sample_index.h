// A random but valid directory tree in index node order, and its index
// file, for the reader's tests, benchmarks and fuzz seeds. The tree is
// shaped like a real one: mostly deep and narrow with some wide folders,
// common names repeated, some large-file rows, every size consistent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bvx/types.h"
#include "bvx/writer.h"
#include "errors/error.h"

namespace brevane::bvx {

// Moving a tree keeps the name views good, since a moved vector hands over its buffer and the
// strings stay where they are. A copy's views would still point into the source tree's strings.
struct SampleTree {
  std::vector<Dir> dirs;  // in node order
  // Storage behind the name views of dirs.
  std::vector<std::string> names;
  // Indexed by node, then by row, in step with each directory's Large.
  std::vector<std::vector<std::string>> large_names;
};

// Builds nodes under temporary ids in which a parent is always smaller than its children, sums the
// subtrees, then sorts siblings and renumbers. The sort needs the subtree sizes, so the final ids
// cannot be given any earlier. n must be at least 1, because node 0 is the root from which
// numbering starts.
inline SampleTree MakeSampleTree(std::uint32_t n, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  // Gives 0 to k - 1, and 0 without drawing a number when k is 0.
  auto rnd = [&](std::uint64_t k) { return k == 0 ? 0 : rng() % k; };
  // Shape: parents chosen mostly among recent nodes (depth), sometimes
  // anywhere (width).
  std::vector<std::vector<std::uint32_t>> kids(n);
  for (std::uint32_t k = 1; k < n; ++k) {
    // Three times in four the parent is one of the 40 nodes before k, for k = 100 one of 60 to 99.
    // Either branch yields a value below k, so the graph is a tree and every node hangs under node
    // 0.
    std::uint32_t p = rnd(4) == 0 ? static_cast<std::uint32_t>(rnd(k))
                                  : k - 1 -
                                        static_cast<std::uint32_t>(rnd(
                                            std::min<std::uint32_t>(k, 40)));
    kids[p].push_back(k);
  }
  static const char* kCommon[] = {"src", "node_modules", "lib", ".git", "build",
                                  "a",   "test",         "docs"};
  SampleTree t;
  std::vector<Dir> raw(n);
  std::vector<std::string> names(n);
  std::vector<std::vector<std::string>> large(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    names[i] = rnd(3) == 0 ? std::string(kCommon[rnd(8)])
                           : "dir-" + std::to_string(rnd(n));
    Dir& d = raw[i];
    d.FileID = rng();
    // About one in fifty times falls before 1970: 1,600,000,000 - 2,000,000,000 is negative, which
    // exercises signed times and large deltas.
    d.CrtimeSec = static_cast<std::int64_t>(1'600'000'000 + rnd(100'000'000)) -
                  (rnd(50) == 0 ? 2'000'000'000 : 0);
    d.OwnAlloc = rnd(10) == 0 ? 0 : 4096;
    const std::uint64_t files = rnd(6);
    // Three quarters of directories get no rows; the others get one or two, capped by the number
    // of files.
    const std::uint64_t rows =
        std::min<std::uint64_t>(files, rnd(4) == 0 ? 1 + rnd(2) : 0);
    std::uint64_t alloc = 0, logical = 0;
    for (std::uint64_t f = 0; f < files; ++f) {
      const std::uint64_t a = 4096 * (1 + rnd(300));
      // The logical size lies at most 4095 below the allocated one, so the file ends within its
      // last 4096-byte block and is never empty.
      const std::uint64_t l = a - rnd(4096);
      alloc += a;
      logical += l;
      if (f < rows) {
        large[i].push_back("big-" + std::to_string(rnd(1000)) + ".bin");
        LargeFile lf;
        lf.Alloc = a;
        lf.Logical = l;
        lf.Naive = a + 4096 * rnd(3);
        lf.Exclusive = a - std::min<std::uint64_t>(a, 4096 * rnd(2));
        lf.Flags = rnd(5) == 0 ? 0x300 : rnd(2);
        d.Large.push_back(lf);
      }
    }
    d.DirectAlloc = d.OwnAlloc + alloc;
    d.DirectLogical = logical;
    d.DirectFiles = files;
    // Equals DirectAlloc - OwnAlloc, the default a reader derives, so this value is not stored in
    // the record.
    d.DirectExclusive = alloc;
    d.ExclHere = rnd(8) == 0 ? 4096 * rnd(4) : 0;
    // Zero is listed three times so that three in eight directories carry no flags.
    static const std::uint64_t kFlags[] = {0,
                                           0,
                                           0,
                                           kFlagChanged,
                                           kFlagIncomplete | kFlagInaccessible,
                                           kFlagGitDir,
                                           kFlagExcluded,
                                           kFlagLargeIncomplete | 0x1000};
    d.Flags = kFlags[rnd(8)];
    d.ChildCount = static_cast<std::uint32_t>(kids[i].size());
    // Other files: what the rows leave, with some naive bytes on top.
    d.OtherFiles.Alloc = alloc;
    d.OtherFiles.Logical = logical;
    d.OtherFiles.Count = files - rows;
    d.OtherFiles.Exclusive = alloc;
    // The same subtraction that OtherFiles() does. alloc never included OwnAlloc, so only the rows
    // have to come off.
    for (const LargeFile& lf : d.Large) {
      d.OtherFiles.Alloc -= lf.Alloc;
      d.OtherFiles.Logical -= lf.Logical;
      d.OtherFiles.Exclusive -= lf.Exclusive;
    }
    d.OtherFiles.Naive = d.OtherFiles.Alloc + (rnd(4) == 0 ? 512 : 0);
  }
  // Subtree totals bottom-up (children have larger ids).
  for (std::uint32_t i = n; i-- > 0;) {
    Dir& d = raw[i];
    d.Sub = {d.DirectAlloc, d.DirectLogical, d.DirectFiles, 0};
    // naive_extra gathers what lies above the allocated size and shared what lies outside the
    // exclusive size; children pass both up as differences. With OwnAlloc 4096, one file of 8192
    // and 512 extra naive bytes, Sub.Alloc is 12288, SubNaive 12800, shared 4096 and SubExclusive
    // 8704.
    std::uint64_t naive_extra = d.OtherFiles.Naive - d.OtherFiles.Alloc;
    for (const LargeFile& lf : d.Large) naive_extra += lf.Naive - lf.Alloc;
    std::uint64_t shared = d.DirectAlloc - d.DirectExclusive;
    for (std::uint32_t k : kids[i]) {
      const Dir& c = raw[k];
      d.Sub.Alloc += c.Sub.Alloc;
      d.Sub.Logical += c.Sub.Logical;
      d.Sub.Files += c.Sub.Files;
      // The added 1 counts the child itself, as Sub.Dirs does not include the directory it belongs
      // to.
      d.Sub.Dirs += c.Sub.Dirs + 1;
      naive_extra += c.SubNaive - c.Sub.Alloc;
      shared += c.SubNaive - c.SubExclusive;
    }
    d.SubNaive = d.Sub.Alloc + naive_extra;
    d.SubExclusive = d.SubNaive - std::min(d.SubNaive, shared);
  }
  // Runs sorted by size, then name; then number breadth-first.
  for (auto& run : kids) {
    // Larger subtrees come first. Names repeat, so siblings can tie on both keys, and their order
    // is then unspecified.
    std::ranges::sort(run, [&](std::uint32_t a, std::uint32_t b) {
      if (raw[a].Sub.Alloc != raw[b].Sub.Alloc) {
        return raw[a].Sub.Alloc > raw[b].Sub.Alloc;
      }
      return names[a] < names[b];
    });
  }
  std::vector<std::uint32_t> order{0};
  order.reserve(n);
  // order grows while it is walked, so it is read by index. Each node appends its whole run, which
  // gives siblings consecutive ids: a root with two children gives them 1 and 2, and node 1's
  // children start at 3.
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::uint32_t k : kids[order[i]]) order.push_back(k);
  }
  t.names.resize(n);
  t.large_names.resize(n);
  t.dirs.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t old = order[i];
    t.names[i] = std::move(names[old]);
    t.large_names[i] = std::move(large[old]);
    t.dirs.push_back(std::move(raw[old]));
  }
  // Views are set only once the strings have reached their final place. Moving a short string can
  // copy its characters into the new object, so a view taken earlier could dangle.
  for (std::uint32_t i = 0; i < n; ++i) {
    Dir& d = t.dirs[i];
    d.Name = AsBytes(t.names[i]);
    for (std::size_t r = 0; r < d.Large.size(); ++r) {
      d.Large[r].Name = AsBytes(t.large_names[i][r]);
    }
  }
  return t;
}

inline Meta SampleMeta() {
  Meta m;
  // The largest value is 15 * 17 = 255, so each product fits its byte.
  for (int i = 0; i < 16; ++i)
    m.VolumeUUID[i] = static_cast<std::uint8_t>(i * 17);
  m.Root = "/home/sample";
  m.Created = 1'765'000'000'000'000'000;
  m.LargeDivisor = 1000;
  m.FileCoveragePct = 90;
  m.LargeFileFloor = 1 << 20;
  // The two literals join into one JSON text. Its numbers are fixed and do not follow from the
  // tree written with it.
  m.Stats = R"({"scan":{"files":12},"wumps":{"node_modules":{"count":2,)"
            R"("attributed":8192,"naive":9000,"exclusive":4096,"top":[3,1]}}})";
  return m;
}

// Directories must be added in node order, which is how t.dirs holds them. The first failing Add
// ends the write without Close, and Close's own status is returned so that a late failure still
// reaches the caller.
inline Status WriteSampleIndex(const std::string& path, const SampleTree& t,
                               const Meta& meta = SampleMeta()) {
  auto w = Writer::Create(path, meta);
  if (!w) return std::unexpected(w.error());
  for (const Dir& d : t.dirs) {
    if (auto s = w->Add(d); !s) return s;
  }
  return w->Close();
}

}  // namespace brevane::bvx
