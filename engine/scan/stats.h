// The counters of one scan, filled by the walk, the aggregator,
// incremental rescans and the index writer. Saved as the "scan" member of
// an index's statistics document and printed by the scan command: a JSON
// object with the field names as keys in field order, durations as whole
// nanoseconds, some fields left out while zero or empty.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "bvx/types.h"
#include "errors/error.h"

namespace brevane::scan {

struct Stats {
  std::int64_t Dirs = 0;
  std::int64_t Files = 0;
  std::int64_t Entries = 0;
  std::int64_t Errors = 0;
  std::int64_t Mismatches = 0;
  std::int64_t Changed = 0;
  std::int64_t Retries = 0;
  std::int64_t Fallbacks = 0;
  std::int64_t Spilled = 0;  // folder jobs that went to the spill file
  int SharedObjects = 0;
  std::int64_t StagedSpills = 0;
  std::int64_t CandidateSpillBytes = 0;
  std::int64_t LargeIncompleteDirs = 0;
  std::int64_t Excluded = 0;
  std::int64_t TimedOut = 0;
  int Workers = 0;  // after the throttle
  std::chrono::nanoseconds Paced{0};
  std::int64_t Listed = 0;
  std::int64_t Copied = 0;
  std::int64_t OwnerLookups = 0;
  std::int64_t CarriedTimedOut = 0;
  std::chrono::nanoseconds WalkTime{0};
  std::chrono::nanoseconds ReaddTime{0};
  std::chrono::nanoseconds ResolveTime{0};
  std::uint64_t LargeFiles = 0;
  std::uint64_t LargeFileBytes = 0;
  std::int64_t IndexSpoolBytes = 0;
  std::chrono::nanoseconds IndexEncodeTime{0};
  std::chrono::nanoseconds IndexBuildTime{0};
  bvx::Wumps Wumps;  // JSON key "wumps"
  std::chrono::nanoseconds Elapsed{0};
  std::int64_t Relisted = 0;
  std::string RefsPath;
  std::string RowsPath;
  std::string ReaddPath;
};

nlohmann::ordered_json StatsJSON(const Stats& stats);

// Reads what StatsJSON wrote; missing keys stay zero. Fails with "scan
// stats: ..." on a value of the wrong type.
Result<Stats> ParseStats(const nlohmann::json& doc);

// One wump summary as the statistics document holds it.
nlohmann::ordered_json WumpJSON(const bvx::WumpSummary& w);

}  // namespace brevane::scan
