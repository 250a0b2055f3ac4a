#include "report/forecast_culprit.h"

namespace brevane::report {

// Until the growth comparison is part of this build, no jump is named.
std::vector<std::string> growthRootPaths(const std::string&) { return {}; }

std::optional<nlohmann::json> jumpCulprit(const std::string&,
                                          std::span<const std::string>,
                                          const forecast::Jump&, cli::Time) {
  return std::nullopt;
}

}  // namespace brevane::report
