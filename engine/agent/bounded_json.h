// Decoding JSON files of the store that other programs may have written:
// nesting is bounded, because writing a document back out (or walking it)
// recurses once per level.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "errors/error.h"

namespace brevane::agent {

// The decoded document; an error with the decoder's message (without the
// library's tag) when it does not decode or nests deeper than max_depth.
Result<nlohmann::json> ParseBoundedJSON(std::string_view text, int max_depth);

}  // namespace brevane::agent
