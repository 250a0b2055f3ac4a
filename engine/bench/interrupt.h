// Turns SIGINT, SIGTERM and SIGHUP into a request to stop, so that a
// benchmark interrupted by its user still unmounts its image and removes
// its scratch files: a handler sets the stop flag (whichever thread the
// kernel picks), and a watcher thread cancels the context. A signal this
// process was started ignoring (a job run with nohup) stays ignored.
// Children get the default signal handling back when they start.
#pragma once

#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>

#include "scan/context.h"

namespace brevane::bench {

class Interrupt {
 public:
  // One at a time: the handler is the process's.
  Interrupt();
  ~Interrupt();
  Interrupt(const Interrupt&) = delete;
  Interrupt& operator=(const Interrupt&) = delete;

  const std::atomic<bool>* flag() const;
  bool requested() const { return flag()->load(); }
  // The signal taken, 0 while none.
  int signal() const;
  // Cancelled at the signal.
  const std::shared_ptr<scan::Context>& context() const { return ctx_; }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction before_[3] = {};
  bool installed_[3] = {};
  std::atomic<bool> done_{false};
  std::shared_ptr<scan::Context> ctx_;
  std::thread watcher_;
};

}  // namespace brevane::bench
