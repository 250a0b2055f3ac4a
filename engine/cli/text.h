// Small text helpers shared by the parsers of this package.
#pragma once

#include <string_view>

namespace brevane::cli {

// The text without leading and trailing ASCII white space.
std::string_view TrimSpace(std::string_view s);

}  // namespace brevane::cli
