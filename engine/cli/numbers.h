// Number and boolean texts of flag values, read the conventional way:
// integers in decimal or with a 0x, 0o, 0b or leading-0 prefix and with
// '_' between digits; booleans as 1/0, t/f, true/false (also TRUE, True).
// Errors read "parse error" or "value out of range".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::cli {

Result<bool> ParseBool(std::string_view s);
// bits: 1 to 64, the width the value must fit.
Result<std::int64_t> ParseInt(std::string_view s, int bits);
Result<std::uint64_t> ParseUint(std::string_view s, int bits);
Result<double> ParseFloat(std::string_view s);

// The shortest text that reads back as f, in %g style ("0.5", "1e+06").
std::string FormatFloat(double f);

}  // namespace brevane::cli
