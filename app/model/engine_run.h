// For the model's benchmarks: runs the engine built in this tree
// (BREVANE_BINARY) to its end, to make the store a benchmark reads.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/engine_test_env.h"
#include "proc/runner.h"

namespace brevane::model::testing {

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
