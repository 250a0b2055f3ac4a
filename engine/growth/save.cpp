#include <algorithm>

#include "growth/store.h"
#include "growth/summary_writer.h"

namespace brevane::growth {

Status Save(const std::string& store, Time now, const Summary& summary,
            const ZoneOffset& zone) {
  if (auto s = Write(pathFor(store, summary.Root, summary.Created), summary);
      !s) {
    return s;
  }
  auto times = List(store, summary.Root);
  if (!times) return std::unexpected(times.error());
  const std::vector<Time> kept = Retain(*times, now, zone);
  for (Time t : *times) {
    if (std::ranges::find(kept, t) != kept.end()) continue;
    if (auto s = RemoveSummary(pathFor(store, summary.Root, t)); !s) return s;
  }
  return Trim(store, Budget(store));
}

}  // namespace brevane::growth
