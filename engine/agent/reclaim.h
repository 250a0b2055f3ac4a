// Taking over a hung scan. A scan holds its root's lock for its whole run
// and touches the lock file every 15 seconds (its heartbeat). A scan can
// still hang, on a file system that stopped answering for example, and then
// no later scan of the root could start. When the scheduler finds a root
// locked it asks the reclaimer, which sends SIGQUIT (a scan answers it with
// the stacks of all its threads on its standard error, then exits) only to
// a process that is still exactly that scan: the holder record's process id
// and start time, this user's process, a `brevane ... scan ... ROOT`
// command line, and a heartbeat 10 minutes old that did not move during 30
// more seconds. Scans of versions that wrote no holder record are taken
// over after running 3 hours. Anything else is left alone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/time.h"
#include "errors/error.h"
#include "proc/process.h"

namespace brevane::agent {

// What a root's lock file says about its holder.
struct HolderRecord {
  bool Found = false;
  int PID = 0;
  proc::Micros Start{};
  cli::Time Beat{};  // the lock file's modification time
  bool operator==(const HolderRecord&) const = default;
};

using Duration = std::chrono::nanoseconds;

inline constexpr Duration kStaleAfter = std::chrono::minutes(10);
inline constexpr Duration kOldAfter = std::chrono::hours(3);
inline constexpr Duration kLockWait = std::chrono::seconds(30);
inline constexpr Duration kSettle = std::chrono::seconds(30);

// The operations and limits of the reclaimer; tests replace them.
struct Reclaimer {
  std::function<HolderRecord(const std::string& root)> holder;
  // The process with that id; nothing when there is none.
  std::function<std::optional<proc::Info>(int pid)> process;
  // This user's processes named brevane.
  std::function<std::vector<proc::Info>()> processes;
  // Signals the process only while it is still the one with that id, start
  // time and user (proc::SignalSame).
  std::function<Status(int pid, proc::Micros start, uid_t uid, int sig)> signal;
  // Whether another process holds the root's lock.
  std::function<bool(const std::string& root)> locked;
  std::function<cli::Time()> now;
  std::function<void(Duration)> sleep;
  // Records the stalled run in the root's history; may be empty.
  std::function<void(const std::string& root, const proc::Info& process,
                     const std::string& reason)>
      record;
  // Whether the root's history holds a run that the scan started at start
  // recorded itself, so that it ended on its own; may be empty (then no).
  std::function<bool(const std::string& root, proc::Micros start)> ended_itself;
  // The user whose processes may be signalled.
  uid_t user = 0;
  // 0 means the default of each.
  Duration stale_after{0};
  Duration old_after{0};
  Duration lock_wait{0};
  Duration settle{0};
};

// What hungHolder found.
struct Suspect {
  bool hung = false;
  std::string reason;
  std::optional<proc::Info> process;  // the hung scan
  HolderRecord holder;                // the holder record as read
};

// Whether the command line is a scan of root: named brevane, more than two
// arguments, the last one root, and "scan" among those after the first.
bool IsScanOf(const proc::Info& process, const std::string& root);

// Whether the root's holder is hung, with the limits given.
Suspect HungHolder(const Reclaimer& r, const std::string& root, cli::Time now,
                   Duration stale_after, Duration old_after);

struct Reclaimed {
  std::string text;        // empty, or what was found or done
  bool reclaimed = false;  // the root is free for a new scan
};

// Finds a hung holder of root and, after the settle time, signals it and
// waits for the lock to come free. A scan that recorded its own end
// meanwhile finished rather than being stopped: it is neither recorded as
// stalled nor said to be taken over. SIGQUIT ends a scan without a dump of
// its stacks.
Reclaimed Reclaim(const Reclaimer& r, const std::string& root);

// How a scan was started, from its command line: mode ("incremental" when
// the flag incremental is given bare or as true or 1, else "full"), who
// started it ("scheduled" with the flag scheduled, else "foreground") and
// its throttle level (the value of --throttle, else "none").
struct ScanLaunch {
  std::string mode;
  std::string started_by;
  std::string throttle;
};
ScanLaunch ScanLaunchOf(const std::vector<std::string>& args);

}  // namespace brevane::agent
