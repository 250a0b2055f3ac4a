// How the agent replaces its files in the store (settings, state, records):
// a reader, the desktop app included, sees the old file or the new one,
// never a part, and two writers never share a temporary name.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::agent {

// Writes data to a new file "." + base name + "-" + a random suffix beside
// path (created exclusively), syncs it, sets the mode and renames it over
// path. The temporary file is gone afterwards whatever happened.
Status WriteFileAtomic(const std::string& path, std::string_view data,
                       int mode = 0600);

}  // namespace brevane::agent
