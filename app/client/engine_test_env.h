// For the tests that run the engine built in this tree (BREVANE_BINARY):
// child environments and short engine runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/client/engine.h"
#include "proc/runner.h"
#include "proc/scoped_env.h"

namespace brevane::kit::engine_env {

// This process's environment with the given variables set.
inline Engine::Environment EnvWith(const Engine::Environment& changes) {
  Engine::Environment env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var = *e;
    const std::size_t eq = var.find('=');
    if (eq != std::string::npos) env[var.substr(0, eq)] = var.substr(eq + 1);
  }
  for (const auto& [key, value] : changes) env[key] = value;
  return env;
}

inline std::vector<std::string> EnvVector(const Engine::Environment& env) {
  std::vector<std::string> out;
  for (const auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

// For its life, every engine child the test starts runs with the consent
// rules of a system that guards folders (BREVANE_FAKE_CONSENT=guarded):
// the children inherit the variable from this process, and EnvWith copies
// it. The app itself never reads it.
class GuardedConsent {
 private:
  proc::ScopedEnv variable_{"BREVANE_FAKE_CONSENT", "guarded"};
};

// Runs the engine to its end; its standard output.
inline std::string RunEngine(const std::vector<std::string>& args,
                             const Engine::Environment& env) {
  proc::RunSpec spec;
  spec.argv = {BREVANE_BINARY};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = EnvVector(env);
  spec.limit = std::chrono::seconds(120);
  Result<std::string> out = proc::Output(spec);
  EXPECT_TRUE(out.has_value()) << out.error().message();
  return out.value_or("");
}

}  // namespace brevane::kit::engine_env
