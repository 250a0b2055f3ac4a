// The one-time addition of the default roots to an existing config.json,
// run by the agent's tick and by `agent install`. A file that has been
// migrated once (defaultRootsVersion 2) is never changed again, so a root
// the user removes afterwards stays removed.
#pragma once

#include <string>

#include "errors/error.h"

namespace brevane::agent {

// Appends each default root whose expanded form the file's roots lack (as
// written, "~" for the home folder), then sets defaultRootsVersion to 2 and
// writes the file compactly, under the settings lock. Returns whether the
// file was rewritten; a missing file is left missing (false, no error).
Result<bool> MigrateConfig(const std::string& store_dir,
                           const std::string& home);

}  // namespace brevane::agent
