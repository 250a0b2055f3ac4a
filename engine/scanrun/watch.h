// The two helper tasks a scan runs beside its walk: the signal catcher
// that turns the first SIGINT or SIGTERM into a cancellation, and the
// heartbeat that keeps the root's lock file looking alive.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "errors/error.h"

namespace brevane::scanrun {

// Catches SIGINT and SIGTERM from construction until destruction. The
// first signal runs onFirst on the catcher's own thread; later ones are
// absorbed, so a second Ctrl-C does not kill a scan that is cleaning up.
// The previous handlers come back at destruction, and a signal caught
// before then has run onFirst by the time the destructor returns (never
// after). One catcher at a time. When its thread cannot start, nothing is
// installed and status() says why: the scan must not run without a way to
// be stopped cleanly.
class signalCatcher {
 public:
  explicit signalCatcher(std::function<void()> onFirst);
  ~signalCatcher();
  const Status& status() const { return status_; }
  signalCatcher(const signalCatcher&) = delete;
  signalCatcher& operator=(const signalCatcher&) = delete;

 private:
  struct state;
  std::shared_ptr<state> state_;
  std::thread thread_;
  bool installed_ = false;
  Status status_;
};

// Calls beat every `every` (the first one after `every`) until destroyed;
// no beat runs once the destructor has returned. status() says why it
// does not beat when its thread cannot start.
class heartbeat {
 public:
  heartbeat(std::function<void()> beat, std::chrono::nanoseconds every);
  ~heartbeat();
  const Status& status() const { return status_; }
  heartbeat(const heartbeat&) = delete;
  heartbeat& operator=(const heartbeat&) = delete;

 private:
  struct state;
  std::shared_ptr<state> state_;
  std::thread thread_;
  Status status_;
};

}  // namespace brevane::scanrun
