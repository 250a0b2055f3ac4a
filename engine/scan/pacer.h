// The CPU pacer of a throttled scan, shared by all its listers. Before
// each open and each batch a lister waits while the process has used more
// CPU time since the pacer started than its share of the machine allows
// (cores × elapsed), so a scan at 25 % on 8 CPUs averages at most 2 cores
// of CPU on top of running fewer workers at a lower priority.
//
// Every field is written only when the pacer is made, except slept.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "errors/error.h"
#include "scan/options.h"

namespace brevane::scan {

class pacer {
 public:
  using Clock = std::chrono::steady_clock;

  double cores = 1;           // CPU cores the scan may use
  Clock::time_point start{};  // when the pacer was made
  Duration cpu0{0};           // the process CPU time at start
  // The process CPU time (user plus system), given the time since start.
  std::function<Duration(Duration elapsed)> usage;
  std::function<void(Duration)> sleep;
  std::function<Clock::time_point()> now;  // replaces the clock when set
  std::atomic<std::int64_t> slept{0};      // nanoseconds slept in total

  // Sleeps, in steps of at most cap, until the CPU used is within the
  // share; calls beat after every sleep. ctx returns the error of a
  // cancelled lister (checked before every step), which is returned.
  Status wait(const std::function<Status()>& ctx,
              const std::function<void()>& beat, Duration cap);
};

// The pacer of a level (above 0) on cpus logical CPUs. With paceUsage the
// CPU clock is that callback and cpu0 is 0; else the process's own usage.
std::shared_ptr<pacer> newPacer(
    int level, int cpus, std::function<Duration(Duration)> paceUsage = {});

// The cap of one sleep for a lister: min(dirTimeout / 4, 250 ms).
Duration paceCap(Duration dirTimeout);

}  // namespace brevane::scan
