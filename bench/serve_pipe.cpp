// Requests through the real pipe: `brevane serve --stdio` as the app runs
// it, a child process over three synthetic indexes of 1,000,000 folders
// each (three roots), answering one request at a time. Reports requests
// per second for the small ops, the time of a reply that fills the node
// budget, and the server's memory against the size of its open indexes.
//
//   cmake -DBREVANE_BENCH=ON ... && cmake --build build --target serve_pipe
//   brevane build/bench/serve_pipe
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bvx/reader.h"
#include "growth/from_index.h"
#include "growth/store.h"
#include "growth/summary_writer.h"
#include "serve/stops.h"
#include "serve/test_index.h"
#include "serve_client.h"
#include "store/store.h"

namespace {

using brevane::e2e::ServeClient;
using nlohmann::json;

constexpr std::uint32_t kFolders = 1'000'000;
constexpr int kRoots = 3;

struct Fixture {
  Fixture() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(base && *base ? base : "/tmp") + "/serve-pipe-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir = std::filesystem::canonical(tmpl).string();
    brevane::store::Store st{dir + "/store/index"};
    for (int r = 0; r < kRoots; ++r) {
      roots.push_back(dir + "/root" + std::to_string(r));
      std::filesystem::create_directories(roots.back());
      auto path = st.NewPath(roots.back(),
                             brevane::store::Time(std::chrono::seconds(1)), {});
      if (!path || !brevane::serve::testing::WriteSynthetic(
                       *path, roots.back(), 1'000'000'000, kFolders, 10)) {
        std::abort();
      }
      index_bytes += std::filesystem::file_size(*path);
      if (r == 0) SaveHistory(*path, roots.back());
    }
    client = std::make_unique<ServeClient>(
        BREVANE_BINARY, std::map<std::string, std::optional<std::string>>{
                            {"BREVANE_HOME", dir + "/store"}});
    // Open all three and collect handles spread over the first tree.
    for (int r = 0; r < kRoots; ++r) {
      json t = client->Ask({{"op", "tree"},
                            {"root", roots[r]},
                            {"rings", 64},
                            {"min_fraction", 0}});
      if (t["ok"] != true) std::abort();
      if (r == 0) Collect(t["node"]);
    }
    const std::size_t step = std::max<std::size_t>(1, handles.size() / 200);
    for (std::size_t i = 0; i < handles.size(); i += step) {
      json p = client->Ask({{"op", "reveal"}, {"h", handles[i]}});
      if (p["ok"] != true) std::abort();
      paths.push_back(p["path"]);
    }
  }
  ~Fixture() {
    client.reset();
    std::filesystem::remove_all(dir);
  }
  // Two growth summaries of the first root: the index's own, and an older
  // stop half a second before it with every folder 1 MiB smaller, so that
  // every recorded folder has a growth.
  void SaveHistory(const std::string& index, const std::string& root) {
    auto ix = brevane::bvx::Index::Open(index);
    if (!ix) std::abort();
    auto now = brevane::growth::FromIndex(*ix);
    (void)ix->Close();
    if (!now) std::abort();
    brevane::growth::Summary base = *now;
    base.Created -= std::chrono::milliseconds(500);
    for (auto& rec : base.Records)
      rec.Alloc -= std::min<std::uint64_t>(rec.Alloc, 1 << 20);
    const std::string home = dir + "/store";
    if (!brevane::growth::Write(
            brevane::growth::pathFor(home, root, now->Created), *now) ||
        !brevane::growth::Write(
            brevane::growth::pathFor(home, root, base.Created), base)) {
      std::abort();
    }
    stop = brevane::serve::stopTime(base.Created);
    summary_records = now->Records.size();
  }
  void Collect(const json& node) {
    if (node.contains("h")) handles.push_back(node["h"]);
    if (node.contains("children")) {
      for (const json& c : node["children"]) Collect(c);
    }
  }
  // A figure of the server's /proc status, in bytes ("VmRSS", "VmHWM").
  std::uint64_t Status(const std::string& key) const {
    std::ifstream in("/proc/" + std::to_string(client->pid()) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.starts_with(key + ":")) {
        return std::stoull(line.substr(key.size() + 1)) * 1024;
      }
    }
    return 0;
  }

