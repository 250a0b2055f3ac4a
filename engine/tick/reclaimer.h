// The hung-scan reclaimer as the agent's scheduler uses it: the reclaimer's
// operations on the real lock files, process table, signals and clock, and
// the scan-run history line of a scan it took over.
#pragma once

#include <string>
#include <vector>

#include "agent/reclaim.h"
#include "cli/time.h"
#include "history/run.h"

namespace brevane::tick {

// The reclaimer for the roots of the index store at index_dir (the store
// directory's "index" folder), with the default limits.
agent::Reclaimer reclaimer(const std::string& index_dir);

// The history line of a scan the agent stopped: its launch from its
// arguments, its start and run time, outcome "stalled", the error "stopped
// by the agent: " + reason, every count 0.
history::Run stalledRun(const std::string& root, int pid,
                        const std::string& name, proc::Micros start,
                        const std::vector<std::string>& args,
                        const std::string& reason, cli::Time now);

}  // namespace brevane::tick
