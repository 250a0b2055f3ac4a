// Picking a root's summaries by time.
#include <algorithm>

#include "growth/store.h"
#include "growth/summary_reader.h"

namespace brevane::growth {

// With summaries at 10, 20 and 30, t = 20 or 25 picks 20, while t = 5 picks 10 and sets fallback.
Result<AtResult> At(const std::string& store, std::string_view root, Time t) {
  auto times = List(store, root);
  if (!times) return std::unexpected(times.error());
  if (times->empty()) return Fail(ErrNoSummary());
  AtResult out;
  // The first time after t; the one before it is the newest at or before.
  auto after = std::ranges::upper_bound(*times, t);
  Time chosen;
  // Nothing is as old as t, so the oldest summary stands in; the empty list has already returned,
  // which keeps front() valid.
  if (after == times->begin()) {
    chosen = times->front();
    out.fallback = true;
  } else {
    chosen = *(after - 1);
  }
  auto s = Read(pathFor(store, root, chosen));
  if (!s) return std::unexpected(s.error());
  out.summary = std::move(*s);
  return out;
}

Result<Summary> Latest(const std::string& store, std::string_view root) {
  auto times = List(store, root);
  if (!times) return std::unexpected(times.error());
  if (times->empty()) return Fail(ErrNoSummary());
  // Taking back() as the newest needs List's times in ascending order, as do the binary searches
  // in At and Around.
  return Read(pathFor(store, root, times->back()));
}

Result<std::optional<Bracket>> Around(const std::string& store,
                                      std::string_view root, Time t) {
  auto times = List(store, root);
  if (!times) return std::unexpected(times.error());
  auto after = std::ranges::upper_bound(*times, t);
  // An empty list ends here too, since begin equals end, so it yields an empty optional where At
  // and Latest fail with ErrNoSummary.
  if (after == times->begin() || after == times->end()) {
    return std::optional<Bracket>();
  }
  // A summary exactly at t counts as the earlier side: with 10, 20 and 30, t = 20 gives 20 and 30,
  // but t = 30 gives no bracket.
  auto earlier = Read(pathFor(store, root, *(after - 1)));
  if (!earlier) return std::unexpected(earlier.error());
  auto later = Read(pathFor(store, root, *after));
  if (!later) return std::unexpected(later.error());
  return std::optional<Bracket>(
      Bracket{std::move(*earlier), std::move(*later)});
}

}  // namespace brevane::growth
