// Costs of building and changing the displayed tree on replies of 20,000
// nodes: serve of two stops, grafting a reply of about 2,000 nodes (and one
// of near twice that), and the scan move's match, combine and fills between
// two scans of one root.
#include <benchmark/benchmark.h>

#include <random>

#include "app/records/tree_node.h"
#include "app/transition/scan_transition.h"
#include "app/tree/vtree.h"

namespace brevane::kit {
namespace {

// A reply of about `count` nodes: folders with handles (and identities),
// files without, six levels deep; the same seed gives the same reply.
TreeNode generatedReply(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  TreeNode top;
  top.handle = "1:0";
  top.name = NodeName("/data");
  top.kind = NodeKind::dir;
  top.fid = 0;
  top.crtime = 1;
  std::size_t made = 1;
  struct Item {
    TreeNode* node;
    int level;
  };
  std::vector<Item> queue{{&top, 0}};
  for (std::size_t q = 0; q < queue.size() && made < count; ++q) {
    Item parent = queue[q];
    const int kids = 2 + static_cast<int>(rng() % 12);
    parent.node->children.reserve(kids);
    for (int k = 0; k < kids && made < count; ++k, ++made) {
      TreeNode child;
      const bool file = parent.level >= 5 || rng() % 3 == 0;
      child.kind = file ? NodeKind::file : NodeKind::dir;
      child.name =
          NodeName((file ? "file-" : "folder-") + std::to_string(made));
      child.alloc = 4096 * (1 + rng() % 100'000);
      if (!file) {
        child.handle = "1:" + std::to_string(made);
        child.fid = made;
        child.crtime = 1;
      }
      parent.node->children.push_back(std::move(child));
    }
    for (TreeNode& child : parent.node->children) {
      if (child.kind == NodeKind::dir)
        queue.push_back({&child, parent.level + 1});
    }
  }
  // Folder sizes: their children and a little of their own.
  std::vector<TreeNode*> all{&top};
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (TreeNode& c : all[i]->children) all.push_back(&c);
  }
  for (std::size_t i = all.size(); i-- > 0;) {
    TreeNode& n = *all[i];
    if (n.children.empty()) continue;
    n.alloc = 4096;
    for (const TreeNode& c : n.children) n.alloc += c.alloc;
  }
  return top;
}

// The same reply with growth figures against an older stop.
TreeNode withGrowth(TreeNode reply, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<TreeNode*> all{&reply};
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i]->growth = static_cast<std::int64_t>(rng() % 1'000'000) - 500'000;
    for (TreeNode& c : all[i]->children) all.push_back(&c);
  }
  return reply;
}

// A later scan: some items gone, some folders moved, sizes changed.
TreeNode rescanned(TreeNode reply, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<TreeNode*> all{&reply};
  std::vector<TreeNode> moved;
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto& kids = all[i]->children;
    std::erase_if(kids, [&](const TreeNode&) { return rng() % 50 == 0; });
    for (std::size_t k = 0; k < kids.size(); ++k) {
      if (kids[k].kind == NodeKind::dir && rng() % 100 == 0) {
        moved.push_back(std::move(kids[k]));
        kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
    for (TreeNode& c : kids) {
      c.alloc += rng() % 8192;
      all.push_back(&c);
    }
  }
  for (TreeNode& m : moved) reply.children.push_back(std::move(m));
  return reply;
}

// The first folder whose subtree holds at least `size` nodes.
const TreeNode& subtreeOf(const TreeNode& top, std::size_t size) {
  const TreeNode* at = &top;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (const TreeNode& k : at->children) {
      if (k.kind == NodeKind::dir && CountNodes(k) >= size) {
        at = &k;
        deeper = true;
        break;
      }
    }
  }
  return *at;
}

