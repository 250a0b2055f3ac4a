// Scheduled scans: at every tick the agent walks the configured roots in
// order and starts at most one scan, of the first root whose index is
// older than the interval and that no rule holds back. The scan is a
// detached engine process in a session of its own (it outlives the tick
// and the tick's service), normally wrapped in `ionice -c 3 nice -n 10`,
// with its standard error appended to <store>/scan.log.
//
// <store>/scan-state.json remembers when each root was last attempted:
//   {"lastAttempt":{"<root>":<unix seconds>,...}}
// written compactly with keys in byte order, through a uniquely named
// temporary file, synced and renamed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/config.h"
#include "agent/reclaim.h"
#include "cli/time.h"
#include "errors/error.h"
#include "history/run.h"
#include "tick/log.h"

namespace brevane::tick {

// The power source: known when the system reports any supply.
struct Power {
  bool known = false;
  bool on_battery = false;
  int percent = -1;  // -1 when no battery reports a capacity
  bool operator==(const Power&) const = default;
};

// Reads the supplies under dir (/sys/class/power_supply): on battery when
// a battery is present and no mains or USB supply is online (or, with no
// such supply listed, when the battery says it is discharging); the
// percent is the first battery's capacity. Nothing listed: unknown.
Power ReadPower(const std::string& dir = "/sys/class/power_supply");

struct Decision {
  bool scan = false;
  std::string reason;
};

// The scheduling rules, first match wins (manual, running, index younger
// than the interval, attempted within min(interval, 1h), low battery, no
// index, stale index).
Decision Decide(cli::Time now, std::optional<cli::Time> newest,
                std::optional<cli::Time> attempt, const Power& power,
                bool running, const agent::Config& config);

// Durations as the agent's lines print them: 1h0m0s, 42m0s; rounded to
// the nearest minute first.
std::string AgeText(std::chrono::nanoseconds d);

using ScanState = std::map<std::string, std::int64_t, std::less<>>;
inline constexpr char kScanStateName[] = "scan-state.json";
// Missing, unreadable or undecodable: empty.
ScanState LoadScanState(const std::string& store_dir);
Status SaveScanState(const ScanState& state, const std::string& store_dir);

struct Mode {
  bool incremental = false;
  std::string reason;
};
// Incremental while the newest full run that finished ("done" or
// "timed_out") started less than 24 hours ago.
Mode ScheduledMode(const std::vector<history::Run>& runs, cli::Time now);

// The program and arguments of a scheduled scan of root by the engine at
// exe: `exe scan --scheduled P --throttle T --depth 0 [--incremental]
// [--exclude DIR]... ROOT`, behind `ionice -c 3 nice -n 10` unless the
// priority is exactly "standard".
std::vector<std::string> ScanCommand(const std::string& exe,
                                     const std::string& root,
                                     const std::vector<std::string>& excludes,
                                     const std::string& priority,
                                     const std::string& throttle,
                                     bool incremental);

// Starts the scan detached, its errors appended to <store>/scan.log after
// one line that says what was started.
Status StartScheduledScan(const std::string& store_dir, const std::string& exe,
                          const std::string& root,
                          const std::vector<std::string>& excludes,
                          const std::string& priority,
                          const std::string& throttle, cli::Time now);

// The operations the scheduling step uses; an empty one is absent.
struct ScanOps {
  std::function<std::optional<cli::Time>(const std::string& root)> newest;
  std::function<bool(const std::string& root)> locked;
  std::function<agent::Reclaimed(const std::string& root)> reclaim;
  std::function<Status(
      const std::string& root, const std::vector<std::string>& excludes,
      const std::string& priority, const std::string& throttle)>
      start;
  std::function<Power()> battery;
  // Whether this process has Full Disk Access (unknown counts as no).
  std::function<bool(const std::string& home)> full_disk_access;
};

// The scheduling step of a tick; everything is logged.
void ScheduledScans(cli::Time now, const std::string& store_dir,
                    const std::string& home, const Logger& log,
                    const ScanOps& ops);

}  // namespace brevane::tick
