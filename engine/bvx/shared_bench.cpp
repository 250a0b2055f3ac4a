// Speed of the shared-objects file: writing it (references in memory and
// spilled), verifying it, and the shared-with rollup on a sample index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "bvx/reader.h"
#include "bvx/sample_index.h"
#include "bvx/shared_test_util.h"
#include "bvx/shared_with.h"

namespace brevane::bvx {
namespace {

using testing::ScratchDir;
using testing::TestObject;
using testing::WriteFakeIndex;
using testing::WriteShared;

// Makes objects with two to four references each. The fixed seed repeats the same objects on every
// run, which keeps timings comparable. nodes must not be zero, since it is used as a divisor.
std::vector<TestObject> Objects(std::uint32_t count, std::uint32_t nodes) {
  std::mt19937 rng(1);
  std::vector<TestObject> out(count);
  for (auto& o : out) {
    o.alloc = 4096 * (1 + rng() % 64);
    NodeID base = rng() % nodes;
    for (int i = 0, k = 2 + rng() % 3; i < k; ++i) {
      // A quarter of the references go anywhere and the rest fall within 50 nodes from base,
      // capped at the last node. Two references of one object can hit the same node, and both are
      // kept.
      o.refs.push_back(rng() % 4 == 0
                           ? rng() % nodes
                           : std::min<NodeID>(nodes - 1, base + rng() % 50));
    }
    std::sort(o.refs.begin(), o.refs.end());
  }
  return out;
}

// The first argument is the object count and the second selects spilling. Index and objects are
// made before the loop, so only the writing is timed.
void BM_WriteShared(benchmark::State& state) {
  ScratchDir dir;
  const std::uint32_t nodes = 200000;
  std::string index = WriteFakeIndex(dir, nodes);
  auto objects = Objects(static_cast<std::uint32_t>(state.range(0)), nodes);
  SharedWriterOptions options;
  // A threshold of zero forces the references out of memory even for this modest amount.
  if (state.range(1)) options.spill_threshold = 0;
  std::uint64_t refs = 0;
  for (const auto& o : objects) refs += o.refs.size();
  for (auto _ : state) {
    if (!WriteShared(index, 1, objects, options)) state.SkipWithError("write");
  }
  // Items are references, not objects, so the reported rate is references per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * refs));
  state.SetLabel(state.range(1) ? "spilled" : "in memory");
}
BENCHMARK(BM_WriteShared)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_VerifyShared(benchmark::State& state) {
  ScratchDir dir;
  const std::uint32_t nodes = 200000;
  std::string index = WriteFakeIndex(dir, nodes);
  if (!WriteShared(index, 1, Objects(100000, nodes))) {
    state.SkipWithError("write");
    return;
  }
  for (auto _ : state) {
    // Opened anew in each iteration, so the time covers opening as well as verifying. The id and
    // node count must repeat those given to WriteShared.
    SharedSide side(dir / "x.bvs", 1, nodes);
    if (!side.VerifyShared()) state.SkipWithError("verify");
  }
}
BENCHMARK(BM_VerifyShared)->Unit(benchmark::kMillisecond);

// The rollup for folders high and low in a 50,000-node sample tree.
void BM_SharedWith(benchmark::State& state) {
  ScratchDir dir;
  const std::string path = dir / "r.bvx";
  SampleTree t = MakeSampleTree(50000, 3);
  if (!WriteSampleIndex(path, t)) {
    state.SkipWithError("index");
    return;
  }
  auto x = Index::Open(path);
  // The shared file is written with the id and node count of the opened index, and the short
  // circuit keeps x from being used when opening failed.
  if (!x || !WriteShared(path, x->ID(), Objects(20000, x->Len()))) {
    state.SkipWithError("open");
    return;
  }
  // Adapts the index to NodeSource. First-child ids come from a running sum, which works because
  // nodes are numbered breadth-first: if the root has three children, they start at 1 and node 1's
  // children at 4. t must be the tree the index was written from.
  class Nodes : public NodeSource {
   public:
    Nodes(const Index& x, const SampleTree& t) : x_(x) {
      NodeID first = 1;
      for (const Dir& d : t.dirs) {
        firsts_.push_back(first);
        first += d.ChildCount;
      }
    }
    std::uint32_t Len() const override { return x_.Len(); }
    Result<Links> node(NodeID id) const override {
      auto d = x_.Node(id);
      if (!d) return std::unexpected(d.error());
      // For a leaf the first id is merely where the next run starts; the count of 0 says there is
      // nothing to follow.
      return Links{firsts_[id], d->ChildCount};
    }
    std::vector<NodeID> Ancestors(NodeID id) const override {
      return x_.Ancestors(id);
    }

   private:
    const Index& x_;
    std::vector<NodeID> firsts_;
  } nodes(*x, t);
  SharedSide side(SharedPath(path), x->ID(), x->Len());
  Context ctx;
  // Breadth-first numbering puts low ids near the root, and node 1 is the root's largest child.
  // One iteration runs all five rollups, so the reported time is their sum.
  const NodeID dirs[] = {1, 7, 100, 2000, 30000};
  for (auto _ : state) {
    for (NodeID d : dirs) {
      auto r = SharedWith(ctx, nodes, side, d);
      if (!r) state.SkipWithError("shared with");
      // Keeps the compiler from dropping a result that is otherwise unused.
      benchmark::DoNotOptimize(r);
    }
  }
}
BENCHMARK(BM_SharedWith)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::bvx
