// Decoding the largest reply the engine sends: a tree of 20,000 nodes (its
// node budget), about 2.6 MB on one line, as a live tree with growth.
#include <benchmark/benchmark.h>

#include <string>

#include "kit/response.h"

namespace brevane::kit {
namespace {

// A directory node as the engine writes it (keys sorted, compact).
Json Dir(int& next, int depth) {
  const int id = next++;
  Json node = {{"h", "1:" + std::to_string(id)},
               {"name", "folder-" + std::to_string(id)},
               {"kind", "dir"},
               {"fid", 1000000 + id},
               {"crtime", 1700000000 + id},
               {"alloc", 123456789 + id},
               {"logical", 113456789 + id},
               {"naive", 133456789 + id},
               {"exclusive", 103456789 + id},
               {"files", 1200 + id},
               {"dirs", 30 + id % 7},
               {"growth", id % 3 == 0 ? Json(nullptr) : Json(-4096 * id)},
               {"growth_approx", false},
               {"growth_unsure", false}};
  if (id % 11 == 0) node["flags"] = {"changed"};
  if (depth > 0) {
    Json children = Json::array();
    // Fan-outs of 20 x 20 x 50 make 20,000 nodes below a focus of 1.
    const int fan = depth == 1 ? 50 : 20;
    for (int i = 0; i < fan && next < 20000; ++i) {
      children.push_back(Dir(next, depth - 1));
    }
    node["children"] = std::move(children);
  }
  return node;
}

std::string TreeReply() {
  int next = 0;
  Json reply = {{"id", 7},
                {"ok", true},
                {"node", Dir(next, 3)},
                {"volume", "6A3F0C2E-1B2D-4C5E-8F90-123456789ABC"},
                {"index", "/home/u/.local/share/brevane/indexes/a.bvx"},
                {"created", "2026-03-01T10:00:00.123456Z"},
                {"truncated", true},
                {"growth_base", {{"at", "2026-02-28T10:00:00Z"}}}};
  return reply.dump();
}

void BM_DecodeTreeReply(benchmark::State& state) {
  const std::string line = TreeReply();
  for (auto _ : state) {
    Result<Response> r = DecodeResponse(line);
    if (!r || !r->node) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r);
  }
  state.counters["bytes"] = static_cast<double>(line.size());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_DecodeTreeReply)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::kit
