// Workers. Each worker is a lister: a thread of its own that runs at the
// scan's thread QoS and disk I/O policy, owns one set of listing buffers,
// pops folder jobs, lists each and delivers the result itself, so that a
// folder costs no hand-over between threads. A keeper (the thread that
// called runWorkers) watches every lister's beat: when a folder stays
// silent for DirTimeout the keeper gives that lister up, delivers the
// folder as timed out, starts a fresh lister for the worker and goes on;
// the old lister is left to return from the system whenever it can, and
// then discards its result.
//
// A lister that was given up outlives the walk, so it touches nothing on
// anyone's stack once it has been: whether it was is decided under its own
// lock right after the listing, before it touches the scheduler or the
// sink again. It holds its own copy of the options and shared references
// to the supervision and the staging budget. The hooks it calls
// (beforeOpen, beforeBatch, listerStart) must likewise capture shared
// state only, never a reference into a frame that may return.
#pragma once

#include <memory>

#include "scan/context.h"
#include "scan/list.h"
#include "scan/options.h"
#include "scan/supervise.h"
#include "sched/scheduler.h"

namespace brevane::scan {

// Runs opt.Workers listers (at least 1), numbered from 0, on worker
// queues of the same numbers, and keeps them on the calling thread until
// every lister that was not given up has ended (the scheduler ran out of
// jobs or was stopped). Every job popped yields exactly one delivery to
// sink: by its lister (self = the worker), or by the keeper for a folder
// given up (self = -1). Lister 0 failing to start stops the walk
// (sup->fail); later ones that fail leave fewer workers.
void runWorkers(const std::shared_ptr<Context>& ctx,
                sched::Scheduler& scheduler, resultSink& sink,
                bool checkDuplicates, const std::shared_ptr<supervision>& sup,
                const Options& opt);

// Lister threads still running, given-up ones included (for tests, and for
// the program's exit, which must not destroy statics under them).
int liveListers();

}  // namespace brevane::scan
