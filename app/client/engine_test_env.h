// For the tests that run the engine built in this tree (BREVANE_BINARY):
// child environments and short engine runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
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

// Runs the engine to its end; its standard output. A launcher (the
// argument vector of RefusedUser) runs it as another user.
inline std::string RunEngine(const std::vector<std::string>& args,
                             const Engine::Environment& env,
                             const std::vector<std::string>& launcher = {}) {
  proc::RunSpec spec;
  spec.argv = launcher;
  spec.argv.push_back(BREVANE_BINARY);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = EnvVector(env);
  spec.limit = std::chrono::seconds(120);
  Result<std::string> out = proc::Output(spec);
  EXPECT_TRUE(out.has_value()) << out.error().message();
  return out.value_or("");
}

// How to run a program as a user whom a folder's permissions refuse. Root
// reads every folder, so as root: the launcher that turns it into nobody
// (setpriv, else runuser), found by running /bin/true through it. Any
// other user is refused already: no launcher. Nothing when root cannot
// become nobody; `why` then says so. Whatever that user runs must reach
// its files: folders 0755 on the way, a store it owns (kNobody's).
inline constexpr ::uid_t kNobody = 65534;  // and its group
inline std::optional<std::vector<std::string>> RefusedUser(std::string& why) {
  if (::geteuid() != 0) return std::vector<std::string>{};
  const std::vector<std::string> launchers[] = {
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"},
      {"runuser", "-u", "nobody", "--"},
  };
  for (const std::vector<std::string>& launcher : launchers) {
    proc::RunSpec spec;
    spec.argv = launcher;
    spec.argv.push_back("/bin/true");
    spec.limit = std::chrono::seconds(60);
    if (Result<proc::RunResult> ran = proc::Run(spec);
        ran && ran->exited && ran->code == 0) {
      return launcher;
    }
  }
  why = "running as root, and neither setpriv nor runuser makes it nobody";
  return std::nullopt;
}

}  // namespace brevane::kit::engine_env
