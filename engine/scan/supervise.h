// Supervision of a walk: what every worker is listing, when anything last
// progressed, which folders were abandoned for silence, and the first
// reason the walk was stopped. The watchdog task checks it on every tick
// and stops a walk that has made no progress for StallTimeout; more than
// MaxAbandoned abandoned folders stop it too.
//
// The supervision is shared (std::shared_ptr) with every lister, including
// listers that were given up and may return from the system long after the
// walk has ended: they still beat into `last`.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "scan/context.h"
#include "scan/options.h"

namespace brevane::scan {

// Nanoseconds since the scanner's start instant (a monotonic clock); the
// unit of every beat and of `last`.
std::int64_t mono();

// The identity of every stopped walk's error; test with err.Is(ErrStalled()).
const Error& ErrStalled();

// Why a walk was stopped and where it was stuck.
struct StalledError {
  std::vector<std::string> Paths;  // abandoned, in flight, or the root
  std::string Reason;
  // Each folder in flight with how long it had been listed; absent when
  // the stop came from elsewhere.
  std::optional<std::vector<std::string>> detail;

  // "scan stopped: %s; stuck on: %s": Reason, then detail (or Paths)
  // joined by ", ".
  std::string Text() const;
  // Text() as an error carrying ErrStalled's identity.
  Error AsError() const;
};

// Each detail entry cut before its last " (for ".
std::vector<std::string> trimFor(const std::vector<std::string>& detail);

class supervision {
 public:
  // One slot per worker; `cancel` stops the walk (the scan context's
  // cancel, which cancels the scheduler).
  supervision(int workers, std::function<void()> cancel);
  static std::shared_ptr<supervision> New(int workers,
                                          std::function<void()> cancel) {
    return std::make_shared<supervision>(workers, std::move(cancel));
  }

  // Worker w is listing path from now on / is idle again.
  void begin(int worker, std::string path);
  void end(int worker);
  // A folder was abandoned for silence: logs it and stops the walk when
  // more than MaxAbandoned folders have been.
  void abandoned(const std::string& path, const Options& opt);
  // Called on a watchdog tick (tick in mono() units): when nothing has
  // progressed for StallTimeout, stops the walk naming the folders in
  // flight and returns true.
  bool stalled(std::int64_t tick, const Options& opt);
  // Keeps the first error, logs it as "brevane: %v" and cancels the walk;
  // later calls do nothing.
  void stop(StalledError err, const Options& opt);
  // The walk cannot go on soundly (a lister thread could not start, so
  // its folders would be lost): keeps err as the first error, logs it as
  // "brevane: %v" and cancels the walk; later stops do nothing.
  void fail(Error err, const Options& opt);
  // The kept error, if any.
  std::optional<Error> failure() const;
  std::optional<StalledError> failureDetail() const;
  // Something progressed now.
  void progress() { progressAt(mono()); }
  void progressAt(std::int64_t t) { last.store(t, std::memory_order_release); }
  std::vector<std::string> abandonedPaths() const;

  std::atomic<std::int64_t> last;

 private:
  struct inFlight {
    std::string path;  // empty when idle
    std::int64_t since = 0;
  };

  mutable std::mutex mu_;
  std::vector<inFlight> cur_;
  std::vector<std::string> left_;
  std::function<void()> cancel_;
  std::optional<StalledError> err_;
  std::optional<Error> broken_;
};

// The tick of the watchdog: min(5 s, max(10 ms, StallTimeout / 4)).
Duration watchdogTick(Duration stallTimeout);

// The watchdog task of a walk, returning when `done` is raised: checks
// `stalled` on every tick and calls Alive while the walk is not stalled;
// after a stop, waits the stall grace for `done` and then calls OnWedged
// with the failure.
void watchdog(const std::shared_ptr<supervision>& sup,
              const std::shared_ptr<Signal>& done, const Options& opt);

}  // namespace brevane::scan
