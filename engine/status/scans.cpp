/*
 * Records finished scans in the history and turns that history into JSON for the status reply.
 * recordRun has completeRun fill in the run's figures and outcome, then appends it under the key
 * of its root. scansDoc reads the runs back by the same key and gives, for full and incremental
 * scans apart, the last run, a typical duration and the estimates. The searches start from the
 * back of the list, so they rely on runs being stored oldest first.
 */
#include "status/scans.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "cli/json.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "eta/duration.h"
#include "history/file.h"
#include "scan/context.h"
#include "scan/supervise.h"
#include "store/root_key.h"

namespace brevane::status {
namespace {

// A limit on how far back to look, so that the typical duration follows recent scans.
constexpr std::size_t kTypicalRuns = 5;

double Seconds(std::chrono::nanoseconds d) {
  return std::chrono::duration<double>(d).count();
}

std::chrono::nanoseconds FromSeconds(double s) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(s));
}

// b - a, or 0 when the counter went backwards.
std::uint64_t Delta(std::uint64_t a, std::uint64_t b) {
  // The values are unsigned: without the check, going from 10 to 4 would wrap round to a huge
  // number instead of giving 0.
  return b >= a ? b - a : 0;
}

// d rounded to a multiple of unit, halves away from zero.
std::chrono::nanoseconds Round(std::chrono::nanoseconds d,
                               std::chrono::nanoseconds unit) {
  // Integer division cuts towards zero, so half a unit is added first, or subtracted below zero:
  // with a unit of 1 s, 1.5 s gives 2 s and -1.5 s gives -2 s.
  const auto half = unit / 2;
  const auto q = d.count() >= 0 ? (d + half) / unit : (d - half) / unit;
  return unit * q;
}

// Null means the amount is not known, which a reader must be able to tell from a true 0.
nlohmann::json SizeOrNull(const std::optional<std::uint64_t>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json SizeHOrNull(const std::optional<std::uint64_t>& v) {
  return v ? nlohmann::json(cli::human(*v)) : nlohmann::json(nullptr);
}

nlohmann::json TextOrNull(const std::string& s) {
  return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
}

nlohmann::json LastOf(cli::Time now, std::span<const history::Run> runs,
                      std::string_view mode) {
  // Takes the latest run of the mode whatever its outcome, so a failed or cancelled scan shows up
  // here though typicalDuration may pass it over.
  auto it = std::find_if(runs.rbegin(), runs.rend(),
                         [&](const auto& r) { return r.Mode == mode; });
  return it == runs.rend() ? nlohmann::json(nullptr) : runDoc(now, *it);
}

nlohmann::json TypicalOf(std::span<const history::Run> runs,
                         std::string_view mode) {
  const auto [d, n] = typicalDuration(runs, mode);
  // No runs to go by gives null, not a duration of 0 s.
  if (n == 0) return nullptr;
  return {{"duration_s", Seconds(d)}, {"duration_h", tookH(d)}, {"runs", n}};
}

}  // namespace

const Error& errScanDeferred() {
  // One static object, so the returned reference stays valid and runOutcome tests against the same
  // sentinel that callers return.
  static const Error err = Error::Sentinel("scan deferred to the next tick");
  return err;
}

// The first match wins. Timed-out directories matter only when there is no error: three of them
// make a successful run "timed_out", but a cancelled one stays "cancelled".
std::string runOutcome(const Error* err, std::int64_t timed_out_dirs) {
  if (err != nullptr && err->Is(errScanDeferred())) return "deferred";
  if (err == nullptr) return timed_out_dirs > 0 ? "timed_out" : "done";
  if (scan::IsCancellation(*err)) return "cancelled";
  if (err->Is(scan::ErrStalled())) return "stalled";
  return "error";
}

void completeRun(history::Run& run, const bridge::Usage& at_start,
                 const bridge::Usage& at_end, cli::Time now,
                 const scan::Stats* stats, const Error* err) {
  // The caller must have set run.Start. The usage figures are running totals, so the run's share
  // is the end value minus the start value.
  run.DurationS = Seconds(now - run.Start);
  run.CPUS = Seconds(at_end.CPU - at_start.CPU);
  run.DiskReadBytes = Delta(at_start.DiskRead, at_end.DiskRead);
  // Both readings must be valid for a difference to mean anything. Otherwise the fields are
  // cleared, which runDoc shows as null instead of 0.
  if (at_start.DiskOK && at_end.DiskOK) {
    run.DiskWrittenBytes = Delta(at_start.DiskWritten, at_end.DiskWritten);
    run.LogicalWrittenBytes =
        Delta(at_start.LogicalWritten, at_end.LogicalWritten);
  } else {
    run.DiskWrittenBytes.reset();
    run.LogicalWrittenBytes.reset();
  }
  // Without stats the counts already in run are left as they are.
  if (stats != nullptr) {
    run.Dirs = stats->Dirs;
    run.Entries = stats->Entries;
    run.TimedOutDirs = stats->TimedOut;
    run.PacedS = Seconds(stats->Paced);
    run.RefsPath = stats->RefsPath;
    run.RowsPath = stats->RowsPath;
  }
  // Has to come after the stats are copied, because it reads run.TimedOutDirs.
  run.Outcome = runOutcome(err, run.TimedOutDirs);
  // These two outcomes arise only from a non-null err, so it can be dereferenced here. A deferred
  // or cancelled run gets no error text.
  if (run.Outcome == "stalled" || run.Outcome == "error") {
    run.Error = err->message();
  }
}

