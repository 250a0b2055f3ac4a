// The built Brevane run as a child in a folder of the test's own, with a
// home, store and caches of its own and no display: the off-screen modes
// as a user runs them.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/entry/test_support.h"
#include "proc/runner.h"

namespace brevane::ui::testing {

struct ChildOutcome {
  std::string out, err;
  int code = -1;
};

inline ChildOutcome RunOffscreen(const std::filesystem::path& dir,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {}) {
  proc::RunSpec spec;
  spec.argv = {BREVANE_APP};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.dir = dir.string();
  const std::string home = (dir / "home").string();
  std::vector<std::string> extra = {
      "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
      "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local",
      "BREVANE_HOME=" + home + "/store"};
  extra.insert(extra.end(), env.begin(), env.end());
  spec.env =
      EnvWithout({"DISPLAY", "WAYLAND_DISPLAY", "HOME", "XDG_CONFIG_HOME",
                  "XDG_CACHE_HOME", "XDG_DATA_HOME", "BREVANE_HOME",
                  "QT_QPA_PLATFORM", "BREVANE_FAKE_SCAN"},
                 extra);
  spec.limit = std::chrono::seconds(120);
  Result<proc::RunResult> r = proc::Run(spec);
  if (!r) return {"", r.error().message(), -1};
  return {r->out, r->err, r->exited ? r->code : 128 + r->signal};
}

}  // namespace brevane::ui::testing
