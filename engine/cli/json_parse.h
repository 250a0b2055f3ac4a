// The engine's one way to read JSON. Every file and line the engine reads
// (settings, carried sizes, the last-known table, history lines, index
// statistics, request lines) may come from a damaged or hostile source, so
// nesting is bounded before the library builds anything: a document that
// nests deeper than kMaxJSONDepth is refused with a clear error instead of
// exhausting the stack in the recursive code that copies or walks values.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "errors/error.h"

namespace brevane::cli {

// Far deeper than any document the engine writes (about 5 levels).
inline constexpr int kMaxJSONDepth = 64;

// The deepest nesting of arrays and objects in text, counting brackets
// outside strings; stops counting once it passes limit. Exact for valid
// JSON; for invalid JSON the parser reports the real fault.
int JSONDepth(std::string_view text, int limit = kMaxJSONDepth);

// Parses one JSON value. Errors: "JSON nests deeper than 64 levels" (or
// the tighter max_depth a reader asks for), or the parser's message
// without the library's "[json.exception...] " tag.
Result<nlohmann::json> ParseJSON(std::string_view text,
                                 int max_depth = kMaxJSONDepth);
Result<nlohmann::ordered_json> ParseOrderedJSON(std::string_view text,
                                                int max_depth = kMaxJSONDepth);

}  // namespace brevane::cli
