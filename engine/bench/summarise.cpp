/*
 * Condenses the runs into one summary per tool and judges from the summaries whether the
 * comparison counts. A failed run adds to the failures and to nothing else, so its time and memory
 * stay out of the medians. Verdict looks at the engine first, then at the required tools in list
 * order, and reports the first problem it meets.
 */
#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "bench/runs.h"

namespace brevane::bench {

std::vector<Summary> Summarise(const std::vector<Run>& runs) {
  std::map<std::string, std::vector<const Run*>> byTool;
  for (const Run& run : runs) byTool[run.Tool].push_back(&run);
  std::vector<Summary> out;
  for (const auto& [tool, mine] : byTool) {
    Summary s{.Tool = tool};
    std::vector<Duration> walls;
    std::vector<std::int64_t> rss;
    for (const Run* run : mine) {
      if (run->ExitCode != 0) {
        ++s.Failures;
        continue;
      }
      walls.push_back(run->Wall);
      rss.push_back(run->MaxRSS);
    }
    std::ranges::sort(walls);
    std::ranges::sort(rss);
    const std::size_t n = walls.size();
    s.N = static_cast<int>(n);
    if (n > 0) {
      // The mean of the middle two, rounded toward zero, for even counts.
      if (n % 2 == 1) {
        s.Median = walls[n / 2];
        s.MedianRSS = rss[n / 2];
      } else {
        s.Median = (walls[n / 2 - 1] + walls[n / 2]) / 2;
        s.MedianRSS = (rss[n / 2 - 1] + rss[n / 2]) / 2;
      }
      // This is ceil(0.95 n) in integers: 20 runs give 1999 / 100 = 19, 5 runs give 574 / 100 = 5.
      // It is at least 1 here, so the index below cannot wrap.
      const std::size_t p95 = std::min(n, (95 * n + 99) / 100);
      s.P95 = walls[p95 - 1];
    }
    out.push_back(std::move(s));
  }
  return out;
}

Status Verdict(const std::vector<Tool>& tools,
               const std::vector<Summary>& summary) {
  // A tool without a summary gets a blank one, which reads as no good runs.
  auto of = [&summary](const std::string& name) {
    for (const Summary& s : summary) {
      if (s.Tool == name) return s;
    }
    return Summary{.Tool = name};
  };
  const Summary engine = of("brevane");
  if (engine.N == 0 || engine.Failures > 0) {
    return Fail(
        fmt::format("inconclusive: brevane had {} failures / {} good runs",
                    engine.Failures, engine.N));
  }
  for (const Tool& tool : tools) {
    if (tool.Required && of(tool.Name).N == 0) {
      return Fail(fmt::format(
          "inconclusive: required competitor {} has no successful runs",
          tool.Name));
    }
  }
  return {};
}

}  // namespace brevane::bench
