// The du answer on a synthetic index of 1,000,000 folders, saved in a
// store as a scan would save it: find the covering index, open it, resolve
// the folder, build the breakdown (depth 1, 20 rows) and write its JSON.
// For the root and for a folder deep in the tree.
//
// With BREVANE_DU_BENCH_HOME set the store is made there and kept, so
// bench/compare-read.sh can time the whole `brevane du` process on it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bvx/reader.h"
#include "bvx/sample_index.h"
#include "cli/json.h"
#include "report/du.h"
#include "store/store.h"

namespace brevane::report {
namespace {

constexpr std::uint32_t kFolders = 1'000'000;

class Fixture {
 public:
  Fixture() {
    const char* keep = std::getenv("BREVANE_DU_BENCH_HOME");
    if (keep != nullptr && *keep != '\0') {
      home_ = keep;
    } else {
      const char* base = std::getenv("TMPDIR");
      std::string tmpl =
          std::string(base && *base ? base : "/tmp") + "/du-bench-XXXXXX";
      if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
      home_ = tmpl;
      remove_ = true;
    }
    bvx::SampleTree t = bvx::MakeSampleTree(kFolders, 7);
    bvx::Meta meta = bvx::SampleMeta();
    store::Store st{home_ + "/index"};
    auto path = st.NewPath(
        meta.Root, store::Time(std::chrono::nanoseconds(meta.Created)), {});
    if (!path || !bvx::WriteSampleIndex(*path, t, meta)) std::abort();
    // The deepest folder of the sample, by its chain of names.
    auto index = bvx::Index::Open(*path);
    if (!index) std::abort();
    std::vector<bvx::NodeID> chain = index->Ancestors(index->Len() - 1);
    deep_ = meta.Root;
    for (std::size_t i = 1; i < chain.size(); ++i) {
      deep_ += "/" + std::string(bvx::AsText(index->Node(chain[i])->Name));
    }
    (void)index->Close();
    if (!remove_) {
      std::fprintf(stderr, "store %s\nroot %s\ndeep %s (%zu levels)\n",
                   home_.c_str(), meta.Root.c_str(), deep_.c_str(),
                   chain.size() - 1);
    }
  }
  ~Fixture() {
    if (remove_) std::filesystem::remove_all(home_);
  }
  std::string home_;
  std::string deep_;
  bool remove_ = false;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// What `du PATH --json` does after parsing its flags.
void Du(benchmark::State& state, const std::string& path) {
  store::Store st{Shared().home_ + "/index"};
  for (auto _ : state) {
    auto entries = st.List();
    if (!entries || entries->empty()) state.SkipWithError("no index");
    const store::Entry& e = entries->front();
    auto index = bvx::Index::Open(e.Path);
    if (!index) state.SkipWithError("open failed");
    std::vector<bvx::Bytes> parts;
    std::string_view rest = std::string_view(path).substr(e.Root.size());
    while (!rest.empty()) {
      rest.remove_prefix(1);
      const std::size_t end = std::min(rest.find('/'), rest.size());
      parts.push_back(bvx::AsBytes(rest.substr(0, end)));
      rest.remove_prefix(end);
    }
    auto node = index->Resolve(parts);
    if (!node) state.SkipWithError("not resolved");
    std::FILE* sink = std::fopen("/dev/null", "w");
    cli::JSONStream out(sink, true);
    if (!streamDuJSON(out, *index, *node, 1, 20) || !out.Finish()) {
      state.SkipWithError("du failed");
    }
    std::fclose(sink);
    (void)index->Close();
  }
}

void BM_DuRoot(benchmark::State& state) { Du(state, "/home/sample"); }
void BM_DuDeep(benchmark::State& state) { Du(state, Shared().deep_); }
BENCHMARK(BM_DuRoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuDeep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::report
