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
  auto signer = ValidateTarget(dest, staged, probes);
  if (!signer) {
    RemoveStaged(dest, staged);
    return std::unexpected(signer.error());
  }
  if (!*signer) {
    // A development helper has no manifest to hold the copy to.
    if (auto s = Swap(dest, staged, warn); !s) {
      (void)files::RemoveTree(staged);
      return s;
    }
    return {};
  }
  // What goes in is a copy made from the very bytes verified, in a folder
  // of the helper's own, never the staged copy read again by its path.
  auto copy = MakeVerifiedFolder(dest);
  Status done = copy ? VerifyCopy(staged, **signer, probes, *copy)
                     : Status(std::unexpected(copy.error()));
  if (done) done = Swap(dest, *copy, warn);
  RemoveVerifiedFolder(dest);
  RemoveStaged(dest, staged);
  return done;
}

Status Relaunch(const std::string& dest) {
  proc::DetachSpec spec;
  spec.argv = {dest + "/Contents/MacOS/Brevane"};
  auto pid = proc::StartDetached(spec);
  if (!pid) return std::unexpected(pid.error());
  return {};
}

}  // namespace brevane::updater
