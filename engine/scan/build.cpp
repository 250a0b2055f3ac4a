#include "scan/build.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/zeroed_pages.h"
#include "bvx/format.h"
#include "large/settings.h"
#include "scan/aggregate.h"

namespace brevane::scan {
namespace {

struct FlagPair {
  std::uint16_t tree;
  std::uint64_t index;
};

constexpr FlagPair kFlagMap[] = {
    {kFlagInaccessible, bvx::kFlagInaccessible},
    {kFlagIncomplete, bvx::kFlagIncomplete},
    {kFlagMountPoint, bvx::kFlagMountPoint},
    {kFlagChanged, bvx::kFlagChanged},
    {kFlagGitFile, bvx::kFlagGitFile},
    {kFlagGitDir, bvx::kFlagGitDir},
    {kFlagExclusiveApprox, bvx::kFlagExclusiveApprox},
    {kFlagLargeIncomplete, bvx::kFlagLargeIncomplete},
    {kFlagExcluded, bvx::kFlagExcluded},
};

large::Settings LargeSettings(const Options* opt) {
  large::Settings s;
  if (opt != nullptr) {
    s.LargeFileFloor = opt->LargeFileFloor;
    s.LargeDivisor = opt->LargeDivisor;
    s.FileCoveragePct = opt->FileCoveragePct;
  }
  return s.withDefaults();
}

// How many of the strongest folders a wump summary names.
constexpr std::size_t kWumpTop = 10;

struct WumpTally {
  bvx::WumpSummary sum;
  std::vector<std::pair<std::uint64_t, bvx::NodeID>> top;  // (alloc, id)

  void Add(const tree::Tree& t, tree::NodeID id) {
    const std::uint64_t alloc = t.Subtree(id).Alloc;
    ++sum.Count;
    sum.Attributed += alloc;
    sum.Naive += t.Naive(id);
    sum.Exclusive += t.Exclusive(id);
    top.emplace_back(alloc, t.Scratch(id));
    if (top.size() > 4 * kWumpTop) Trim();
  }
  void Trim() {
    auto stronger = [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    std::sort(top.begin(), top.end(), stronger);
    if (top.size() > kWumpTop) top.resize(kWumpTop);
  }
};

bool AncestorNamed(const tree::Tree& t, tree::NodeID id,
                   std::string_view name) {
  for (tree::NodeID p = t.Parent(id); p != tree::NoNode; p = t.Parent(p)) {
    if (t.Name(p) == name) return true;
  }
  return false;
}

}  // namespace

std::uint64_t dirFlags(std::uint16_t tree_flags) {
  std::uint64_t out = 0;
  for (const FlagPair& f : kFlagMap) {
    if (tree_flags & f.tree) out |= f.index;
  }
  return out;
}

namespace {

// A child's place in its run: bytes descending, then name bytes ascending.
// The first eight name bytes, big-endian and zero-padded, settle nearly
// every name comparison with one integer compare (a folder of thousands of
// like-sized subfolders is sorted by name alone).
struct childKey {
  std::uint64_t alloc;
  std::uint64_t prefix;
  std::string_view name;
  tree::NodeID id;
};
// A folder of 10,000 subfolders sorts 400 KB of keys: mapped present up
// front rather than faulted in page by page.
using childKeys = std::vector<childKey, bridge::PrefaultedAllocator<childKey>>;

std::uint64_t namePrefix(std::string_view name) {
  std::uint64_t p = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint8_t b =
        i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0;
    p = p << 8 | b;
  }
  return p;
}

bool sortsBefore(const childKey& a, const childKey& b) {
  if (a.alloc != b.alloc) return a.alloc > b.alloc;
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  // char_traits<char> compares as unsigned bytes.
  return a.name < b.name;
}

// Keys moved by insertion before a run counts as out of order and is
// sorted whole: per key, plus a few for a short run.
constexpr std::size_t kInsertionMovesPerKey = 4;
constexpr std::size_t kInsertionMovesFloor = 64;

// Sorts keys. A rescan copies most folders' children in the previous
// index's order, which is this order unless sizes changed since: a pass
// finds such a run in order, and the few children that grew or shrank are
// moved into place. Names are unique in a folder, so the order is total
// and any way of sorting gives the same run.
void sortKeys(childKeys& keys) {
  const std::size_t budget =
      kInsertionMovesFloor + kInsertionMovesPerKey * keys.size();
  std::size_t moves = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (!sortsBefore(keys[i], keys[i - 1])) continue;
    const childKey key = keys[i];
    std::size_t j = i;
    for (; j > 0 && sortsBefore(key, keys[j - 1]); --j) {
      keys[j] = keys[j - 1];
    }
    keys[j] = key;
    moves += i - j;
    if (moves > budget) {
      std::sort(keys.begin(), keys.end(), sortsBefore);
      return;
    }
  }
}

// The children of id, sorted, into keys (whose storage is reused).
void sortChildren(const tree::Tree& t, tree::NodeID id, childKeys& keys) {
  keys.clear();
  for (tree::NodeID c = t.FirstChild(id); c != tree::NoNode;
       c = t.NextSibling(c)) {
    const std::string_view name = t.Name(c);
    keys.push_back({t.Subtree(c).Alloc, namePrefix(name), name, c});
  }
  sortKeys(keys);
}

}  // namespace

