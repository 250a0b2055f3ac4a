/*
 * Holds a scan's CPU use to its share by turning the excess into sleep. newPacer fixes the share,
 * the start time and the CPU reading that wait measures against; wait then loops through check,
 * measure and sleep until nothing is in excess. Callers share one pacer, and slept, the one field
 * wait changes, is atomic for that reason.
 */
#include "scan/pacer.h"

#include <algorithm>
#include <thread>

#include "bridge/usage.h"

namespace brevane::scan {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

Status pacer::wait(const std::function<Status()>& ctx,
                   const std::function<void()>& beat, Duration cap) {
  for (;;) {
    if (ctx) {
      if (Status s = ctx(); !s) return s;
    }
    Clock::time_point t = now ? now() : Clock::now();
    Duration elapsed = duration_cast<Duration>(t - start);
    auto allowed =
        static_cast<std::int64_t>(static_cast<double>(elapsed.count()) * cores);
    std::int64_t excess = (usage(elapsed) - cpu0).count() - allowed;
    if (excess <= 0) return {};
    // During a sleep the allowance grows at the rate of cores, so excess / cores closes the gap:
    // 100 ms at 0.5 cores gives 200 ms. The extra millisecond covers the fraction lost to
    // truncation.
    Duration d(static_cast<std::int64_t>(static_cast<double>(excess) / cores));
    d += milliseconds(1);
    d = std::min(d, cap);
    sleep(d);
    slept.fetch_add(d.count(), std::memory_order_relaxed);
    if (beat) beat();
  }
}

std::shared_ptr<pacer> newPacer(int level, int cpus,
                                std::function<Duration(Duration)> paceUsage) {
  auto p = std::make_shared<pacer>();
  p->cores = static_cast<double>(level) / 100.0 * static_cast<double>(cpus);
  p->start = pacer::Clock::now();
  if (paceUsage) {
    p->usage = std::move(paceUsage);
    p->cpu0 = Duration::zero();
  } else {
    p->usage = [](Duration) { return bridge::SelfUsage().CPU; };
    p->cpu0 = bridge::SelfUsage().CPU;
  }
  p->sleep = [](Duration d) { std::this_thread::sleep_for(d); };
  return p;
}

Duration paceCap(Duration dirTimeout) {
  return std::min<Duration>(dirTimeout / 4, milliseconds(250));
}

}  // namespace brevane::scan
