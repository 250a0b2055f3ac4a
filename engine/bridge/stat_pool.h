// Splitting the stat work of one wide folder across threads. The listing of
// a folder is one stream of names, but each entry's statx is independent:
// a folder of 200,000 files need not be statted by one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/batch.h"

namespace brevane::bridge {

class StatPool {
 public:
  // `threads` stat threads in all, the caller of StatEntries being one of
  // them; 1 or less runs everything on the caller. The helpers start with
  // the first batch wide enough to split, so a walk without wide folders
  // never pays for them. `on_start`, when given, runs first on every
  // helper thread: the place to give helpers the lister's QoS and disk I/O
  // policy, which Linux keeps per thread.
  //
  // `idle`, when given, counts the scan's listers that wait for a folder
  // (Scheduler::Pop). A batch is then split only while some wait, across
  // no more helpers than wait: while every core lists a folder of its own
  // (a tree of thousands of folders of a thousand files), splitting would
  // only add hand-overs and make each lister wait for the slowest slice.
  explicit StatPool(int threads, std::function<void()> on_start = {},
                    std::shared_ptr<const std::atomic<int>> idle = {});
  ~StatPool();
  StatPool(const StatPool&) = delete;
  StatPool& operator=(const StatPool&) = delete;

  // Stats every pending entry of the batch (after Batch::ReadNames on fd),
  // in slices taken by whichever threads are free. The caller works too and
  // never waits for a helper that has not started a slice, so a busy
  // machine slows the split down but never stalls it.
  void StatEntries(int fd, Batch& batch);

  // StatEntries in two halves, so that the caller can do other work (read
  // the next batch into another Batch, say) while the helpers stat this
  // one: Start hands the pending entries to the helpers and returns at
  // once; Finish has the caller stat what is left and waits for the
  // helpers' slices. Every Start needs its Finish before the batch is read
  // again or goes away. Batches too small to split are statted in Finish.
  struct Job;
  using Pending = std::shared_ptr<Job>;
  Pending Start(int fd, Batch& batch);
  void Finish(const Pending& job);

  // Batch::ReadBulk with the stat step split across the pool.
  Result<bool> ReadBulk(int fd, Batch& batch, std::vector<Record>& records);

 private:
  void StartHelpers();
  void Helper();
  void Work(Job& job);

  const int threads_;
  const std::function<void()> on_start_;
  const std::shared_ptr<const std::atomic<int>> idle_;
  std::once_flag started_;
  std::atomic<bool> running_{false};  // the first helper started
  std::thread first_;                 // starts the others, then helps
  std::vector<std::thread> helpers_;  // the others, added under mu_
  std::mutex mu_;
  std::condition_variable start_;
  std::condition_variable done_;
  std::shared_ptr<Job> job_;  // the newest job; helpers keep their own copy
  std::uint64_t generation_ = 0;
  bool stop_ = false;
};

}  // namespace brevane::bridge
