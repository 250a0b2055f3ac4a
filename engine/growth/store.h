// The store of growth summaries: one folder per root, one file per summary
// named by its creation time, kept fine-grained while recent and coarser
// with age, the whole history held within a byte budget.
//
//   <store>/growth/<root key>/<creation time in Unix ns, %019d>.bvg
//
// A summary's time is read from its name alone; listing never opens a
// summary. Names of any other shape in these folders (a writer's ".tmp"
// file, for one) are ignored by everything here.
//
// No lock is taken: saves of one root never overlap because a scan holds
// its root's lock, and saves of different roots and the agent's trims
// tolerate files that another one removed first.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "growth/summary.h"

namespace brevane::growth {

// The offset east of UTC of a time zone at a given time; calendar days and
// weeks of the retention rule are those of this zone.
using ZoneOffset = std::function<std::chrono::seconds(Time)>;
// The local zone of the process (TZ, else the system's).
std::chrono::seconds LocalOffset(Time t);

// The error of At and Latest when the root has no summary; recognise it
// with Error::Is.
const Error& ErrNoSummary();

// <store>/growth/<RootKey(root)>.
std::string rootDir(const std::string& store, std::string_view root);
// The file of the root's summary created at t.
std::string pathFor(const std::string& store, std::string_view root, Time t);
// The time a summary file name stands for: 19 characters that parse as a
// decimal 64-bit integer, then ".bvg". Nothing for any other name.
std::optional<Time> TimeOfName(std::string_view name);

// Writes the summary under its root and creation time (removing first
// what a killed save of the root left), removes the root's
// summaries that the retention rule for now no longer keeps, then trims
// the whole history to Budget(store). The first error is returned (the
// summary written stays).
Status Save(const std::string& store, Time now, const Summary& summary,
            const ZoneOffset& zone = LocalOffset);

// The creation times of the root's summaries, oldest first; a root without
// a folder has none.
Result<std::vector<Time>> List(const std::string& store, std::string_view root);

struct AtResult {
  Summary summary;
  // Every summary is newer than the time asked: this is the oldest.
  bool fallback = false;
};
// The newest summary at or before t, else the oldest with fallback set.
Result<AtResult> At(const std::string& store, std::string_view root, Time t);
// The newest summary.
Result<Summary> Latest(const std::string& store, std::string_view root);

struct Bracket {
  Summary earlier;  // the newest at or before the time
  Summary later;    // the oldest after it
};
// The two summaries around t; nothing (and no error) when t is before the
// first summary or at or after the last.
Result<std::optional<Bracket>> Around(const std::string& store,
                                      std::string_view root, Time t);

// The times to keep, newest first: everything under 6 hours old; then the
// newest of each clock hour up to 48 hours, of each calendar day up to 30
// days, and of each ISO week beyond, days and weeks taken in the zone.
std::vector<Time> Retain(std::vector<Time> times, Time now,
                         const ZoneOffset& zone = LocalOffset);

struct File {
  std::string Path;
  Time Created{};
  std::uint64_t Bytes = 0;
};
// Every summary file of every root, by root key, each list oldest first.
Result<std::map<std::string, std::vector<File>>> Files(
    const std::string& store);

struct HistoryUsage {
  std::uint64_t Bytes = 0;
  std::uint64_t Files = 0;
  Time Oldest{};  // zero when there is no file
};
// The totals of Files.
Result<HistoryUsage> Usage(const std::string& store);

// Removes a summary file; one that someone else removed first is fine.
Status RemoveSummary(const std::string& path);

// Removes the oldest summaries across all roots while the history exceeds
// budget bytes, never a root's newest two.
Status Trim(const std::string& store, std::uint64_t budget);

// min(capacity / 100, 10^9) for the volume of the store (or its nearest
// ancestor that statfs can read); 10^9 when none can be read.
std::uint64_t DefaultBudget(const std::string& store);
std::uint64_t DefaultBudgetFor(std::uint64_t capacity);
// The historyBudget setting when set, else DefaultBudget.
std::uint64_t Budget(const std::string& store);

}  // namespace brevane::growth
