// The scan command's side of the scan-run history (history/): recording
// each run with what it cost and how it ended, and the `scans` list of the
// status documents with the latest run of each mode, the typical duration
// and the expected duration of the next scan at every throttle level.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/usage.h"
#include "cli/time.h"
#include "errors/error.h"
#include "history/estimate.h"
#include "history/run.h"
#include "scan/stats.h"

namespace brevane::status {

// "scan deferred to the next tick": a scheduled incremental scan left its
// work to the agent's next tick. Recorded as "deferred"; the command then
// succeeds.
const Error& errScanDeferred();

// The outcome of a run that ended with `err` (none: success).
std::string runOutcome(const Error* err, std::int64_t timed_out_dirs);

// Fills in the run what only its end knows: duration (from the real clock
// `now`), CPU and disk figures as differences to `at_start`, the walk's
// counters when a walk finished, the outcome and its error text.
void completeRun(history::Run& run, const bridge::Usage& at_start,
                 const bridge::Usage& at_end, cli::Time now,
                 const scan::Stats* stats, const Error* err);

// completeRun with the process's usage and the real clock now, then
// history::Append under the root key of run.Root. run.Start must be real
// time (cli::RealNow), not the fixed clock of BREVANE_FAKE_NOW. The
// completed run stays in `run` whatever Append says.
Status recordRun(const std::string& store_dir, const bridge::Usage& at_start,
                 const scan::Stats* stats, const Error* err, history::Run& run);

// One object per root, in order: its `last` run of each mode, its
// `typical` durations and its `eta` estimates. An unreadable history
// counts as what was read of it.
std::vector<nlohmann::json> scansDoc(const std::string& store_dir,
                                     std::span<const std::string> roots,
                                     cli::Time now);

// Null, or one member per throttle level: null or {seconds, text, source,
// runs}.
nlohmann::json etaDoc(const std::optional<history::ETAMap>& etas);

// A run as the status documents show it.
nlohmann::json runDoc(cli::Time now, const history::Run& run);

// The median duration of the newest (at most) five finished runs of the
// mode, whatever their duration, and how many there were; (0, 0) for none.
std::pair<std::chrono::nanoseconds, int> typicalDuration(
    std::span<const history::Run> runs, std::string_view mode);

// "42 s", "5 min", "2 h", "1 h 30 min".
std::string tookH(std::chrono::nanoseconds d);

}  // namespace brevane::status
