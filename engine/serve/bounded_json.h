// Parsing JSON that comes from another program. Every request line is
// untrusted, so nesting is bounded before any value is built: a line of a
// million brackets costs a refusal, not a deep recursion somewhere later
// (the writers and destructors of JSON values recurse on nesting).
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "errors/error.h"

namespace brevane::serve {

// The deepest nesting of arrays and objects a request line may hold. A
// request needs 2 (the object, and a list or name value inside it); the
// rest leaves room for ids that are objects of the client's own.
inline constexpr int kMaxRequestDepth = 16;

// Parses text as exactly one JSON value (white space around it allowed)
// whose arrays and objects nest at most max_depth deep. Strings must be
// valid UTF-8. The error text describes the fault, for "bad request: ...".
Result<nlohmann::json> ParseBounded(std::string_view text, int max_depth);

}  // namespace brevane::serve
