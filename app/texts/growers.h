// The top growers of the menu-bar panel: the largest culprits of a growth
// report, leaving out those whose growth is unsure, each with its name,
// its path with the home folder written "~", and its signed change.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/growth_records.h"

namespace brevane::kit::Growers {

struct Grower {
  std::string name;    // the folder's last component, or the label
  std::string detail;  // "~/Library/Caches", or empty
  std::string delta;   // "+1.5 GB", "≥ +2 GB", "−300 MB", "0 B"
  std::optional<std::string> path;  // folders only
  friend bool operator==(const Grower&, const Grower&) = default;
};

// At most count growers, largest change first (ties keep the report's
// order).
std::vector<Grower> top(const std::optional<GrowthReport>& report,
                        std::size_t count, std::string_view home);
// Some culprit's growth is approximate until the next full scan.
bool anyApproximate(const std::optional<GrowthReport>& report);

}  // namespace brevane::kit::Growers