// The folder below the top whose subtree is nearest `size` nodes.
const TreeNode& subtreeNear(const TreeNode& top, std::size_t size) {
  const TreeNode* best = &top;
  auto off = [size](std::size_t n) { return n > size ? n - size : size - n; };
  std::size_t bestOff = off(CountNodes(top));
  std::vector<const TreeNode*> pending{&top};
  while (!pending.empty()) {
    const TreeNode* at = pending.back();
    pending.pop_back();
    for (const TreeNode& k : at->children) {
      if (k.kind != NodeKind::dir) continue;
      if (const std::size_t o = off(CountNodes(k)); o < bestOff) {
        best = &k;
        bestOff = o;
      }
      pending.push_back(&k);
    }
  }
  return *best;
}

const std::vector<TreeNode>& twoStops() {
  static const std::vector<TreeNode> replies = [] {
    TreeNode now = generatedReply(20'000, 1);
    return std::vector<TreeNode>{withGrowth(now, 2), now};
  }();
  return replies;
}

void BM_Serve(benchmark::State& state) {
  // Made before the clock runs: under load, building the replies in the
  // first timed iteration took longer than the whole run and was reported
  // as the time of one serve.
  twoStops();
  for (auto _ : state) benchmark::DoNotOptimize(VTree::serve(twoStops()));
}
BENCHMARK(BM_Serve)->Unit(benchmark::kMillisecond);

// A refine: the reply for one folder, taken over as the app hands it
// (moved in), grafted into the tree of two stops. Arg 0 grafts the folder
// whose reply is nearest 2,000 nodes, the size the goal names; arg 1 the
// first folder of at least 2,000, whose reply is near twice that. Arg 2
// is a refine near the root: the whole reply of 20,000 nodes grafted into
// a tree of the root and its children.
void BM_Grafting(benchmark::State& state) {
  VTree tree = VTree::serve(twoStops());
  std::vector<TreeNode> deeper;
  if (state.range(0) == 2) {
    tree = *tree.shallow(tree.root);
    tree.finish(VTree::restRemainder);
    deeper = twoStops();
  } else {
    const TreeNode& part = state.range(0) == 0
                               ? subtreeNear(twoStops().back(), 2'000)
                               : subtreeOf(twoStops().back(), 2'000);
    deeper = {withGrowth(part, 3), part};
  }
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A reply as the app gets it, whose table no other tree shares (a copy
    // of one reply would share its nodes).
    VTree reply = VTree::serve(deeper);
    size = reply.nodes.size();
    state.ResumeTiming();
    benchmark::DoNotOptimize(tree.grafting(std::move(reply)));
  }
  state.counters["sub"] = static_cast<double>(size);
}
BENCHMARK(BM_Grafting)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The fold the history views make of a served tree of two stops, as the
// app holds it: straight from serve, never finished again.
void BM_FoldServed(benchmark::State& state) {
  static const VTree tree = VTree::serve(twoStops());
  for (auto _ : state) benchmark::DoNotOptimize(tree.folded(16'777'216));
}
BENCHMARK(BM_FoldServed)->Unit(benchmark::kMillisecond);

struct Scans {
  VTree old;
  VTree current;
};

const Scans& scans() {
  static const Scans s = [] {
    const TreeNode before = generatedReply(20'000, 4);
    const TreeNode after = rescanned(before, 5);
    return Scans{VTree::serve(std::span(&before, 1), "v"),
                 VTree::serve(std::span(&after, 1), "v")};
  }();
  return s;
}

// Both on one pairing, as a caller that wants both makes it.
void BM_MatchAndCombine(benchmark::State& state) {
  scans();  // made before the clock runs
  for (auto _ : state) {
    const ScanTransition::Pairing pairing(scans().old, scans().current);
    benchmark::DoNotOptimize(ScanTransition::match(pairing));
    benchmark::DoNotOptimize(ScanTransition::combine(pairing));
  }
}
BENCHMARK(BM_MatchAndCombine)->Unit(benchmark::kMillisecond);

// combine alone, pairing the trees itself: what the scan move calls.
void BM_Combine(benchmark::State& state) {
  scans();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ScanTransition::combine(scans().old, scans().current));
  }
}
BENCHMARK(BM_Combine)->Unit(benchmark::kMillisecond);

void BM_Fills(benchmark::State& state) {
  scans();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ScanTransition::fills(scans().old, scans().current, 8));
  }
}
BENCHMARK(BM_Fills)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::kit
