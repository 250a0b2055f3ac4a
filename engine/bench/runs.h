// Timing the tools: one child process at a time, in a shuffled order in
// every repeat, each with a hard limit on its whole process group; then
// the summaries and the verdict.
#pragma once

#include <atomic>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/records.h"
#include "errors/error.h"

namespace brevane::bench {

using StopFlag = const std::atomic<bool>*;

// The limit of a run whose tool has none.
inline constexpr Duration kDefaultTimeout = std::chrono::minutes(30);

// The program the tools are started from so that their peak memory is
// theirs alone (see waiter/peak_waiter.cpp): brevane-peak-waiter beside the
// running executable unless set here. Without one a tool is started
// directly, and its peak then includes this process's size at the start.
void SetPeakWaiter(std::string path);

// One run of the tool on the target. Wall is measured around the whole
// child, MaxRSS is its peak resident size (wait4, taken by the waiter). The
// outcome, first match wins: the limit passed (-1), an exit with a status other
// than 0 (that status; -1 for a signal) with the last line of its standard
// error, a failure to start (-1), output the validator rejects (-2), else
// 0. A stop flag that turns true kills the run (-1, "interrupted").
Run runOne(const Tool& tool, const std::string& target, int repeat,
           StopFlag stop = nullptr);

// Every tool `repeats` times: each repeat runs all of them once in an
// order drawn from rng. Stops early, with the runs so far, when stop turns
// true.
std::vector<Run> RunAll(const std::vector<Tool>& tools,
                        const std::string& target, int repeats,
                        std::mt19937_64& rng, StopFlag stop = nullptr);

// One summary per tool, by tool name: failures are runs with a non-zero
// exit code; median and P95 of the good runs' walls (P95 the wall at
// ceil(0.95 n)), the median of their peak sizes; all 0 without good runs.
std::vector<Summary> Summarise(const std::vector<Run>& runs);

// Conclusive when "brevane" has good runs and no failures and every
// required tool has a good run; otherwise why not.
Status Verdict(const std::vector<Tool>& tools,
               const std::vector<Summary>& summary);

// The last line of a tool's standard error: trimmed, after the last line
// break; over 1024 bytes its first 256, " ... [truncated] ... " and its
// last 747.
std::string LastLine(std::string_view err);

}  // namespace brevane::bench
