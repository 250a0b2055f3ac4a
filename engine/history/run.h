// One run of the scan command as the root's scan-run history keeps it: how
// it was started, at which throttle level, how long it took, how much it
// read, what it cost and how it ended.
//
// On disk a run is one compact JSON object with these keys in this order:
//   root mode started_by throttle workers start duration_s dirs entries
//   bytes cpu_s disk_read_bytes load_1m paced_s outcome full_reason?
//   timed_out_dirs error? disk_written_bytes? logical_written_bytes?
//   refs_path? rows_path?
// (keys marked ? are left out when empty or unknown). `start` is RFC 3339
// with up to nine fraction digits and the local offset.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cli/time.h"
#include "errors/error.h"

namespace brevane::history {

struct Run {
  std::string Root;       // canonical root path
  std::string Mode;       // "full" or "incremental"
  std::string StartedBy;  // "foreground" or "scheduled"
  std::string Throttle;   // "none", "75", "50", "25" or "10"
  int Workers = 0;
  cli::Time Start{};
  double DurationS = 0;
  std::int64_t Dirs = 0;
  std::int64_t Entries = 0;
  std::uint64_t Bytes = 0;
  double CPUS = 0;
  std::uint64_t DiskReadBytes = 0;
  double Load1 = 0;
  double PacedS = 0;
  // "done", "timed_out", "cancelled", "stalled", "deferred" or "error".
  std::string Outcome;
  std::string FullReason;
  std::int64_t TimedOutDirs = 0;
  std::string Error;
  // Absent when the system could not tell, which is not the same as 0.
  std::optional<std::uint64_t> DiskWrittenBytes;
  std::optional<std::uint64_t> LogicalWrittenBytes;
  std::string RefsPath;
  std::string RowsPath;

  // Only finished runs ("done" or "timed_out") say how long a scan takes.
  bool Finished() const;
};

// The run as its history line holds it. The root goes through encodeName,
// so a root that is not plain text keeps its bytes as {"b64": ...}; other
// texts that are not valid UTF-8 are written with replacement characters by
// the JSON writer.
nlohmann::ordered_json RunJSON(const Run& run);

// The compact line of a run, without the newline.
std::string EncodeRun(const Run& run);

// Reads one history line. Missing keys stay zero; a value of the wrong
// type, a start that is not RFC 3339 or text that is not a JSON object
// fails.
Result<Run> DecodeRun(std::string_view line);

}  // namespace brevane::history
