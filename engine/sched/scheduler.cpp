/*
 * Hands out pending folder jobs to workers from per-worker deques, with a spill file for the
 * overflow. One mutex guards the deques, the counters and the spill, so a job moves between them
 * in a single step as other threads see it. Push raises the outstanding count and Done lowers it;
 * Pop sleeps between the two until work, completion or a stop wakes it. A spill error stops the
 * run just as Cancel does, but leaves an error for Err.
 */
#include "sched/scheduler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "files/temp_file.h"

namespace brevane::sched {
namespace {

[[noreturn]] void BrokenContract(const std::string& message) {
  std::fprintf(stderr, "sched: %s\n", message.c_str());
  std::abort();
}

}  // namespace

Result<std::unique_ptr<Scheduler>> Scheduler::New(int workers, int memCap,
                                                  const std::string& spillDir) {
  Result<int> fd = files::TempFile::Anonymous(spillDir);
  if (!fd) return Fail(fd.error().Wrap("sched"));
  return NewOnFile(workers, memCap, *fd);
}

std::unique_ptr<Scheduler> Scheduler::NewOnFile(int workers, int memCap,
                                                int fd) {
  return std::unique_ptr<Scheduler>(new Scheduler(workers, memCap, fd));
}

// A negative memCap becomes 0, which sends every job to the spill file.
Scheduler::Scheduler(int workers, int memCap, int fd)
    : deques_(static_cast<std::size_t>(std::max(workers, 1))),
      memCap_(std::max(memCap, 0)),
      sp_(fd) {}

Scheduler::~Scheduler() = default;

// With 4 queues, worker 3 is the last valid number and 4 aborts instead of indexing past the
// vector.
std::size_t Scheduler::slot(int worker) const {
  if (worker < 0) return 0;
  if (static_cast<std::size_t>(worker) >= deques_.size()) {
    BrokenContract("worker " + std::to_string(worker) + " of " +
                   std::to_string(deques_.size()));
  }
  return static_cast<std::size_t>(worker);
}

void Scheduler::Push(int worker, Job job, bool wake) {
  std::size_t w = slot(worker);
  std::unique_lock lock(mu_);
  if (stopped_) return;
  ++outstanding_;
  // The cap is shared by all queues: with memCap 2 and two jobs held for worker 0, a push for
  // worker 1 spills.
  if (inMem_ < memCap_) {
    deques_[w].push_back(std::move(job));
    ++inMem_;
  } else {
    ++spilled_;
    if (Status s = sp_.push(job); !s) {
      fail(s.error());
      return;
    }
  }
  // Notified unlocked: the worker woken finds the mutex free rather than
  // sleeping on it again while this thread still holds it.
  lock.unlock();
  if (wake) cond_.notify_one();
}

// The caller holds mu_. An empty result means either no job or a failed spill read, which also
// sets stopped_.
std::optional<Job> Scheduler::take(std::size_t worker) {
  if (auto& own = deques_[worker]; !own.empty()) {
    Job job = std::move(own.back());
    own.pop_back();
    --inMem_;
    return job;
  }
  for (auto& other : deques_) {
    if (other.empty()) continue;
    Job job = std::move(other.front());
    other.pop_front();
    --inMem_;
    return job;
  }
  Result<std::optional<Job>> job = sp_.pop();
  if (!job) {
    fail(job.error());
    return std::nullopt;
  }
  return std::move(*job);
}

std::optional<Job> Scheduler::Pop(int worker, std::atomic<int>* waiting) {
  std::size_t w = slot(worker);
  std::unique_lock lock(mu_);
  for (;;) {
    if (stopped_ || outstanding_ == 0) return std::nullopt;
    if (std::optional<Job> job = take(w)) return job;
    // A failed take has already sent its notification, so waiting here could sleep forever.
    if (stopped_) return std::nullopt;
    if (waiting) waiting->fetch_add(1, std::memory_order_relaxed);
    cond_.wait(lock);
    if (waiting) waiting->fetch_sub(1, std::memory_order_relaxed);
  }
}

void Scheduler::Done() {
  std::lock_guard lock(mu_);
  if (outstanding_ <= 0) BrokenContract("Done without an outstanding job");
  if (--outstanding_ == 0) cond_.notify_all();
}

void Scheduler::Cancel() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  cond_.notify_all();
}

// The caller holds mu_; only the first error is kept.
void Scheduler::fail(const Error& err) {
  if (!err_) err_ = err.Wrap("sched spill");
  stopped_ = true;
  cond_.notify_all();
}

Status Scheduler::Err() const {
  std::lock_guard lock(mu_);
  if (err_) return std::unexpected(*err_);
  return {};
}

int Scheduler::Spilled() const {
  std::lock_guard lock(mu_);
  return spilled_;
}

Status Scheduler::Close() {
  std::lock_guard lock(mu_);
  return sp_.close();
}

}  // namespace brevane::sched
