/*
 * Finds the folder behind a jump of available space by comparing, root by root, the two growth
 * summaries around the jump. growthRootPaths supplies the roots, which a caller can fetch once and
 * pass to jumpCulprit for many jumps. A root that has no usable pair or fails to compare is
 * skipped, so the other roots can still give an answer.
 */
#include "report/forecast_culprit.h"

#include <chrono>

#include "cli/json.h"
#include "growth/compare.h"
#include "growth/store.h"
#include "report/growth_doc.h"
#include "report/growth_report.h"
#include "store/store.h"

namespace brevane::report {

std::vector<std::string> growthRootPaths(const std::string& store_dir) {
  store::Store st{store_dir + "/index"};
  auto entries = st.List();
  if (!entries) return {};
  std::vector<std::string> roots;
  for (const store::Entry& e : growthRoots(store_dir, *entries, "").Compare) {
    roots.push_back(e.Root);
  }
  return roots;
}

std::optional<nlohmann::json> jumpCulprit(const std::string& store_dir,
                                          std::span<const std::string> roots,
                                          const forecast::Jump& jump,
                                          cli::Time now) {
  // A jump of zero has no sign for a change to match.
  if (jump.Delta == 0) return std::nullopt;
  const auto at = [](std::int64_t s) {
    return growth::Time(std::chrono::seconds(s));
  };
  std::optional<growth::Culprit> best;
  std::uint64_t bestSize = 0;
  growth::Time between{}, and_{};
  for (const std::string& root : roots) {
    auto around = growth::Around(store_dir, root, at(jump.T));
    if (!around || !*around) continue;
    // The pair must bracket the whole jump, not only its last sample.
    if ((*around)->earlier.Created > at(jump.From)) continue;
    // Both times are read before the summaries are moved into Compare.
    const growth::Time earlier = (*around)->earlier.Created;
    const growth::Time later = (*around)->later.Created;
    auto cmp = growth::Compare(std::move((*around)->earlier),
                               std::move((*around)->later));
    if (!cmp) continue;
    const std::vector<growth::Culprit> candidates =
        jump.Delta > 0 ? growth::Culprits(*cmp) : growth::Deleted(*cmp);
    for (const growth::Culprit& c : candidates) {
      if (c.Kind != "dir" && c.Kind != "deleted") continue;
      if ((c.Delta > 0) != (jump.Delta > 0) || c.Delta == 0) continue;
      // Negating after the cast to unsigned also works for the smallest 64-bit value, whose signed
      // negation would overflow.
      const std::uint64_t size =
          c.Delta < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(c.Delta)
                      : static_cast<std::uint64_t>(c.Delta);
      // Only a strictly larger change replaces the best one, so among equal changes the first
      // found stays, in the order of the roots.
      if (best && size <= bestSize) continue;
      best = c;
      bestSize = size;
      between = earlier;
      and_ = later;
    }
  }
  if (!best) return std::nullopt;
  nlohmann::json o = culpritJSON(*best);
  cli::withTime(o, "between", between, now);
  cli::withTime(o, "and", and_, now);
  return o;
}

}  // namespace brevane::report