Status recordRun(const std::string& store_dir, const bridge::Usage& at_start,
                 const scan::Stats* stats, const Error* err,
                 history::Run& run) {
  // The end usage and end time are taken at this moment, so call this as soon as the scan ends;
  // any delay is counted as part of the run.
  completeRun(run, at_start, bridge::SelfUsage(), cli::RealNow(), stats, err);
  return history::Append(store_dir, store::RootKey(run.Root), run);
}

std::vector<nlohmann::json> scansDoc(const std::string& store_dir,
                                     std::span<const std::string> roots,
                                     cli::Time now) {
  std::vector<nlohmann::json> out;
  out.reserve(roots.size());
  for (const std::string& root : roots) {
    const std::vector<history::Run> runs =
        history::Read(store_dir, store::RootKey(root)).runs;
    nlohmann::json doc = nlohmann::json::object();
    doc["root"] = cli::encodeName(root);
    // References into doc stay valid while further keys are added, as nlohmann::json keeps objects
    // in a std::map. They must not be used once doc has been moved into out.
    nlohmann::json& last = doc["last"];
    nlohmann::json& typical = doc["typical"];
    nlohmann::json& eta = doc["eta"];
    for (const char* mode : {"full", "incremental"}) {
      last[mode] = LastOf(now, runs, mode);
      typical[mode] = TypicalOf(runs, mode);
      eta[mode] = etaDoc(history::ETAs(runs, mode));
    }
    out.push_back(std::move(doc));
  }
  return out;
}

nlohmann::json etaDoc(const std::optional<history::ETAMap>& etas) {
  if (!etas) return nullptr;
  nlohmann::json doc = nlohmann::json::object();
  for (std::string_view level : history::Levels) {
    auto it = etas->find(level);
    // A level without an estimate keeps its key with a null value, so each level appears in the
    // object.
    if (it == etas->end()) {
      doc[std::string(level)] = nullptr;
      continue;
    }
    const history::ETA& e = it->second;
    doc[std::string(level)] = {{"seconds", e.Seconds},
                               {"text", eta::Duration(e.Seconds)},
                               {"source", e.Source},
                               {"runs", e.Runs}};
  }
  return doc;
}

nlohmann::json runDoc(cli::Time now, const history::Run& run) {
  nlohmann::json doc = nlohmann::json::object();
  doc["mode"] = run.Mode;
  doc["started_by"] = run.StartedBy;
  doc["throttle"] = run.Throttle;
  doc["workers"] = run.Workers;
  doc["outcome"] = run.Outcome;
  doc["duration_s"] = run.DurationS;
  doc["duration_h"] = tookH(FromSeconds(run.DurationS));
  doc["dirs"] = run.Dirs;
  doc["entries"] = run.Entries;
  doc["cpu_s"] = run.CPUS;
  doc["load_1m"] = run.Load1;
  doc["timed_out_dirs"] = run.TimedOutDirs;
  cli::withTime(doc, "start", run.Start, now);
  doc["bytes"] = run.Bytes;
  doc["bytes_h"] = cli::human(run.Bytes);
  doc["disk_read_bytes"] = run.DiskReadBytes;
  doc["disk_read_bytes_h"] = cli::human(run.DiskReadBytes);
  doc["disk_written_bytes"] = SizeOrNull(run.DiskWrittenBytes);
  doc["disk_written_bytes_h"] = SizeHOrNull(run.DiskWrittenBytes);
  doc["logical_written_bytes"] = SizeOrNull(run.LogicalWrittenBytes);
  doc["logical_written_bytes_h"] = SizeHOrNull(run.LogicalWrittenBytes);
  doc["error"] = TextOrNull(run.Error);
  doc["full_reason"] = TextOrNull(run.FullReason);
  // The two path keys are left out when empty, unlike error and full_reason, which stay present as
  // null.
  if (!run.RefsPath.empty()) doc["refs_path"] = run.RefsPath;
  if (!run.RowsPath.empty()) doc["rows_path"] = run.RowsPath;
  return doc;
}

std::pair<std::chrono::nanoseconds, int> typicalDuration(
    std::span<const history::Run> runs, std::string_view mode) {
  std::vector<double> seconds;
  // Walks from the newest run back and stops at five matches. With seven finished full runs the
  // two oldest are ignored; with two, both are used and the returned count is 2.
  for (auto it = runs.rbegin();
       it != runs.rend() && seconds.size() < kTypicalRuns; ++it) {
    if (it->Finished() && it->Mode == mode) seconds.push_back(it->DurationS);
  }
  if (seconds.empty()) return {std::chrono::nanoseconds(0), 0};
  // The median keeps one odd run from distorting the result: 10, 11, 12, 13 and 90 s give 12 s.
  return {FromSeconds(history::Median(seconds)),
          static_cast<int>(seconds.size())};
}

std::string tookH(std::chrono::nanoseconds d) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  // Rounded before the unit is chosen, so 59.6 s becomes 60 s and prints as "1 min", not "60 s".
  const auto secs = Round(d, seconds(1));
  if (secs < minutes(1)) {
    return fmt::format("{} s", secs / seconds(1));
  }
  // The same holds for hours: 3599 s rounds to 60 minutes and prints as "1 h".
  const auto mins = Round(secs, minutes(1));
  if (mins < hours(1)) return fmt::format("{} min", mins / minutes(1));
  const auto h = mins / hours(1);
  // For example 5430 s is 90.5 minutes, rounded to 91, which prints as "1 h 31 min".
  const auto rest = (mins % hours(1)) / minutes(1);
  if (rest == 0) return fmt::format("{} h", h);
  return fmt::format("{} h {} min", h, rest);
}

}  // namespace brevane::status
