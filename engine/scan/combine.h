// The aggregation of a walk, run by whichever worker delivers a listing
// (flat combining): a worker that finds the aggregator free applies its
// own listing and any queued ones at once; one that finds it busy queues
// its listing for the holder and goes back to listing. A folder then
// costs no hand-over between threads, and a deep chain is walked by one
// thread without a single wake-up. The aggregator is still used by one
// thread at a time, so the tree, the table and the candidates need no
// lock of their own.
//
// The queue holds at most `capacity` listings and `byteCapacity` bytes of
// staged entries: past either, a worker waits for the aggregator and helps
// drain it, which bounds what a slow aggregation can pile up. Most
// listings stage next to nothing (their plain files are summed by the
// lister), so a long application (a folder of thousands of subfolders)
// lets many of them queue instead of stopping every other lister.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "scan/aggregate.h"
#include "scan/list.h"

namespace brevane::scan {

// What the aggregation may leave queued before listers wait for it: many
// listings (most hold next to nothing), but no more staged bytes than a few
// dozen listings of a full free allowance.
inline constexpr std::size_t kQueuedListingsPerWorker = 512;
inline constexpr std::int64_t kQueuedStagedBytes =
    std::int64_t{32} * kDefaultStagingBytes;

class combiningSink : public resultSink {
 public:
  combiningSink(aggregator& agg, std::size_t capacity,
                std::int64_t byteCapacity)
      : agg_(agg), cap_(capacity ? capacity : 1), byteCap_(byteCapacity) {}

  void deliver(listingResult r, int self) override;
  // Applies whatever is still queued (after the workers have ended).
  void drain() { offer(std::nullopt, -1); }

 private:
  void offer(std::optional<listingResult> r, int self);
  // With aggMu_ held: applies queued listings until none is left.
  void applyQueued(int self);

  aggregator& agg_;
  const std::size_t cap_;
  const std::int64_t byteCap_;
  std::mutex aggMu_;  // held while applying
  std::mutex qmu_;
  std::deque<listingResult> q_;
  std::int64_t queuedBytes_ = 0;  // staged bytes of the queued listings
};

}  // namespace brevane::scan
