// Release or development build. The release packaging stamps the key
// BrevaneRelease true into the bundle's Info.plist; a build without the
// stamp is a development build, which installs nothing, keeps its settings
// read-only and never updates itself, unless BREVANE_DEV_REAL=1 makes it
// behave like a release. The behaviours belong to the callers; this is
// the test.
#pragma once

#include <optional>
#include <string_view>

#include "app/bundle/env_lookup.h"
#include "app/records/decode.h"

namespace brevane::kit::BuildKind {

// What a development build leaves undone, as --help and the menu's
// install command say it.
inline constexpr std::string_view kInstallsNothing =
    "A development build (not stamped by -DBREVANE_RELEASE=ON) installs "
    "nothing: no command-line link, no agent refresh, no background watching.";

// True only when the dictionary holds BrevaneRelease as the boolean true
// (the text "true" or the number 1 do not count).
bool isRelease(const std::optional<Json>& info);
// Not a release and BREVANE_DEV_REAL is not exactly "1".
bool isDev(const EnvLookup& env, bool release);

// The same for this process: its bundle's dictionary and environment.
bool isRelease();
bool isDev();

}  // namespace brevane::kit::BuildKind
