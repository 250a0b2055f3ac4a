/*
 * Answers the stops op with the past moments of one root, or of all data roots together, followed
 * by the newest index as the stop marked "now". opStops picks RootStops or DiskStops, and both
 * pass their list to Finish, which adds the daily totals before the first stop and the size of the
 * history. Failing to list summaries ends the request, while unreadable samples only leave the
 * totals empty.
 */
#include "serve/stops.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "cli/quote.h"
#include "covering/lookup.h"
#include "growth/store.h"
#include "serve/ops.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;

cli::Time FromNanos(std::int64_t ns) {
  return cli::Time(std::chrono::nanoseconds(ns));
}

// The local calendar date of a Unix second, as one comparable number.
std::int64_t LocalDay(std::int64_t t) {
  // Months run from 0 to 11 and days from 1 to 31, so the factors 12 and 32 keep dates apart: 14
  // November 2023 is (123 * 12 + 10) * 32 + 14 = 47566. If the conversion fails, the UTC day
  // number stands in.
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (::localtime_r(&tt, &tm) == nullptr) return t / 86400;
  return (static_cast<std::int64_t>(tm.tm_year) * 12 + tm.tm_mon) * 32 +
         tm.tm_mday;
}

json StopObject(cli::Time t, bool now) {
  json o{{"at", stopTime(t)}, {"tree", true}};
  if (now) o["now"] = true;
  return o;
}

// The parts both modes share once the stops are known.
Result<json> Finish(const std::string& home, json stops) {
  // front() needs at least one stop; both callers append the "now" stop first.
  auto first = parseAt(stops.front()["at"].get<std::string>());
  if (!first) return std::unexpected(first.error());
  auto usage = growth::Usage(home);
  if (!usage) return std::unexpected(usage.error());
  json reply = json::object();
  reply["stops"] = std::move(stops);
  reply["totals"] = totalsBefore(home, *first);
  reply["floor"] = kHistoryFloor;
  reply["history_bytes"] = usage->Bytes;
  reply["history_budget"] = growth::Budget(home);
  return reply;
}

Result<json> RootStops(Server& s, const std::string& root_arg) {
  auto entry = s.forRoot(root_arg);
  if (!entry) return std::unexpected(entry.error());
  const cli::Time now = FromNanos((*entry)->ix.HeaderMeta().Created);
  const std::string root = (*entry)->root;
  auto times = growth::List(s.home(), root);
  if (!times) return std::unexpected(times.error());
  json stops = json::array();
  for (cli::Time t : *times) {
    // Strictly before: the index's own summary has the same time and would repeat the last stop.
    if (t < now) stops.push_back(StopObject(t, false));
  }
  stops.push_back(StopObject(now, true));
  return Finish(s.home(), std::move(stops));
}

Result<json> DiskStops(Server& s) {
  auto roots = s.dataRoots();
  if (!roots) return std::unexpected(roots.error());
  if (roots->empty()) {
    return Fail(Error::Exit(
        3, covering::ErrNoIndex().Retext("no index on the Data volume")));
  }
  std::vector<cli::Time> collected;
  cli::Time now{};
  for (const DataRoot& r : *roots) {
    const cli::Time created = FromNanos(r.Created);
    auto times = growth::List(s.home(), r.Root);
    if (!times) return std::unexpected(times.error());
    for (cli::Time t : *times) {
      // Each root is held against its own index, not against the latest of all roots.
      if (t < created) collected.push_back(t);
    }
    now = std::max(now, created);
  }
  json stops = json::array();
  for (cli::Time t : clusterStops(std::move(collected))) {
    if (t < now) stops.push_back(StopObject(t, false));
  }
  stops.push_back(StopObject(now, true));
  return Finish(s.home(), std::move(stops));
}

}  // namespace

std::string stopTime(cli::Time t) { return cli::FormatRFC3339Nano(t); }

Result<cli::Time> parseAt(std::string_view text) {
  auto t = cli::ParseRFC3339(text);
  if (!t) {
    return Fail(
        fmt::format("bad at {} (RFC 3339, a stop's at)", cli::Quote(text)));
  }
  return *t;
}

std::vector<cli::Time> clusterStops(std::vector<cli::Time> times) {
  std::ranges::sort(times);
  std::vector<cli::Time> out;
  std::size_t i = 0;
  while (i < times.size()) {
    const cli::Time t0 = times[i];
    std::size_t j = i;
    while (j + 1 < times.size() && times[j + 1] - t0 <= kStopCluster) ++j;
    out.push_back(times[j]);
    i = j + 1;
  }
  return out;
}

// Free is capped at the total, so a sample with more free than total gives 0 used instead of
// wrapping around.
json totalPoint(const forecast::Sample& s) {
  return json{{"at", stopTime(cli::Time(std::chrono::seconds(s.T)))},
              {"free", s.Free},
              {"used", s.Total - std::min(s.Total, s.Free)}};
}

json totalsBefore(const std::string& store_dir, cli::Time first) {
  json points = json::array();
  auto samples = forecast::ReadSamples(store_dir, 0);
  if (!samples) return points;
  const forecast::Sample* prev = nullptr;
  for (const forecast::Sample& s : *samples) {
    // Stopping here relies on the samples being in time order.
    if (!(cli::Time(std::chrono::seconds(s.T)) < first)) break;
    // A change of day shows that prev was the last sample of its day; the final day is added after
    // the loop.
    if (prev != nullptr && LocalDay(s.T) != LocalDay(prev->T)) {
      points.push_back(totalPoint(*prev));
    }
    prev = &s;
  }
  if (prev != nullptr) points.push_back(totalPoint(*prev));
  return points;
}

Result<json> opStops(Server& s, const Request& req) {
  // True when both or neither are given.
  if (req.root.empty() == !req.disk) {
    return Fail("stops: root or disk (one of them)");
  }
  if (req.disk) return DiskStops(s);
  return RootStops(s, req.root);
}

}  // namespace brevane::serve
