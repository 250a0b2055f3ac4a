// What `brevane bench` says about one target: where its result file goes,
// the verdict with the required peers that were skipped, and the lines it
// prints per tool.
#pragma once

#include <string>
#include <vector>

#include "bench/records.h"
#include "errors/error.h"

namespace brevane::bench {

// out/NNN-<base name of path>.json ("root" for "/").
std::string resultPath(const std::string& out, int index,
                       const std::string& path);

// The verdict of the tools' summaries, then one line for each required
// peer that was skipped; conclusive when there is nothing to say.
Status benchmarkVerdict(const std::vector<Tool>& tools,
                        const std::vector<Skipped>& skipped,
                        const std::vector<Summary>& summary);

// One line per tool (median, p95, peak memory, failures), then one per
// skipped tool, each starting with the target's base name.
std::string summaryText(const std::string& path,
                        const std::vector<Summary>& summary,
                        const std::vector<Skipped>& skipped);

// The duration rounded to the millisecond, halves away from zero.
std::string Millis(Duration d);

// The lines as one text, a line feed between each two.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace brevane::bench
