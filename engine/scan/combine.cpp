#include "scan/combine.h"

#include <optional>
#include <utility>

namespace brevane::scan {

namespace {

// What a queued listing weighs: the bytes it holds in memory, or for one
// that spilled to a scratch file a whole free allowance, so that no more
// of those (each an open file) queue than before.
std::int64_t stagedBytes(const listingResult& r) {
  if (!r.staged) return 0;
  if (r.staged->onDisk()) return kDefaultStagingBytes;
  return r.staged->bytes();
}

}  // namespace

void combiningSink::deliver(listingResult r, int self) {
  offer(std::optional<listingResult>(std::move(r)), self);
}

void combiningSink::offer(std::optional<listingResult> r, int self) {
  bool full = false;
  if (r) {
    const std::int64_t bytes = stagedBytes(*r);
    std::lock_guard lock(qmu_);
    q_.push_back(std::move(*r));
    queuedBytes_ += bytes;
    full = q_.size() > cap_ || queuedBytes_ > byteCap_;
  }
  if (full || self < 0) {
    aggMu_.lock();
  } else if (!aggMu_.try_lock()) {
    return;  // the holder applies it
  }
  for (;;) {
    applyQueued(self);
    aggMu_.unlock();
    // A listing queued after the last look but before the unlock found
    // the aggregator busy: its worker left it to us.
    {
      std::lock_guard lock(qmu_);
      if (q_.empty()) return;
    }
    if (!aggMu_.try_lock()) return;
  }
}

void combiningSink::applyQueued(int self) {
  for (;;) {
    std::optional<listingResult> r;
    {
      std::lock_guard lock(qmu_);
      if (q_.empty()) return;
      r = std::move(q_.front());
      q_.pop_front();
      queuedBytes_ -= stagedBytes(*r);
    }
    // The worker's own listing: it takes the first subfolder itself as
    // soon as it is done here, so waking another worker for it would
    // only hand the walk over to another thread.
    agg_.quietChild = r->worker == self;
    agg_.receive(*r);
    agg_.quietChild = false;
  }
}

}  // namespace brevane::scan
