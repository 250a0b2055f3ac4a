// The app's one reader of RFC 3339 times, as the engine writes them:
// "2025-03-01T12:00:00Z", "2025-03-01T13:00:00.25+01:00". Strict: the
// upper-case T and Z, 0 to 9 fraction digits, a real calendar date, hours
// below 24, minutes and seconds below 60, a zone offset below 24 hours, and
// a moment a nanosecond count since 1970 can hold (1678 to 2261).
#pragma once

#include <chrono>
#include <string_view>

#include "errors/error.h"

namespace brevane::kit {

using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

// Errors: "bad time <text>".
Result<Time> ParseRFC3339(std::string_view text);

}  // namespace brevane::kit
