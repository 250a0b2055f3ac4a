/*
 * Supplies real time from the standard clocks with Qt timers, and a manual time that moves in
 * steps from one due call to the next, so a call sees its own due time.
 */
#include "app/tasks/clock.h"

#include <QCoreApplication>
#include <QTimer>

namespace brevane::model {

kit::Time SystemClock::now() const {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now());
}

Clock::Instant SystemClock::monotonic() const {
  return std::chrono::steady_clock::now();
}

void SystemClock::schedule(Duration after, std::function<void()> fire) {
  // Rounded up: a sleep never ends early.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(after);
  QTimer::singleShot(std::max(ms, std::chrono::milliseconds(0)),
                     Qt::PreciseTimer, QCoreApplication::instance(),
                     std::move(fire));
}

ManualClock::ManualClock(kit::Time start) : wall_(start) {}

void ManualClock::schedule(Duration after, std::function<void()> fire) {
  due_.emplace(mono_ + std::max(after, Duration::zero()), std::move(fire));
}

void ManualClock::advance(Duration d) {
  const Instant end = mono_ + d;
  // The first entry is looked up afresh on each pass, so a call scheduled by a fired one joins in:
  // advancing by 10 with one due at 3 that schedules 4 more fires again at 7, then moves the last
  // 3.
  while (!due_.empty() && due_.begin()->first <= end) {
    auto first = due_.begin();
    wall_ += first->first - mono_;
    mono_ = first->first;
    std::function<void()> fire = std::move(first->second);
    due_.erase(first);
    fire();
  }
  wall_ += end - mono_;
  mono_ = end;
}

}  // namespace brevane::model
