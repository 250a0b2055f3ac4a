// The folders a walk has found and not yet listed.
//
// Every worker has a double-ended queue of its own: it takes the newest job
// of its own queue (depth first through the subtree it is listing, which
// keeps the pending set small), and when that is empty the oldest job of
// another worker's queue (the one nearest the top, whose subtree is likely
// large). At most memCap jobs are held in memory; the rest go to an
// anonymous spill file and come back, oldest first, once memory holds no
// job at all.
//
// The scheduler also counts jobs pushed and not yet done. When that count
// falls to zero the walk is over and every waiting Pop returns nothing. The
// consumer marks every popped job Done exactly once, after the jobs of its
// subfolders have been pushed.
//
// All methods are safe to call from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "sched/job.h"
#include "sched/spill.h"

namespace brevane::sched {

class Scheduler {
 public:
  // `workers` queues (at least 1), `memCap` jobs in memory at most, the
  // spill file in `spillDir`. Fails with "sched: %w" when the spill file
  // cannot be created.
  static Result<std::unique_ptr<Scheduler>> New(int workers, int memCap,
                                                const std::string& spillDir);
  // The same on a spill file the caller opened for reading and writing;
  // the scheduler owns fd from here on.
  static std::unique_ptr<Scheduler> NewOnFile(int workers, int memCap, int fd);

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

  // Queues a job for a worker; a negative worker number stands for worker
  // 0. Dropped once the scheduler is stopped. Without wake no waiting
  // worker is woken for it: for a pusher that pops right after.
  void Push(int worker, Job job, bool wake = true);
  // The next job for a worker, waiting while none is available and jobs are
  // still outstanding; nothing when the walk is over or stopped. `waiting`,
  // when given, counts the worker while it waits: the idle workers whose
  // cores a busy one may borrow.
  std::optional<Job> Pop(int worker, std::atomic<int>* waiting = nullptr);
  // Marks one popped job finished.
  void Done();
  // Stops the scheduler: queued and future jobs are dropped and every
  // waiting Pop returns nothing.
  void Cancel();
  // The first spill error ("sched spill: %w"), or success.
  Status Err() const;
  // How many jobs ever went to the spill file.
  int Spilled() const;
  // Closes the spill file and returns the close error (once).
  Status Close();

 private:
  Scheduler(int workers, int memCap, int fd);
  std::optional<Job> take(std::size_t worker);
  void fail(const Error& err);
  std::size_t slot(int worker) const;

  mutable std::mutex mu_;
  std::condition_variable cond_;
  std::vector<std::deque<Job>> deques_;
  int inMem_ = 0;
  int memCap_;
  spill sp_;
  int spilled_ = 0;
  std::int64_t outstanding_ = 0;
  bool stopped_ = false;
  std::optional<Error> err_;
};

}  // namespace brevane::sched
