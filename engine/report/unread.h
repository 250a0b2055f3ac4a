// Whether a path lies in a folder that the indexes did not read. A folder
// a scan could not open, or left out on purpose (privacy-protected, cloud),
// keeps its size from earlier measurements only while no newer index read
// it; these tests decide that.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "report/roots.h"

namespace brevane::report {

// The directory flags of the first folder on the way from the deepest
// covering root down to the path that is flagged inaccessible or excluded;
// nothing when no root covers the path, when the path is that root, or
// when every folder on the way was read (or is missing from the index, or
// its record cannot be read). The root's own flags are never looked at.
std::optional<std::uint64_t> unreadIn(std::span<const Root> roots,
                                      std::string_view path);

// Whether one of the nested roots that were merged into a report measured
// the path: a nested root is the path itself, or covers it and read every
// folder down to it.
bool measuredByNested(std::span<const Root> nested, std::string_view path);

}  // namespace brevane::report
