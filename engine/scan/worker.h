// Workers and their listers. A worker pops folder jobs and hands each to
// its lister, a thread of its own that runs at the scan's thread QoS and
// disk I/O policy and owns one set of listing buffers. When a folder stays
// silent for DirTimeout the worker gives the lister up, reports the folder
// as timed out, starts a fresh lister and goes on; the old lister is left
// to return from the system whenever it can, and then discards its result.
//
// A lister that was given up outlives the worker and maybe the walk, so it
// touches nothing on anyone's stack: its hand-over slots live in state it
// shares with the worker, and it holds its own copy of the options and
// shared references to the supervision and the staging budget. The hooks
// it calls (beforeOpen, beforeBatch, listerStart) must likewise capture
// shared state only, never a reference into a frame that may return.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "scan/context.h"
#include "scan/list.h"
#include "scan/options.h"
#include "scan/supervise.h"
#include "sched/scheduler.h"

namespace brevane::scan {

class lister {
 public:
  // What lister and worker share; see worker.cpp.
  struct state;

  lister() = default;
  explicit lister(std::shared_ptr<state> s) : s_(std::move(s)) {}

  // Lists job within dirTimeout of silence. Returns the result and
  // whether the lister was given up (timeout or end of the scan context);
  // a given-up lister is never used again.
  std::pair<listingResult, bool> list(const std::shared_ptr<Context>& scanCtx,
                                      const sched::Job& job,
                                      Duration dirTimeout);
  // Takes a result that has arrived, else gives the lister up.
  std::optional<listingResult> leave();
  // Ends an idle lister (once).
  void stop();
  // The lister's last sign of life, in mono() units.
  std::int64_t beat() const;

 private:
  std::shared_ptr<state> s_;
};

// Starts a lister thread for worker `worker`. Its beat (opt.onProgress of
// its copy of the options) stamps the lister and sup->last.
lister startLister(int worker, bool nonAPFS,
                   const std::shared_ptr<supervision>& sup, const Options& opt);

// One worker: pops jobs for worker i until none is left, lists each under
// supervision and pushes every result (exactly one per job popped).
void supervise(int worker, const std::shared_ptr<Context>& ctx,
               sched::Scheduler& scheduler, resultsQueue& results, bool nonAPFS,
               const std::shared_ptr<supervision>& sup, const Options& opt);

// Runs opt.Workers workers (at least 1), numbered from 0, and returns when
// all have ended. The caller then closes the results queue.
void runWorkers(const std::shared_ptr<Context>& ctx,
                sched::Scheduler& scheduler, resultsQueue& results,
                bool nonAPFS, const std::shared_ptr<supervision>& sup,
                const Options& opt);

// Lister threads still running, given-up ones included (for tests and
// diagnostics).
int liveListers();

}  // namespace brevane::scan
