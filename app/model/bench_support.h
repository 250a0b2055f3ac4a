// For the model's benchmarks over the engine built in this tree: engine
// runs that end the benchmark program when they fail (no test framework to
// report to), and the folder grid the large stores are made of.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/engine_test_env.h"
#include "proc/runner.h"

namespace brevane::model::bench {

// Runs the engine to its end; aborts when it fails.
inline void RunEngineOrAbort(const std::vector<std::string>& args,
                             const kit::Engine::Environment& env) {
  proc::RunSpec spec;
  spec.argv = {BREVANE_BINARY};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = kit::engine_env::EnvVector(env);
  spec.limit = std::chrono::seconds(300);
  if (!proc::Output(spec)) std::abort();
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
