// Turns SIGINT, SIGTERM and SIGHUP into a request to stop, so that a
// benchmark interrupted by its user still unmounts its image and removes
// its scratch files: the signals are blocked in the constructing thread
// (and so in every thread it starts later) and a watcher thread takes
// them, sets the stop flag and cancels the context. Children get the
// default signal handling back when they start.
#pragma once

#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>

#include "scan/context.h"

namespace brevane::bench {

class Interrupt {
 public:
  // Construct before any other thread starts.
  Interrupt();
  ~Interrupt();
  Interrupt(const Interrupt&) = delete;
  Interrupt& operator=(const Interrupt&) = delete;

  const std::atomic<bool>* flag() const { return &stop_; }
  bool requested() const { return stop_.load(); }
  // The signal taken, 0 while none.
  int signal() const { return signal_.load(); }
  // Cancelled at the signal.
  const std::shared_ptr<scan::Context>& context() const { return ctx_; }

 private:
  void Watch();

  sigset_t watched_{};
  sigset_t before_{};
  std::atomic<bool> stop_{false};
  std::atomic<int> signal_{0};
  std::atomic<bool> done_{false};
  std::shared_ptr<scan::Context> ctx_;
  std::thread watcher_;
};

}  // namespace brevane::bench
