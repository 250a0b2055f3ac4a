/*
 * Opens the newest index of a root and prepares an incremental scan from it, with a time limit for
 * the replay. Each failure returns early with its status set.
 */
#include "scanrun/incremental.h"

#include <algorithm>
#include <chrono>

#include "cli/clock.h"

namespace brevane::scanrun {

scan::Duration replayBound(bool scheduled, std::int64_t previousCreatedNs,
                           cli::Time now) {
  if (!scheduled) return scan::Duration(0);
  const double hours =
      static_cast<double>(now.time_since_epoch().count() - previousCreatedNs) /
      3.6e12;
  // 4 hours give 1.5 * 4 * 60 = 360 seconds; 40 minutes give 60, raised to 120; 24 hours give
  // 2160, cut to 900. An index dated after now gives a negative figure, which also becomes 120.
  const double seconds = std::min(std::max(1.5 * hours * 60.0, 120.0), 900.0);
  return std::chrono::duration_cast<scan::Duration>(
      std::chrono::duration<double>(seconds));
}

incrementalOutcome incrementalBase(const store::Store& st,
                                   const std::string& root,
                                   std::uint64_t eventID, bool scheduled) {
  incrementalOutcome out;
  auto latest = st.Latest(root);
  if (!latest || latest->empty()) {
    out.status = Fail(scan::FullScanNeeded("no previous index of the root"));
    return out;
  }
  auto opened = bvx::Index::Open(*latest);
  if (!opened) {
    out.status = Fail(scan::FullScanNeeded(
        "the previous index can't be read: " + opened.error().message()));
    return out;
  }
  // Stored before the base is prepared, so the caller still gets the open index to close if that
  // step fails.
  out.start.previous = std::make_shared<bvx::Index>(std::move(*opened));
  const scan::Duration bound = replayBound(
      scheduled, out.start.previous->HeaderMeta().Created, cli::clockNow());
  auto base = scan::PrepareIncremental(root, *latest, out.start.previous,
                                       eventID, bound);
  if (!base) {
    out.status = Fail(base.error());
    return out;
  }
  out.start.base = std::move(*base);
  return out;
}

}  // namespace brevane::scanrun
