// History stops: the moments at which the app can show a root (or the
// whole Data volume) as it was. Every growth summary of a root is a stop;
// the newest saved index is the last one ("now"). Before the first stop,
// a coarse series of daily used and free totals from the free-space
// samples lets the time bar reach further back than the stored trees.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/time.h"
#include "errors/error.h"
#include "forecast/samples.h"

namespace brevane::serve {

// The smallest directory a growth summary, and so a past tree, keeps.
inline constexpr std::uint64_t kHistoryFloor = 16ull << 20;
// Stops of several roots closer than this merge into one.
inline constexpr std::chrono::seconds kStopCluster{900};

// A stop's time as every history view writes it: RFC 3339 in UTC ("Z"),
// the fraction of a second to the nanosecond with trailing zeros dropped,
// none on a whole second. parseAt reads it back to the same instant.
std::string stopTime(cli::Time t);
// RFC 3339 with an optional fraction of up to nine digits and any zone;
// "bad at %q (RFC 3339, a stop's at)" otherwise.
Result<cli::Time> parseAt(std::string_view text);

// The times sorted, each run of times within kStopCluster of its first
// one merged into its latest.
std::vector<cli::Time> clusterStops(std::vector<cli::Time> times);

// One totals point: the sample's time, used and free bytes.
nlohmann::json totalPoint(const forecast::Sample& s);
// The last sample of each local calendar day before first, oldest first;
// empty when the history cannot be read.
nlohmann::json totalsBefore(const std::string& store_dir, cli::Time first);

}  // namespace brevane::serve
