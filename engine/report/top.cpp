#include "report/top.h"

#include <algorithm>

#include "cli/quote.h"
#include "report/path_tree.h"

namespace brevane::report {
namespace {

std::uint64_t Less0(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

TopEntry EntryOf(const bvx::Dir& d, int root, bvx::NodeID node) {
  TopEntry e;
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
bool IsCounted(std::span<const Root> roots, std::size_t i) {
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

// A kept child of a split directory, waiting for its turn in the heap.
struct Child {
  std::uint64_t m = 0;
  bvx::Bytes name;  // a view into the index's mapping
  bvx::NodeID id = 0;
};

// The heap's order among children of one directory: larger first, then by
// name (their paths share the directory's prefix).
bool Before(const Child& a, const Child& b) {
  if (a.m != b.m) return a.m > b.m;
  return bvx::AsText(a.name) < bvx::AsText(b.name);
}
bool PopsLater(const Child& a, const Child& b) { return Before(b, a); }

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
  // Paths are kept as a tree and spelled out only for the result: a chain
  // of folders thousands deep would otherwise hold a full path per level.
  PathTree paths;
  // The heap holds at most one child of each split directory at a time:
  // the largest of its kept children not yet pushed. The others wait in
  // the directory's run, sorted as the heap would pop them, so a folder
  // with a million children costs one pass and a sort, not a million
  // entries.
  struct Item {
    TopEntry e;
    int path = 0;  // in paths
    int run = -1;
  };
  struct Run {
    const bvx::Index* index = nullptr;
    int parent = 0;  // the path of the split directory
    int root = 0;
    std::vector<Child> kids;
    std::size_t next = 0;
    bool sorted = true;  // else kids is a heap (PopsLater)
  };
  // The heap's order: a comes out after b.
  auto item_after = [&](const Item& a, const Item& b) {
    const std::uint64_t ma = MetricOf(a.e, by), mb = MetricOf(b.e, by);
    if (ma != mb) return ma < mb;
    return paths.Compare(a.path, b.path) > 0;
  };
  std::vector<Item> heap;
  std::vector<Run> runs;
  std::size_t waiting = 0;  // children in runs, not yet in the heap
  auto push = [&](TopEntry e, int path, int run) {
    heap.push_back({std::move(e), path, run});
    std::push_heap(heap.begin(), heap.end(), item_after);
  };
  // Moves the next child of a run into the heap.
  auto advance = [&](int r) -> Status {
    Run& run = runs[static_cast<std::size_t>(r)];
    if (run.next >= run.kids.size()) return {};
    Child c;
    if (run.sorted) {
      c = run.kids[run.next++];
    } else {
      std::pop_heap(run.kids.begin(), run.kids.end(), PopsLater);
      c = run.kids.back();
      run.kids.pop_back();
    }
    --waiting;
    auto d = run.index->Node(c.id);
    if (!d) return std::unexpected(d.error());
    push(EntryOf(*d, run.root, c.id),
         paths.Child(run.parent, bvx::AsText(c.name)), r);
    return {};
  };

  std::uint64_t total = 0;
  for (std::size_t r = 0; r < roots.size(); ++r) {
    if (IsCounted(roots, r)) continue;
    auto d = roots[r].Index->Node(roots[r].Node);
    if (!d) return std::unexpected(d.error());
    TopEntry e = EntryOf(*d, static_cast<int>(r), roots[r].Node);
    if (MetricOf(e, by) >= min) {
      total += MetricOf(e, by);
      push(std::move(e), paths.Root(roots[r].Path), -1);
    }
  }

  while (result.size() < static_cast<std::size_t>(n) && !heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), item_after);
    Item top = std::move(heap.back());
    heap.pop_back();
    if (top.run >= 0) {
      if (auto s = advance(top.run); !s) return std::unexpected(s.error());
    }
    TopEntry& e = top.e;
    auto done = [&] {
      e.Path = paths.Path(top.path);
      result.push_back(std::move(e));
    };
    if (e.Synthetic) {
      done();
      continue;
    }
    const bvx::Index& index = *roots[static_cast<std::size_t>(e.Root)].Index;
    auto d = index.Node(e.Node);
    if (!d) return std::unexpected(d.error());
    Run run;
    run.index = &index;
    run.parent = top.path;
    run.root = e.Root;
    // A damaged count must not reserve more than the index could hold.
    run.kids.reserve(std::min<std::size_t>(d->ChildCount, index.Len()));
    std::uint64_t children = 0;
    std::uint64_t max_child = 0;
    std::uint64_t naive_kids = 0;
    // The sums of the kept children, taken off the rest part.
    TopEntry sums;
    auto add = [](std::uint64_t& a, std::uint64_t b) {
      if (__builtin_add_overflow(a, b, &a)) a = ~std::uint64_t{0};
    };
    Status visited =
        index.VisitChildren(e.Node, [&](bvx::NodeID id, const bvx::Dir& c) {
          const std::uint64_t m = by == Metric::kAttributed ? c.Sub.Alloc
                                  : by == Metric::kNaive    ? c.SubNaive
                                                            : c.SubExclusive;
          max_child = std::max(max_child, m);
          add(naive_kids, c.SubNaive);
          ++children;
          if (m >= min) {
            run.kids.push_back({m, c.Name, id});
            add(sums.Attributed, c.Sub.Alloc);
            add(sums.Naive, c.SubNaive);
            add(sums.Exclusive, c.SubExclusive);
            add(sums.Files, c.Sub.Files);
            add(sums.Dirs, c.Sub.Dirs);
            add(sums.Dirs, 1);
          }
          return true;
        });
    if (!visited) return std::unexpected(visited.error());

    TopEntry files;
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
    const std::uint64_t mf = MetricOf(files, by);
    const bool keep_files = mf >= min && mf != 0;
    const std::size_t kept = run.kids.size() + (keep_files ? 1 : 0);

    const std::uint64_t me = MetricOf(e, by);
    const bool dominant =
        children != 0 && max_child >= min && max_child * 10 >= me * 7;
    bool towering = false;
    if (!heap.empty() && !run.kids.empty()) {
      const std::uint64_t next = MetricOf(heap.front().e, by);
      towering = next != 0 && me > 4 * next && me * 10 > total;
    }
    const bool room =
        result.size() + heap.size() + waiting < static_cast<std::size_t>(n) &&
        kept >= 2;
    if (kept == 0 || !(dominant || towering || room)) {
      done();
      continue;
    }
    TopEntry rest = e;
    rest.Synthetic = true;
    rest.Rest = true;
    rest.Flags = 0;
    // Each subtraction stops at zero, and so does their sum.
    if (keep_files) {
      add(sums.Attributed, files.Attributed);
      add(sums.Naive, files.Naive);
      add(sums.Exclusive, files.Exclusive);
      add(sums.Files, files.Files);
      push(std::move(files), paths.Child(top.path, "(files)"), -1);
    }
    rest.Attributed = Less0(rest.Attributed, sums.Attributed);
    rest.Naive = Less0(rest.Naive, sums.Naive);
    rest.Exclusive = Less0(rest.Exclusive, sums.Exclusive);
    rest.Files = Less0(rest.Files, sums.Files);
    rest.Dirs = Less0(rest.Dirs, sums.Dirs);
    if (!run.kids.empty()) {
      // Children come largest first by allocated size, then by name: the
      // heap's own order when ranking by that size. Otherwise the run is a
      // heap of its own, made in one pass.
      run.sorted = std::is_sorted(run.kids.begin(), run.kids.end(), Before);
      if (!run.sorted) {
        std::make_heap(run.kids.begin(), run.kids.end(), PopsLater);
      }
      waiting += run.kids.size();
      runs.push_back(std::move(run));
      if (auto s = advance(static_cast<int>(runs.size() - 1)); !s) {
        return std::unexpected(s.error());
      }
    }
    if (MetricOf(rest, by) != 0) {
      push(std::move(rest), paths.Child(top.path, "(rest)"), -1);
    }
  }
  return result;
}

}  // namespace brevane::report
