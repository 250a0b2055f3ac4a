// A `resolve` round trip through the client once the child runs: the line
// written, the engine's answer read, split, decoded and handed back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/client/engine.h"
#include "proc/runner.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;

// Times one blocking `resolve` call against a real engine process. A small tree is built and
// scanned into a private store first, then a client whose child uses that same store asks for one
// directory over and over. Only the calls inside the state loop are timed.
void BM_ResolveRoundTrip(benchmark::State& state) {
  char dir[] = "/tmp/brevane-engine-bench-XXXXXX";
  // mkdtemp fills in the X's in place, so base must be built after it.
  if (::mkdtemp(dir) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const fs::path base(dir);
  const fs::path root = base / "tree";
  for (int i = 0; i < 50; ++i) {
    fs::create_directories(root / ("d" + std::to_string(i)) / "sub");
    std::ofstream(root / ("d" + std::to_string(i)) / "sub" / "f") << "data";
  }
  fs::create_directories(base / "store");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("BREVANE_HOME=" + (base / "store").string());
  proc::RunSpec scan;
  scan.argv = {BREVANE_BINARY, "scan", "--json", root.string()};
  scan.env = env;
  scan.limit = std::chrono::seconds(60);
  if (!proc::Output(scan)) {
    state.SkipWithError("scan failed");
    return;
  }
  {
    // This map is the child's whole environment, so the store path the scan used has to be given
    // again.
    Engine engine(
        BREVANE_BINARY, {"serve", "--stdio"},
        Engine::Environment{{"BREVANE_HOME", (base / "store").string()},
                            {"HOME", base.string()}});
    const Json args{{"path", (root / "d7" / "sub").string()}};
    // The first call starts the child, keeping launch time out of the loop; after SkipWithError
    // the loop body never runs.
    if (!engine.call("resolve", args)) state.SkipWithError("resolve failed");
    for (auto _ : state) {
      Engine::Reply r = engine.call("resolve", args);
      benchmark::DoNotOptimize(r);
    }
  }
  // The client's scope has closed, so its child has ended before the store is deleted.
  std::error_code ec;
  fs::remove_all(base, ec);
}
BENCHMARK(BM_ResolveRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::kit
