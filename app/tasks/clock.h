// The model's one seam for time: wall time (dates, ages, the status line's
// clock), monotonic time and sleeps. The app runs on SystemClock (precise
// Qt timers); tests run on ManualClock, whose sleeps fire only when the test
// moves it on.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "app/records/rfc3339.h"

namespace brevane::model {

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using Instant = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual kit::Time now() const = 0;
  virtual Instant monotonic() const = 0;
  // Calls fire on the main thread once `after` has passed on the monotonic
  // clock. A call whose owner has gone must check for itself.
  virtual void schedule(Duration after, std::function<void()> fire) = 0;
};

class SystemClock : public Clock {
 public:
  kit::Time now() const override;
  Instant monotonic() const override;
  void schedule(Duration after, std::function<void()> fire) override;
};

// Time stands still until advance; due calls fire in the order of their
// due times (equal times in the order they were scheduled).
class ManualClock : public Clock {
 public:
  explicit ManualClock(kit::Time start);

  kit::Time now() const override { return wall_; }
  Instant monotonic() const override { return mono_; }
  void schedule(Duration after, std::function<void()> fire) override;

  // Moves both clocks on by d and fires every call now due.
  void advance(Duration d);
  // Sets the wall clock alone (the monotonic clock never goes back).
  void setNow(kit::Time t) { wall_ = t; }
  std::size_t scheduled() const { return due_.size(); }

 private:
  kit::Time wall_;
  Instant mono_{};
  std::multimap<Instant, std::function<void()>> due_;
};

}  // namespace brevane::model
