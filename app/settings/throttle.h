// The share of the machine's resources a scan may use, as the user picks it
// and as the app sends it in the `rescan` request's `throttle` argument
// (the raw value).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::kit {

enum class Throttle { p10, p25, p50, p75, none };

namespace Throttles {
inline constexpr Throttle standard = Throttle::p50;
inline constexpr std::array<Throttle, 5> allCases{
    Throttle::p10, Throttle::p25, Throttle::p50, Throttle::p75, Throttle::none};
// The scan-now menu, fastest first.
inline constexpr std::array<Throttle, 5> scanNowOrder{
    Throttle::none, Throttle::p75, Throttle::p50, Throttle::p25, Throttle::p10};
}  // namespace Throttles

// "10", "25", "50", "75", "none".
std::string_view rawValue(Throttle level);
// Exactly one of the five raw values; nothing for any other text.
std::optional<Throttle> ThrottleFromRaw(std::string_view raw);
// "50 %", "No limit".
std::string label(Throttle level);
// "at 50 %", "with no limit".
std::string phrase(Throttle level);
// "up to 50 %", "no limit".
std::string scanning(Throttle level);

}  // namespace brevane::kit
