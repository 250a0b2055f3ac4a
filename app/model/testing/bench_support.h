// For the model's benchmarks over the engine built in this tree
// (BREVANE_BINARY): a scratch folder for the store a benchmark reads, engine
// runs that end the benchmark program when they fail (no test framework to
// report to), and the folder grid the large stores are made of.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/client/engine_test_env.h"
#include "proc/runner.h"

namespace brevane::model::bench {

// A new folder in /tmp, removed with everything in it when this goes.
struct ScratchFolder {
  std::filesystem::path path;
  explicit ScratchFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Runs the engine to its end; its standard output. Aborts when it fails.
inline std::string RunEngineOrAbort(const std::vector<std::string>& args,
                                    const kit::Engine::Environment& env) {
  proc::RunSpec spec;
  spec.argv = {BREVANE_BINARY};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = kit::engine_env::EnvVector(env);
  spec.limit = std::chrono::seconds(300);
  Result<std::string> out = proc::Output(spec);
  if (!out) std::abort();
  return *out;
}

// 40 x 25 x 20 folders below top: 21,040 folders with top.
inline void MakeFolderGrid(const std::filesystem::path& top) {
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 25; ++j) {
      for (int k = 0; k < 20; ++k) {
        std::filesystem::create_directories(top / ("d" + std::to_string(i)) /
                                            ("e" + std::to_string(j)) /
                                            ("f" + std::to_string(k)));
      }
    }
  }
}

}  // namespace brevane::model::bench
