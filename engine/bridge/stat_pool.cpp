#include "bridge/stat_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

namespace brevane::bridge {
namespace {

// Entries taken at a time: small enough to balance slow entries, large
// enough that the shared counter is not contended.
constexpr std::size_t kSlice = 32;

}  // namespace

struct StatPool::Job {
  int fd = -1;
  Batch* batch = nullptr;
  std::size_t total = 0;
  std::atomic<std::size_t> next{0};  // first entry not yet taken
  std::atomic<std::size_t> done{0};  // entries statted
};

StatPool::StatPool(int threads, std::function<void()> on_start)
    : threads_(threads), on_start_(std::move(on_start)) {}

void StatPool::StartHelpers() {
  for (int i = 1; i < threads_; ++i) {
    try {
      helpers_.emplace_back([this] {
        if (on_start_) on_start_();
        Helper();
      });
    } catch (const std::system_error&) {
      // Run with the helpers that started: throwing from here would leave
      // them joinable in a vector nobody joins, which terminates.
      break;
    }
  }
}

StatPool::~StatPool() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void StatPool::Work(Job& job) {
  for (;;) {
    std::size_t first = job.next.fetch_add(kSlice, std::memory_order_relaxed);
    if (first >= job.total) return;
    std::size_t last = std::min(first + kSlice, job.total);
    job.batch->StatEntries(job.fd, first, last);
    std::size_t n = last - first;
    if (job.done.fetch_add(n, std::memory_order_acq_rel) + n == job.total) {
      // Take the lock so the caller cannot miss the wake-up between its
      // check and its wait.
      std::lock_guard lock(mu_);
      done_.notify_all();
    }
  }
}

void StatPool::Helper() {
  std::uint64_t seen = 0;
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mu_);
      start_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      job = job_;
    }
    // A helper that wakes late finds every slice taken and goes back to
    // sleep; it never touches a batch whose job has ended.
    Work(*job);
  }
}

StatPool::Pending StatPool::Start(int fd, Batch& batch) {
  auto job = std::make_shared<Job>();
  job->fd = fd;
  job->batch = &batch;
  job->total = batch.pending();
  if (threads_ <= 1 || job->total <= kSlice) return job;
  std::call_once(started_, [this] { StartHelpers(); });
  if (helpers_.empty()) return job;
  {
    std::lock_guard lock(mu_);
    job_ = job;
    ++generation_;
  }
  start_.notify_all();
  return job;
}

void StatPool::Finish(const Pending& job) {
  Work(*job);
  if (job->done.load(std::memory_order_acquire) == job->total) return;
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] {
    return job->done.load(std::memory_order_acquire) == job->total;
  });
}

void StatPool::StatEntries(int fd, Batch& batch) { Finish(Start(fd, batch)); }

Result<bool> StatPool::ReadBulk(int fd, Batch& batch,
                                std::vector<Record>& records) {
  auto eof = batch.ReadNames(fd);
  if (!eof || *eof) return eof;
  StatEntries(fd, batch);
  batch.AppendRecords(records);
  return false;
}

}  // namespace brevane::bridge
