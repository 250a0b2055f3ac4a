// The growth report in words: the lines of `growth` and `top --by growth`,
// the one line of the status and brief texts, and the two short texts with
// which the agent's low-space warning names the biggest growth.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "growth/compare.h"
#include "report/growth_report.h"

namespace brevane::report {

std::vector<std::string> growthLines(GrowthTime now, const GrowthReport& r);

// The roots grouped by reason, in the order each reason first appears:
// "a, b (reason); c (other reason)".
std::string withoutLine(const std::vector<RootGrowth>& roots);

std::string growthOneLine(const GrowthReport& r);

// "swap", "APFS local snapshots", "outside ..." or the path with the home
// folder as "~".
std::string culpritName(const growth::Culprit& c);

// The path with the user's home folder shown as "~", then displayName.
std::string tildePath(std::string_view path);
// The same with a given home folder (empty when unknown).
std::string tildePath(std::string_view path, std::string_view home);

// The window the notification speaks of ("24 h", "last 55 min", ...), or
// empty when no culprit qualifies.
std::string growthWindow(GrowthTime now, const GrowthReport& r);

// The biggest sure culprit in a few words ("~/Code +3.2 GB"), or empty.
std::string notifyCulprit(const GrowthReport& r);

}  // namespace brevane::report
