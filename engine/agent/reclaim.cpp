/*
 * Decides whether the scan that holds a root's lock is hung and, if it is, stops it and reports
 * whether the root came free. HungHolder only gathers evidence; Reclaim calls it once, sleeps for
 * the settle time, and signals only if the holder record and the process are still the same.
 * Clock, process table, lock and signals are reached through the Reclaimer's functions.
 * ScanLaunchOf stands apart and reads a scan's settings from its arguments.
 */
#include "agent/reclaim.h"

#include <signal.h>

#include <algorithm>

#include "cli/duration.h"

namespace brevane::agent {
namespace {

Duration Or(Duration d, Duration fallback) {
  return d > Duration::zero() ? d : fallback;
}

// An age rounded to the nearest minute, as "12m0s".
std::string Minutes(Duration age) {
  const auto minutes = std::chrono::round<std::chrono::minutes>(age);
  return cli::FormatDuration(minutes);
}

// uid_t is unsigned, so once widened it is never negative and a UID of -1 matches no user.
bool OwnedBy(const proc::Info& p, uid_t user) {
  return p.UID == static_cast<long long>(user);
}

}  // namespace

bool IsScanOf(const proc::Info& p, const std::string& root) {
  if (p.Name != "brevane" || p.Args.size() <= 2 || p.Args.back() != root) {
    return false;
  }
  // The search skips the program's own path, and flags may stand on either side of "scan".
  return std::find(p.Args.begin() + 1, p.Args.end(), "scan") != p.Args.end();
}

Suspect HungHolder(const Reclaimer& r, const std::string& root, cli::Time now,
                   Duration stale_after, Duration old_after) {
  Suspect s;
  s.holder = r.holder(root);
  if (s.holder.Found) {
    // A heartbeat exactly stale_after old already counts as stale.
    if (now - s.holder.Beat < stale_after) return s;
    std::optional<proc::Info> p = r.process(s.holder.PID);
    if (!p) return s;
    // A process id can be reused, so the start time must match the record as well.
    if (p->Start == s.holder.Start && OwnedBy(*p, r.user) &&
        IsScanOf(*p, root)) {
      s.hung = true;
      s.reason = "its scan (PID " + std::to_string(p->PID) +
                 ") has made no progress for " + Minutes(now - s.holder.Beat);
      s.process = std::move(p);
    } else {
      s.reason = "the lock names PID " + std::to_string(s.holder.PID) +
                 ", which is no longer that scan; not touching it";
    }
    // A holder record settles the matter either way; the search by age below is only for locks
    // without one.
    return s;
  }
  // No holder record: a scan of a version that wrote none. The oldest scan
  // of the root is the one that holds the lock.
  std::optional<proc::Info> oldest;
  for (proc::Info& p : r.processes()) {
    if (!OwnedBy(p, r.user) || !IsScanOf(p, root)) continue;
    if (!oldest || p.Start < oldest->Start) oldest = std::move(p);
  }
  if (oldest && now - oldest->Start >= old_after) {
    s.hung = true;
    s.reason = "its scan (PID " + std::to_string(oldest->PID) +
               ", from before 0.1.2) has run for " +
               Minutes(now - oldest->Start);
    s.process = std::move(oldest);
  }
  return s;
}

Reclaimed Reclaim(const Reclaimer& r, const std::string& root) {
  const Duration lock_wait = Or(r.lock_wait, kLockWait);
  Suspect s = HungHolder(r, root, r.now(), Or(r.stale_after, kStaleAfter),
                         Or(r.old_after, kOldAfter));
  // The reason can be set even here, when the recorded id now belongs to another process.
  if (!s.hung) return {s.reason, false};

  r.sleep(Or(r.settle, kSettle));
  // Anything that moved during the settle time means the scan is alive or
  // gone: the heartbeat was touched, the holder changed or it ended.
  if (r.holder(root) != s.holder) return {};
  std::optional<proc::Info> again = r.process(s.process->PID);
  if (!again || again->Start != s.process->Start || !OwnedBy(*again, r.user)) {
    return {};
  }
  // The lock came free by itself, so the root can be scanned and nobody needs a signal.
  if (!r.locked(root)) return {"", true};

  const proc::Info& p = *s.process;
  if (Status sent = r.signal(p.PID, p.Start, r.user, SIGQUIT); !sent) {
    return {s.reason + "; SIGQUIT failed: " + sent.error().message(), false};
  }
  // A stopped process acts on SIGQUIT only once it runs again.
  (void)r.signal(p.PID, p.Start, r.user, SIGCONT);

  // Counts the seconds slept, not clock time: with the default 30 seconds the lock is checked 31
  // times, with 30 sleeps between.
  Duration waited{0};
  while (r.locked(root)) {
    if (waited >= lock_wait) {
      return {s.reason +
                  "; sent it SIGQUIT but it still holds the lock after " +
                  cli::FormatDuration(lock_wait),
              false};
    }
    r.sleep(std::chrono::seconds(1));
    waited += std::chrono::seconds(1);
  }
  // Asked only once the lock is free, so that an end recorded during the wait is seen.
  if (r.ended_itself && r.ended_itself(root, p.Start)) {
    return {"its scan (PID " + std::to_string(p.PID) +
                ") finished on its own as it was being taken over",
            true};
  }
  if (r.record) r.record(root, p, s.reason);
  return {"took over: " + s.reason + "; stopped it with SIGQUIT", true};
}

ScanLaunch ScanLaunchOf(const std::vector<std::string>& args) {
  ScanLaunch out{"full", "foreground", "none"};
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    // Plain words are passed over, such as the "utility" after "--scheduled". A lone "--" is too,
    // and flags after it still count.
    if (a.empty() || a[0] != '-' || a == "--") continue;
    a.remove_prefix(a.starts_with("--") ? 2 : 1);
    std::string_view name = a;
    std::optional<std::string_view> value;
    // "--throttle=10" splits into the name "throttle" and the value "10".
    if (auto eq = a.find('='); eq != std::string_view::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    if (name == "incremental") {
      if (!value || *value == "true" || *value == "1") out.mode = "incremental";
    } else if (name == "scheduled") {
      out.started_by = "scheduled";
    } else if (name == "throttle") {
      if (value) {
        out.throttle = std::string(*value);
      } else if (i + 1 < args.size()) {
        // Takes the next argument as the value and steps past it, so it is not read as a flag
        // itself.
        out.throttle = args[++i];
      }
    }
  }
  return out;
}

}  // namespace brevane::agent
