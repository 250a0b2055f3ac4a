// Asking the updater helper whether it will accept a copy, before anything
// is downloaded (the place alone) and before the hand-off (place and
// signature). A refusal comes back as `install` with the helper's own line
// without its "brevane-updater: " prefix, and removes what is staged.
#pragma once

#include <string>

#include "release/update_error.h"

namespace brevane::kit::UpdateHandOff {

// Runs `helper --check-place DEST STAGING` against the staged copy, or
// against an empty placeholder folder made for the call (0700) and
// removed afterwards whatever the outcome, when nothing is staged yet.
UpdateResult<void> precheck(const std::string& helper, const std::string& dest);

// Runs `helper --check DEST STAGING`.
UpdateResult<void> check(const std::string& helper, const std::string& dest,
                         const std::string& staging);

}  // namespace brevane::kit::UpdateHandOff
