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

StatPool::StatPool(int threads, std::function<void()> on_start,
                   std::shared_ptr<const std::atomic<int>> idle)
    : threads_(threads),
      on_start_(std::move(on_start)),
      idle_(std::move(idle)) {
  // Room for every helper up front: adding one then cannot throw and leave
  // a started thread unjoined.
  helpers_.reserve(static_cast<std::size_t>(std::max(threads_, 0)));
}

// Starting a thread takes a while when others are busy, and the first
// wide folder's lister must not wait for all of them: it starts one, which
// starts the others and then helps too, while the lister stats on its own
// meanwhile.
void StatPool::StartHelpers() {
  try {
    first_ = std::thread([this] {
      if (on_start_) on_start_();
      for (int i = 2; i < threads_; ++i) {
        {
          std::lock_guard lock(mu_);
          if (stop_) break;
        }
        // Made outside the lock, which the callers of Start take.
        std::thread helper;
        try {
          helper = std::thread([this] {
            if (on_start_) on_start_();
            Helper();
          });
        } catch (const std::system_error&) {
          break;  // run with the helpers that started
        }
        std::lock_guard lock(mu_);
        helpers_.push_back(std::move(helper));
      }
      Helper();
    });
    running_.store(true, std::memory_order_release);
  } catch (const std::system_error&) {
    // No helper at all: every batch is statted by its caller.
  }
}

StatPool::~StatPool() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  start_.notify_all();
  // The first helper starts no other once it has seen stop_.
  if (first_.joinable()) first_.join();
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
  const int helpers = threads_ - 1;
  const int wake =
      idle_ ? std::min(helpers, idle_->load(std::memory_order_relaxed))
            : helpers;
  if (wake <= 0) return job;  // no core to spare: Finish stats it all
  std::call_once(started_, [this] { StartHelpers(); });
  if (!running_.load(std::memory_order_acquire)) return job;
  {
    std::lock_guard lock(mu_);
    job_ = job;
    ++generation_;
  }
  if (wake == helpers) {
    start_.notify_all();
  } else {
    for (int i = 0; i < wake; ++i) start_.notify_one();
  }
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
