// Facts about the running engine that every command may read, fixed when
// the process starts.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cli/time.h"

namespace brevane::cli {

// The engine's version text and build number, printed by `version` as
// "brevane <version> (<build>)".
inline constexpr std::string_view kVersion = "0.1.13";
inline constexpr std::string_view kBuild = "113";

// When the process started: fixed by the first call, which main makes
// before anything else. `brief` sizes its default deadline from it.
Time processStart();

// APFS volume roles whose space counts as the system's share in the
// whole-drive view: System, VM, Preboot, Recovery, Update.
const std::set<std::string, std::less<>>& systemVolumeRoles();

// The home folder of the synthetic history fixture.
inline constexpr std::string_view fixtureHome = "/Users/jorvin";

// The `--version` line of an engine copy, as a regular expression whose
// group 1 is the build number; matchVersionPattern applies it.
inline constexpr std::string_view versionPattern =
    R"(^brevane \S+ \((\d+)\)\s*$)";

// The build number in another engine copy's `--version` output, or nullopt
// when the text is not such a line. (A hand-written matcher of the pattern:
// it is that simple, and std::regex is not worth its weight here.)
std::optional<std::string> matchVersionPattern(std::string_view text);

}  // namespace brevane::cli
