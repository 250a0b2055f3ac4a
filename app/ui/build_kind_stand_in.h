// Stands in for the kit's BuildKind and BuildIdentity until they land
// there: the least the entry and the installers need. Fold into the kit's
// versions when they exist.
#pragma once

#include <optional>
#include <string>

#include "kit/update_log.h"

namespace brevane::ui {

// True exactly when the property list at the path holds the key
// "BrevaneRelease" with the boolean true; a missing or unreadable file, a
// missing key or another type gives false (a development build).
bool ReleaseStamped(const std::optional<std::string>& infoPlist);

// A development build: not a release, unless BREVANE_DEV_REAL is "1".
bool IsDevBuild(const kit::EnvLookup& env, bool release);

// "team:<id>" of a build whose bundle's signed manifest verifies; else
// "inode:" and the file number of the bundle's main executable (of the
// running one outside a bundle; 0 when unknown).
std::string CurrentBuildIdentity();

}  // namespace brevane::ui
