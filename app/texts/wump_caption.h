// The line over the pig of blocks: how full the disk is, or will be at the
// chosen horizon, and what state the pig is in ("In 24 h: 96 % full,
// popping").
#pragma once

#include <optional>
#include <string>

namespace brevane::kit {

// now: the disk's fullness; etaHours: the forecast's hours to full while it
// is filling; hours: the horizon; wasFallen: whether the pig lies fallen
// (it stays down until the fullness drops to the rise threshold).
std::string WumpCaption(double now, std::optional<double> etaHours,
                        double hours, bool wasFallen);

}  // namespace brevane::kit
