#include "updater/install.h"

#include "files/remove_tree.h"
#include "proc/runner.h"
#include "updater/place.h"
#include "updater/swap.h"
#include "updater/validate.h"

namespace brevane::updater {

Status Install(int pid, const std::string& dest, const std::string& staged,
               const Probes& probes,
               const std::function<void(const Error&)>& warn) {
  if (auto s = Validate(dest, staged, probes); !s) {
    RemoveStaged(dest, staged);
    return s;
  }
  if (!probes.waitExit(pid, kQuitLimit)) {
    (void)files::RemoveTree(staged);
    return Fail("Brevane (pid " + std::to_string(pid) +
                ") did not quit; update cancelled");
  }
  if (auto s = Validate(dest, staged, probes); !s) {
    RemoveStaged(dest, staged);
    return s;
  }
  if (auto s = Swap(dest, staged, warn); !s) {
    (void)files::RemoveTree(staged);
    return s;
  }
  return {};
}

Status Relaunch(const std::string& dest) {
  proc::DetachSpec spec;
  spec.argv = {dest + "/Contents/MacOS/Brevane"};
  auto pid = proc::StartDetached(spec);
  if (!pid) return std::unexpected(pid.error());
  return {};
}

}  // namespace brevane::updater
