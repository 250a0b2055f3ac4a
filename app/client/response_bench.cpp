// Decoding the largest reply the engine sends: a tree of 20,000 nodes (its
// node budget), about 2.6 MB on one line, as a live tree with growth.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "app/client/reply_reader.h"
#include "app/client/response.h"

namespace brevane::kit {
namespace {

// A directory node as the engine writes it for a live tree without a growth
// base, with its "(this directory)" and "other files" rows: about 130
// bytes a node on average, like the engine's replies.
Json Row(const char* kind, const char* name, int id) {
  return {{"alloc", 4096 * id}, {"exclusive", 4096 * id}, {"files", id % 5},
          {"kind", kind},       {"logical", 4000 * id},   {"naive", 4096 * id},
          {"name", name}};
}

Json Dir(int& next, int depth) {
  const int id = next++;
  Json node = {{"h", "91909684:" + std::to_string(id)},
               {"name", "folder-" + std::to_string(id)},
               {"kind", "dir"},
               {"fid", 10970000 + id},
               {"crtime", 1797330000 + id},
               {"alloc", 123456789 + id},
               {"logical", 113456789 + id},
               {"naive", 133456789 + id},
               {"exclusive", 103456789 + id},
               {"files", 1200 + id},
               {"dirs", 30 + id % 7}};
  if (id % 11 == 0) node["flags"] = {"changed"};
  Json children = Json::array();
  if (depth > 0) {
    const int fan = depth == 1 ? 12 : 12;
    for (int i = 0; i < fan && next < 20000; ++i) {
      children.push_back(Dir(next, depth - 1));
    }
  }
  for (const auto& [kind, name] :
       {std::pair{"self", "(this directory)"}, {"other", "other files"}}) {
    if (next >= 20000) break;
    ++next;
    children.push_back(Row(kind, name, id));
  }
  node["children"] = std::move(children);
  return node;
}

std::string TreeReply() {
  int next = 0;
  Json reply = {{"id", 7},
                {"ok", true},
                {"node", Dir(next, 4)},
                {"volume", "6A3F0C2E-1B2D-4C5E-8F90-123456789ABC"},
                {"index", "/home/u/.local/share/brevane/indexes/a.bvx"},
                {"created", "2026-03-01T10:00:00.123456Z"},
                {"truncated", true},
                {"growth_base", {{"at", "2026-02-28T10:00:00Z"}}}};
  return reply.dump();
}

// The reply's text, with the heap tidied after the document that made it:
// that document leaves a quarter of a million small blocks freed, and the
// first large allocation of a timed decode would otherwise pay for merging
// them (about 20 M instructions, a third of a single decode), a cost no
// decode of a reply read from the engine's pipe pays.
std::string TidyTreeReply() {
  std::string line = TreeReply();
  malloc_trim(0);
  return line;
}

void BM_DecodeTreeReply(benchmark::State& state) {
  const std::string line = TidyTreeReply();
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

// The thorough reader alone (the one that explains a faulty line), for
// comparison.
void BM_ReadTreeReplyThoroughly(benchmark::State& state) {
  const std::string line = TidyTreeReply();
  for (auto _ : state) {
    Result<ReplyParts> r = ReadReply(line);
    if (!r || !r->node) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ReadTreeReplyThoroughly)->Unit(benchmark::kMillisecond);

// The JSON reader alone, for comparison.
void BM_ParseTreeReply(benchmark::State& state) {
  const std::string line = TidyTreeReply();
  for (auto _ : state) {
    Json value = Json::parse(line);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ParseTreeReply)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::kit
