// Which folder caused a jump of available space: the growth summaries of
// every compared root taken on either side of the jump, compared, and the
// largest change of the jump's sign named.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/time.h"
#include "forecast/windows.h"

namespace brevane::report {

// The roots that the growth report compares; none on any error (so no
// jump gets a culprit).
std::vector<std::string> growthRootPaths(const std::string& store);

// The culprit object of the jump (with "between" and "and", the creation
// times of the two summaries it was measured between), or nothing when no
// root has a pair of summaries bracketing the whole jump with a change of
// its sign.
std::optional<nlohmann::json> jumpCulprit(const std::string& store,
                                          std::span<const std::string> roots,
                                          const forecast::Jump& jump,
                                          cli::Time now);

}  // namespace brevane::report
