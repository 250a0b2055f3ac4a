/*
 * Turns the scan counters into JSON and back. EachField is the single table of keys, fields and
 * omission flags; StatsJSON and ParseStats each pass it a generic callback that picks the
 * conversion from the field's type at compile time. A field added to the record must also be
 * entered there, or it is neither written nor read. Library exceptions thrown while reading are
 * turned into a failed Result.
 */
#include "scan/stats.h"

#include <type_traits>

namespace brevane::scan {
namespace {

using std::chrono::nanoseconds;

// Calls f(key, field, omitted-when-empty) for every field in order, so that
// writing and reading cannot drift apart.
template <class S, class F>
void EachField(S& s, F&& f) {
  // The order of these calls is the key order of the output. S deduces as const when writing and
  // non-const when reading, so one table serves both.
  f("Dirs", s.Dirs, false);
  f("Files", s.Files, false);
  f("Entries", s.Entries, false);
  f("Errors", s.Errors, false);
  f("Mismatches", s.Mismatches, false);
  f("Changed", s.Changed, false);
  f("Retries", s.Retries, false);
  f("Fallbacks", s.Fallbacks, false);
  f("Spilled", s.Spilled, false);
  f("SharedObjects", s.SharedObjects, false);
  f("StagedSpills", s.StagedSpills, false);
  f("CandidateSpillBytes", s.CandidateSpillBytes, false);
  f("LargeIncompleteDirs", s.LargeIncompleteDirs, false);
  f("Excluded", s.Excluded, false);
  f("TimedOut", s.TimedOut, false);
  f("Workers", s.Workers, false);
  f("Paced", s.Paced, false);
  f("Listed", s.Listed, true);
  f("Copied", s.Copied, true);
  f("OwnerLookups", s.OwnerLookups, true);
  f("CarriedTimedOut", s.CarriedTimedOut, true);
  f("WalkTime", s.WalkTime, true);
  f("ReaddTime", s.ReaddTime, true);
  f("ResolveTime", s.ResolveTime, true);
  f("LargeFiles", s.LargeFiles, false);
  f("LargeFileBytes", s.LargeFileBytes, false);
  f("IndexSpoolBytes", s.IndexSpoolBytes, false);
  f("IndexEncodeTime", s.IndexEncodeTime, true);
  f("IndexBuildTime", s.IndexBuildTime, true);
  // The only key that differs from its field name. It is written as {} when there are no entries,
  // since its flag is false.
  f("wumps", s.Wumps, false);
  f("Elapsed", s.Elapsed, false);
  f("Relisted", s.Relisted, true);
  f("RefsPath", s.RefsPath, true);
  f("RowsPath", s.RowsPath, true);
  f("ReaddPath", s.ReaddPath, true);
}

template <class T>
bool IsEmpty(const T& v) {
  // Durations need their own branch because they do not compare with a plain 0.
  if constexpr (std::is_same_v<T, nanoseconds>) {
    return v.count() == 0;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, bvx::Wumps>) {
    return v.empty();
  } else {
    return v == 0;
  }
}

bvx::WumpSummary ParseWump(const nlohmann::json& v) {
  bvx::WumpSummary w;
  // An absent count reads as zero, but a present one of the wrong type throws, and so does a v
  // that is not an object. ParseStats catches both.
  w.Count = v.value("count", std::uint64_t{0});
  w.Attributed = v.value("attributed", std::uint64_t{0});
  w.Naive = v.value("naive", std::uint64_t{0});
  w.Exclusive = v.value("exclusive", std::uint64_t{0});
  // A null or absent list leaves Top empty instead of throwing.
  if (auto top = v.find("top"); top != v.end() && !top->is_null()) {
    w.Top = top->get<std::vector<bvx::NodeID>>();
  }
  return w;
}

}  // namespace

nlohmann::ordered_json WumpJSON(const bvx::WumpSummary& w) {
  nlohmann::ordered_json j;
  j["count"] = w.Count;
  j["attributed"] = w.Attributed;
  j["naive"] = w.Naive;
  j["exclusive"] = w.Exclusive;
  j["top"] = w.Top;
  return j;
}

nlohmann::ordered_json StatsJSON(const Stats& stats) {
  // Starts as an object, and the ordered type keeps insertion order, where the plain json type
  // would sort the keys.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  EachField(stats, [&](const char* key, const auto& v, bool omit_empty) {
    using T = std::decay_t<decltype(v)>;
    // Skips only fields flagged as optional; a zero in any other field is still written.
    if (omit_empty && IsEmpty(v)) return;
    if constexpr (std::is_same_v<T, nanoseconds>) {
      j[key] = v.count();
    } else if constexpr (std::is_same_v<T, bvx::Wumps>) {
      nlohmann::ordered_json w = nlohmann::ordered_json::object();
      for (const auto& [pattern, summary] : v) w[pattern] = WumpJSON(summary);
      j[key] = std::move(w);
    } else {
      j[key] = v;
    }
  });
  return j;
}

Result<Stats> ParseStats(const nlohmann::json& doc) {
  if (!doc.is_object()) return Fail("scan stats: not an object");
  Stats s;
  try {
    // The omission flag is ignored here: any field may be absent or null and then keeps its
    // default. Keys outside the table are never looked up, so unknown ones are ignored.
    EachField(s, [&](const char* key, auto& v, bool) {
      using T = std::decay_t<decltype(v)>;
      auto it = doc.find(key);
      if (it == doc.end() || it->is_null()) return;
      if constexpr (std::is_same_v<T, nanoseconds>) {
        v = nanoseconds(it->template get<std::int64_t>());
      } else if constexpr (std::is_same_v<T, bvx::Wumps>) {
        for (const auto& [pattern, w] : it->items()) v[pattern] = ParseWump(w);
      } else {
        v = it->template get<T>();
      }
    });
  } catch (const nlohmann::json::exception& e) {
    // The partly filled record is dropped, so a caller gets all the fields or an error.
    return Fail(std::string("scan stats: ") + e.what());
  }
  return s;
}

}  // namespace brevane::scan
