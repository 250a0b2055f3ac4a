#include "report/top.h"

#include <algorithm>

#include "cli/quote.h"

namespace brevane::report {
namespace {

std::uint64_t Less0(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

TopEntry EntryOf(const bvx::Dir& d, std::string path, int root,
                 bvx::NodeID node) {
  TopEntry e;
  e.Path = std::move(path);
  e.Root = root;
  e.Node = node;
  e.Attributed = d.Sub.Alloc;
  e.Naive = d.SubNaive;
  e.Exclusive = d.SubExclusive;
  e.Files = d.Sub.Files;
  e.Dirs = d.Sub.Dirs;
  e.Flags = d.Flags;
  return e;
}

// The heap's order: a comes out after b.
struct After {
  Metric by;
  bool operator()(const TopEntry& a, const TopEntry& b) const {
    const std::uint64_t ma = MetricOf(a, by), mb = MetricOf(b, by);
    if (ma != mb) return ma < mb;
    return a.Path > b.Path;
  }
};

std::string Join(std::string_view dir, std::string_view name) {
  std::string p(dir);
  while (!p.empty() && p.back() == '/') p.pop_back();
  p += '/';
  p += name;
  return p;
}

// Whether outer read the folder at path (below its root): every folder on
// the way resolves and none is flagged unreadable or left out.
bool ReadBy(const Root& outer, std::string_view path) {
  std::string_view rel = path.substr(std::min(path.size(), outer.Path.size()));
  std::vector<bvx::Bytes> parts;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    if (slash > start)
      parts.push_back(bvx::AsBytes(rel.substr(start, slash - start)));
    start = slash + 1;
  }
  for (std::size_t k = 1; k <= parts.size(); ++k) {
    auto id = outer.Index->Resolve(std::span(parts).first(k));
    if (!id) return false;
    auto d = outer.Index->Node(*id);
    if (!d) return false;
    if (d->Flags & (bvx::kFlagInaccessible | bvx::kFlagExcluded)) return false;
  }
  return true;
}

// A root whose space another listed root holds already: equal to an
// earlier one, or inside another that read it.
bool Counted(std::span<const Root> roots, std::size_t i) {
  for (std::size_t j = 0; j < roots.size(); ++j) {
    if (j == i) continue;
    if (roots[j].Path == roots[i].Path) {
      if (j < i) return true;
      continue;
    }
    if (roots[j].Node == 0 && Within(roots[i].Path, roots[j].Path) &&
        ReadBy(roots[j], roots[i].Path)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string_view String(Metric m) {
  switch (m) {
    case Metric::kAttributed:
      return "attributed";
    case Metric::kNaive:
      return "naive";
    case Metric::kExclusive:
      return "exclusive";
  }
  return "";
}

Result<Metric> ParseMetric(std::string_view text) {
  if (text == "attributed") return Metric::kAttributed;
  if (text == "naive") return Metric::kNaive;
  if (text == "exclusive") return Metric::kExclusive;
  return Fail("unknown metric " + cli::Quote(text) +
              " (attributed, naive or exclusive)");
}

std::uint64_t MetricOf(const TopEntry& e, Metric by) {
  switch (by) {
    case Metric::kAttributed:
      return e.Attributed;
    case Metric::kNaive:
      return e.Naive;
    case Metric::kExclusive:
      return e.Exclusive;
  }
  return 0;
}

Result<std::vector<TopEntry>> Top(std::span<const Root> roots, Metric by, int n,
                                  std::uint64_t min) {
  std::vector<TopEntry> result;
  if (n <= 0) return result;
  const After after{by};
  std::vector<TopEntry> heap;
  auto push = [&](TopEntry e) {
    heap.push_back(std::move(e));
    std::push_heap(heap.begin(), heap.end(), after);
  };
  std::uint64_t total = 0;
  for (std::size_t r = 0; r < roots.size(); ++r) {
    if (Counted(roots, r)) continue;
    auto d = roots[r].Index->Node(roots[r].Node);
    if (!d) return std::unexpected(d.error());
    TopEntry e = EntryOf(*d, roots[r].Path, static_cast<int>(r), roots[r].Node);
    if (MetricOf(e, by) >= min) {
      total += MetricOf(e, by);
      push(std::move(e));
    }
  }

  std::vector<TopEntry> kids;
  while (result.size() < static_cast<std::size_t>(n) && !heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    TopEntry e = std::move(heap.back());
    heap.pop_back();
    if (e.Synthetic) {
      result.push_back(std::move(e));
      continue;
    }
    const bvx::Index& index = *roots[static_cast<std::size_t>(e.Root)].Index;
    auto d = index.Node(e.Node);
    if (!d) return std::unexpected(d.error());
    kids.clear();
    std::uint64_t max_child = 0;
    std::uint64_t naive_kids = 0;
    Status visited =
        index.VisitChildren(e.Node, [&](bvx::NodeID id, const bvx::Dir& c) {
          TopEntry k =
              EntryOf(c, Join(e.Path, bvx::AsText(c.Name)), e.Root, id);
          max_child = std::max(max_child, MetricOf(k, by));
          naive_kids += c.SubNaive;
          kids.push_back(std::move(k));
          return true;
        });
    if (!visited) return std::unexpected(visited.error());

    TopEntry files;
    files.Path = Join(e.Path, "(files)");
    files.Root = e.Root;
    files.Node = e.Node;
    files.Synthetic = true;
    files.Attributed = d->DirectAlloc;
    // The children's naive sizes can add up to more than the directory's
    // when their references are counted apart; the files part then holds
    // nothing rather than wrapping below zero.
    files.Naive = Less0(d->SubNaive, naive_kids);
    files.Exclusive = d->DirectExclusive + d->OwnAlloc;
    files.Files = d->DirectFiles;

    std::vector<TopEntry> kept;
    for (TopEntry& k : kids) {
      if (MetricOf(k, by) >= min) kept.push_back(std::move(k));
    }
    const std::uint64_t mf = MetricOf(files, by);
    if (mf >= min && mf != 0) kept.push_back(files);

    const std::uint64_t me = MetricOf(e, by);
    const bool dominant =
        !kids.empty() && max_child >= min && max_child * 10 >= me * 7;
    bool towering = false;
    if (!heap.empty() &&
        std::any_of(kept.begin(), kept.end(),
                    [](const TopEntry& k) { return !k.Synthetic; })) {
      const std::uint64_t next = MetricOf(heap.front(), by);
      towering = next != 0 && me > 4 * next && me * 10 > total;
    }
    const bool room =
        result.size() + heap.size() < static_cast<std::size_t>(n) &&
        kept.size() >= 2;
    if (kept.empty() || !(dominant || towering || room)) {
      result.push_back(std::move(e));
      continue;
    }
    TopEntry rest = e;
    rest.Path = Join(e.Path, "(rest)");
    rest.Synthetic = true;
    rest.Rest = true;
    rest.Flags = 0;
    for (TopEntry& k : kept) {
      rest.Attributed = Less0(rest.Attributed, k.Attributed);
      rest.Naive = Less0(rest.Naive, k.Naive);
      rest.Exclusive = Less0(rest.Exclusive, k.Exclusive);
      rest.Files = Less0(rest.Files, k.Files);
      if (!k.Synthetic) rest.Dirs = Less0(rest.Dirs, k.Dirs + 1);
      push(std::move(k));
    }
    if (MetricOf(rest, by) != 0) push(std::move(rest));
  }
  return result;
}

}  // namespace brevane::report
