// The cached volume facts, <store>/volume.json: facts about the Data
// volume that are slow or awkward to get, collected by the agent's tick
// so that the read commands never have to. Each fact records its value,
// where it came from, when, and the last error; a fact whose probe fails
// keeps its last good value and is retried after a wait.
//
// On this platform: `apfs` holds one container per local block-device
// file system (statvfs, the mount table and libblkid) and `data_uuid` the
// Data volume's file-system UUID (libblkid); `swap_used` comes from
// /proc/meminfo; there are no local snapshots (`snapshots` has no value
// and says why, so the ledger's snapshot count is unknown, never 0);
// `go_env` runs `go env GOCACHE GOMODCACHE` with a 2-second limit.
//
// The file: a JSON object with two-space indentation and a newline, one
// key per fact, each fact an object with the keys (in this order)
// last_attempt (left out when never tried), value (null when none),
// source, at, error and reason (each left out when empty); times are
// RFC 3339 in UTC.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/time.h"
#include "errors/error.h"
#include "forecast/samples.h"
#include "ledger/diskutil.h"
#include "proc/runner.h"

namespace brevane::tick {

inline constexpr char kVolumeName[] = "volume.json";

struct Fact {
  std::optional<cli::Time> last_attempt;
  nlohmann::ordered_json value;  // null when none
  std::string source;
  cli::Time at{};
  std::string error;
  std::string reason;
  bool has_value() const { return !value.is_null(); }
};

struct VolumeCache {
  Fact apfs, data_uuid, snapshots, swap_used, go_env, gocache, gomodcache,
      purgeable;
};

std::string EncodeVolume(const VolumeCache& cache);
// What decodes; a fact that does not decode is left empty and reported.
Result<VolumeCache> DecodeVolume(std::string_view text);

// Missing file: an empty cache and an error with errno ENOENT.
Result<VolumeCache> ReadVolume(const std::string& store_dir);
Status WriteVolume(const std::string& store_dir, const VolumeCache& cache);

// Whether a fact is due: without an error when it has no value or its
// value is interval old; with an error when its retry wait (1 hour for a
// missing program, else 15 minutes) has passed since the last attempt.
// A time ahead of now is due.
bool FactDue(const Fact& fact, std::chrono::nanoseconds interval,
             cli::Time now);
// A value, no error, and obtained less than an hour ago.
bool FreshFact(const Fact& fact, cli::Time now);

// Whether the tick should refresh: a failing fact whose wait passed, an
// apfs fact 4 minutes old, or a ledger sample due with a fact an hour old.
bool VolumeRefreshDue(cli::Time now, bool ledger_due, const VolumeCache& c);

// The ledger sample of the cache at now; unknown fields are all ones. All
// four unknown: "no fresh ledger observations".
Result<forecast::LedgerSample> LedgerSampleOf(const VolumeCache& c,
                                              cli::Time now);

// The probes behind the facts; tests replace them.
struct Probes {
  std::function<Result<std::vector<ledger::Container>>()> containers;
  std::function<Result<std::string>()> data_uuid;
  std::function<Result<std::string>()> meminfo;  // the text of /proc/meminfo
  proc::Runner run;                              // for `go env`
  std::function<std::string(const char* name)> getenv;
  std::string home;  // "" when unknown
};
Probes SystemProbes(const std::string& data_volume);

// Swap in use from /proc/meminfo text: SwapTotal minus SwapFree, in bytes.
Result<std::uint64_t> ParseSwapUsed(std::string_view meminfo);

// Collects the due facts over the old cache (every fact is refreshed by
// its own interval).
VolumeCache CollectVolume(cli::Time now, const Probes& probes,
                          const VolumeCache& old);

struct Refreshed {
  forecast::LedgerSample sample;
  // Set when volume.json was damaged and has been replaced.
  std::string replaced;
};

// Reads volume.json (a damaged one counts as missing, and is replaced),
// collects, writes, and builds the ledger sample. The error joins the
// write's and the ledger sample's.
Result<Refreshed> RefreshVolume(const std::string& store_dir, cli::Time now,
                                const Probes& probes);

}  // namespace brevane::tick
