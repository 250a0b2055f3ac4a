// The reply of the serve protocol's status op (everything but the running
// rescans, which the server adds).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "errors/error.h"

namespace brevane::status {

// Only a store listing that fails is an error; every other source reports
// its trouble in its own key.
Result<nlohmann::json> serveStatus(const std::string& store_dir);

}  // namespace brevane::status
