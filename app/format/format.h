// The app's size texts. Unlike the engine's texts (units of 1,024), the app
// writes sizes in decimal units of 1,000: "999 B", "1.5 KB", "2 TB", one
// decimal only when the rounded value is not whole. Rounding is half away
// from zero, and the unit steps up on the rounded value, so 999,950 bytes
// is "1 MB", never "1000 KB".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brevane::kit::Format {

// "1.2 GB": one decimal at most.
std::string size(std::uint64_t bytes);
// For tight places: no decimal from 100 up, so never more than three
// digits before the unit ("123 MB", "99.9 KB").
std::string compact(std::uint64_t bytes);
// A signed change: "+1.5 KB", "−1.5 KB" (U+2212), "0 B"; with atLeast a
// positive change reads "≥ +1.5 KB". (`signed` is a keyword of C++.)
std::string signedSize(std::int64_t delta, bool atLeast);
// "(+2 KB shared)" when sharing hides bytes (naive above attributed).
std::optional<std::string> shared(std::uint64_t naive,
                                  std::uint64_t attributed);

}  // namespace brevane::kit::Format
