// The three windows of the engine's growth reports, keying the culprits.
#pragma once

#include <optional>
#include <string_view>

namespace brevane::model {

enum class GrowthBase { h1, h24, d7 };

std::string_view rawValue(GrowthBase b);
std::optional<GrowthBase> growthBaseFromRaw(std::string_view raw);

}  // namespace brevane::model
