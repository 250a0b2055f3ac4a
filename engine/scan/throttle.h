// Throttle levels: how much of the machine a scan may take. A level t
// (percent) runs t % of the workers (rounded up, at least 1) at utility
// priority, puts their disk reads in a lower I/O class, and paces the
// process's CPU time to t % of the logical CPUs (pacer.h).
#pragma once

#include <array>
#include <string_view>

#include "errors/error.h"
#include "scan/options.h"

namespace brevane::scan {

// The levels in order; 0 ("none") means no limit.
inline constexpr std::array<int, 4> kThrottleLevels = {10, 25, 50, 75};

// "25", " 25% ", "none", "none%" and so on; anything else fails with
// "throttle %q: 10, 25, 50, 75 or none" quoting the trimmed text without
// its last percent sign.
Result<int> ParseThrottle(std::string_view text);

// W workers at level t: (W × t + 99) / 100, at least 1; W at level 0.
int ThrottledWorkers(int workers, int level);
// The listers' disk I/O policy at a level: untouched (0) without a
// throttle, the throttle tier up to 25 %, the utility tier above.
int ThrottleIOPolicy(int level);

// Applies opt.Throttle to opt: Workers (DefaultWorkers first when at most
// 0), QoS, ioPolicy and, above 0, a new pacer in opt.pace.
void applyThrottle(Options& opt);

}  // namespace brevane::scan
