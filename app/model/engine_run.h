// For the model's benchmarks: a scratch folder and the engine built in this
// tree (BREVANE_BINARY) run to its end, to make the store a benchmark reads.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/engine_test_env.h"
#include "proc/runner.h"

namespace brevane::model::testing {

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

// Its standard output; aborts the benchmark when the engine fails.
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

}  // namespace brevane::model::testing