std::vector<tree::NodeID> sortedChildren(const tree::Tree& t, tree::NodeID id) {
  childKeys keys;
  sortChildren(t, id, keys);
  std::vector<tree::NodeID> kids;
  kids.reserve(keys.size());
  for (const childKey& k : keys) kids.push_back(k.id);
  return kids;
}

std::vector<tree::NodeID> numberNodes(tree::Tree& t, tree::NodeID root) {
  std::vector<tree::NodeID> order;
  order.reserve(t.Len());
  order.push_back(root);
  childKeys keys;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const tree::NodeID id = order[i];
    t.SetScratch(id, static_cast<std::uint32_t>(i));
    sortChildren(t, id, keys);
    for (const childKey& k : keys) order.push_back(k.id);
  }
  return order;
}

bool ancestorFlag(const tree::Tree& t, tree::NodeID id, std::uint16_t mask) {
  for (tree::NodeID p = t.Parent(id); p != tree::NoNode; p = t.Parent(p)) {
    if (t.Flags(p) & mask) return true;
  }
  return false;
}

std::uint64_t largeEncodingBytes(std::span<const bvx::LargeFile> rows) {
  if (rows.empty()) return 0;
  std::uint64_t n = bvx::VarintLength(rows.size());
  for (const bvx::LargeFile& f : rows) {
    n += bvx::VarintLength(f.Name.size()) + f.Name.size();
    n += bvx::VarintLength(f.Alloc) + bvx::VarintLength(f.Logical);
    n += bvx::VarintLength(f.Naive - f.Alloc);
    n += bvx::VarintLength(f.Naive - f.Exclusive);
    n += f.Flags < 0x80 ? 1 : 1 + bvx::VarintLength(f.Flags);
  }
  return n;
}

Result<bvx::Dir> Directory(const IndexInput& in, tree::NodeID id,
                           std::vector<large::Row>& rows) {
  if (in.table == nullptr || in.candidates == nullptr) {
    return Fail("scan result is closed");
  }
  const tree::Tree& t = *in.tree;
  bvx::Dir d = DirectoryTotals(t, id);

  rows.clear();
  if ((t.Flags(id) & kFlagLargeIncomplete) == 0) {
    auto got = in.candidates->get(id, d.Sub.Alloc, d.DirectAlloc - d.OwnAlloc,
                                  LargeSettings(in.opt));
    if (!got) return std::unexpected(got.error());
    rows = std::move(*got);
  }
  d.Large = large::largeFiles(rows);

  bvx::FileTotals& other = d.OtherFiles;
  other.Alloc = d.DirectAlloc - d.OwnAlloc;
  other.Logical = d.DirectLogical;
  other.Count = d.DirectFiles - rows.size();
  other.Naive = t.DirectNaive(id);
  other.Exclusive = d.DirectExclusive;
  for (const large::Row& r : rows) {
    other.Alloc -= r.Alloc;
    other.Logical -= r.Logical;
    other.Naive -= r.Naive;
    other.Exclusive -= r.Exclusive;
  }
  return d;
}

bvx::Dir DirectoryTotals(const tree::Tree& t, tree::NodeID id) {
  bvx::Dir d;
  d.Name = bvx::AsBytes(t.Name(id));
  d.FileID = t.FileID(id);
  d.CrtimeSec = t.CrtimeSec(id);
  const tree::Totals sub = t.Subtree(id);
  d.Sub = {sub.Alloc, sub.Logical, sub.Files, sub.Dirs};
  d.SubNaive = t.Naive(id);
  d.SubExclusive = t.Exclusive(id);
  const tree::Totals direct = t.Direct(id);
  d.DirectAlloc = direct.Alloc;
  d.DirectLogical = direct.Logical;
  d.DirectFiles = direct.Files;
  d.OwnAlloc = t.OwnAlloc(id);
  d.ExclHere = t.ExclHere(id);
  d.DirectExclusive = t.DirectExclusive(id);
  d.Flags = dirFlags(t.Flags(id));
  d.ChildCount = static_cast<std::uint32_t>(direct.Dirs);
  return d;
}

bvx::Wumps wumps(const tree::Tree& t) {
  WumpTally node_modules, claude_worktrees, git_worktrees, git_repos;
  for (tree::NodeID id = 0; id < t.Len(); ++id) {
    const std::string_view name = t.Name(id);
    const std::uint16_t flags = t.Flags(id);
    if (name == "node_modules" && !AncestorNamed(t, id, "node_modules")) {
      node_modules.Add(t, id);
    }
    if (name == "worktrees") {
      const tree::NodeID p = t.Parent(id);
      if (p != tree::NoNode && t.Name(p) == ".claude") {
        claude_worktrees.Add(t, id);
      }
    }
    if ((flags & kFlagGitFile) && !ancestorFlag(t, id, kFlagGitFile)) {
      git_worktrees.Add(t, id);
    }
    if ((flags & kFlagGitDir) && !ancestorFlag(t, id, kFlagGitDir)) {
      git_repos.Add(t, id);
    }
  }
  bvx::Wumps out;
  auto put = [&](const char* pattern, WumpTally& w) {
    if (w.sum.Count == 0) return;
    w.Trim();
    for (const auto& [alloc, index_id] : w.top) w.sum.Top.push_back(index_id);
    out[pattern] = std::move(w.sum);
  };
  put("node_modules", node_modules);
  put("claude_worktrees", claude_worktrees);
  put("git_worktrees", git_worktrees);
  put("git_repos", git_repos);
  return out;
}

}  // namespace brevane::scan