  std::string dir;
  std::vector<std::string> roots;
  std::uint64_t index_bytes = 0;
  std::unique_ptr<ServeClient> client;
  std::vector<std::string> handles;
  std::vector<json> paths;
  std::string stop;  // the older stop of roots[0]
  std::size_t summary_records = 0;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void OneAtATime(benchmark::State& state, const char* op) {
  Fixture& f = Shared();
  std::size_t i = 0;
  for (auto _ : state) {
    json req = {{"id", i}, {"op", op}};
    if (std::string(op) == "resolve") {
      req["path"] = f.paths[i % f.paths.size()];
    } else {
      req["h"] = f.handles[(i * 7919) % f.handles.size()];
    }
    json r = f.client->Ask(req);
    if (r["ok"] != true) {
      state.SkipWithError(r.dump().c_str());
      return;
    }
    ++i;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(i));
}

void BM_PipeResolve(benchmark::State& s) { OneAtATime(s, "resolve"); }
void BM_PipeReveal(benchmark::State& s) { OneAtATime(s, "reveal"); }
void BM_PipeAncestors(benchmark::State& s) { OneAtATime(s, "ancestors"); }
BENCHMARK(BM_PipeResolve)->UseRealTime();
BENCHMARK(BM_PipeReveal)->UseRealTime();
BENCHMARK(BM_PipeAncestors)->UseRealTime();

// 500 requests written at once, then their replies read: the rate when the
// client does not wait for each answer.
void BM_PipeRevealPipelined(benchmark::State& state) {
  Fixture& f = Shared();
  constexpr int kBatch = 500;
  std::int64_t done = 0;
  for (auto _ : state) {
    std::string batch;
    for (int k = 0; k < kBatch; ++k) {
      batch += json{{"id", k},
                    {"op", "reveal"},
                    {"h", f.handles[(done + k) % f.handles.size()]}}
                   .dump() +
               "\n";
    }
    if (!f.client->Write(batch)) std::abort();
    for (int k = 0; k < kBatch; ++k) {
      if (!f.client->ReadLine()) std::abort();
    }
    done += kBatch;
  }
  state.SetItemsProcessed(done);
}
BENCHMARK(BM_PipeRevealPipelined)->UseRealTime();

void BM_PipeTreeFullBudget(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (!f.client->Send(json{
            {"op", "tree"},
            {"root", f.roots[1]},
            {"rings", 64},
            {"min_fraction",
             0}}.dump())) {
      std::abort();
    }
    auto line = f.client->ReadLine();
    if (!line) std::abort();
    bytes = line->size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PipeTreeFullBudget)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tree of the first root with the growth of every folder against its
// older stop, as the app asks while the user moves through the history.
void BM_PipeTreeGrowthAgainstStop(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t i = 0;
  for (auto _ : state) {
    json r = f.client->Ask({{"id", i++},
                            {"op", "tree"},
                            {"root", f.roots[0]},
                            {"rings", 4},
                            {"base", f.stop}});
    if (r["ok"] != true || !r["growth_base"].is_object() ||
        !r["node"]["growth"].is_number()) {
      state.SkipWithError(r.dump().substr(0, 300).c_str());
      return;
    }
  }
  state.counters["summary_records"] = static_cast<double>(f.summary_records);
}
BENCHMARK(BM_PipeTreeGrowthAgainstStop)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Not a timing: the server's memory after everything above, with three
// indexes open.
void BM_ServerMemory(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    json r = f.client->Ask({{"op", "tree"}, {"root", f.roots[2]}});
    benchmark::DoNotOptimize(r);
  }
  const double files = static_cast<double>(f.index_bytes);
  state.counters["index_files_MiB"] = files / 1048576;
  state.counters["rss_MiB"] = static_cast<double>(f.Status("VmRSS")) / 1048576;
  state.counters["peak_rss_MiB"] =
      static_cast<double>(f.Status("VmHWM")) / 1048576;
  state.counters["peak_over_files"] =
      static_cast<double>(f.Status("VmHWM")) / files;
}
BENCHMARK(BM_ServerMemory)->Iterations(1);

}  // namespace
