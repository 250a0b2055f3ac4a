/*
 * Times the tools in rounds, each tool once per round in a newly shuffled order, so no tool has a
 * fixed place.
 */
#include <algorithm>

#include "bench/runs.h"

namespace brevane::bench {

std::vector<Run> RunAll(const std::vector<Tool>& tools,
                        const std::string& target, int repeats,
                        std::mt19937_64& rng, StopFlag stop) {
  std::vector<Run> runs;
  std::vector<std::size_t> order(tools.size());
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::shuffle(order, rng);
    for (std::size_t i : order) {
      // Checked before each run; the runs already finished are still returned.
      if (stop != nullptr && stop->load()) return runs;
      runs.push_back(runOne(tools[i], target, r, stop));
    }
  }
  return runs;
}

}  // namespace brevane::bench
