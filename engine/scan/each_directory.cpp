// The records of an index in node order, worked out a batch ahead of the
// writer: one thread builds the next batch of records while the caller
// hands the batch before to the writer. Building a record (reading a dozen
// columns of the tree and the folder's large-file candidates) costs about
// as much as encoding it, and a rescan that copied most of a large tree
// spends most of its time in the two.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "scan/build.h"
#include "scan/stats.h"
#include "threads/start.h"

namespace brevane::scan {
namespace {

// Records a batch. Two batches are kept and reused, so their storage is
// faulted in once (about a quarter MiB each): batches of thousands of
// records cost more in fresh pages than the overlap saved, and a thread
// started per batch cost more than the hand-over of each.
constexpr std::size_t kRecordBatch = 1024;

struct directoryBatch {
  std::vector<bvx::Dir> dirs;
  // The large-file rows of each record, whose names its Large rows view.
  std::vector<std::vector<large::Row>> rows;
  std::uint64_t largeFileBytes = 0;
  std::uint64_t largeFiles = 0;
  // The error that ended the batch after dirs, if any.
  Status status;
};

void buildBatch(const IndexInput& in, std::span<const tree::NodeID> ids,
                directoryBatch& out) {
  out.dirs.resize(ids.size());
  out.rows.resize(ids.size());
  out.largeFileBytes = 0;
  out.largeFiles = 0;
  out.status = {};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto dir = Directory(in, ids[i], out.rows[i]);
    if (!dir) {
      out.dirs.resize(i);
      out.status = std::unexpected(dir.error());
      return;
    }
    out.dirs[i] = std::move(*dir);
    out.largeFileBytes += largeEncodingBytes(out.dirs[i].Large);
    out.largeFiles += out.rows[i].size();
  }
}

// The batches of order, built one ahead of the caller on a thread of
// their own, or in line when no thread can be started.
class batchesAhead {
 public:
  batchesAhead(const IndexInput& in, std::span<const tree::NodeID> order)
      : in_(in),
        order_(order),
        total_((order.size() + kRecordBatch - 1) / kRecordBatch) {
    if (total_ < 2) return;  // nothing to overlap
    if (auto t = threads::Start("index records", [this] { run(); })) {
      thread_ = std::move(*t);
    }
  }
  batchesAhead(const batchesAhead&) = delete;
  batchesAhead& operator=(const batchesAhead&) = delete;
  ~batchesAhead() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // The next batch, which stays as it is until the next call; nullptr
  // after the last.
  const directoryBatch* next() {
    if (taken_ == total_) return nullptr;
    directoryBatch& batch = slots_[taken_ % 2];
    if (!thread_.joinable()) {
      buildBatch(in_, idsOf(taken_), batch);
      ++taken_;
      return &batch;
    }
    std::unique_lock lock(mu_);
    // The batch handed out before is the caller's no longer.
    released_ = taken_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return built_ > taken_; });
    ++taken_;
    return &batch;
  }

 private:
  std::span<const tree::NodeID> idsOf(std::size_t b) const {
    const std::size_t at = b * kRecordBatch;
    return order_.subspan(at, std::min(kRecordBatch, order_.size() - at));
  }

  void run() {
    for (std::size_t b = 0; b < total_; ++b) {
      {
        std::unique_lock lock(mu_);
        // Slot b % 2 is free once the caller is past batch b - 2.
        cv_.wait(lock, [&] { return stop_ || b < released_ + 2; });
        if (stop_) return;
      }
      directoryBatch& batch = slots_[b % 2];
      buildBatch(in_, idsOf(b), batch);
      const bool failed = !batch.status;
      {
        std::lock_guard lock(mu_);
        built_ = b + 1;
      }
      cv_.notify_all();
      if (failed) return;  // the caller stops at this batch
    }
  }

  const IndexInput& in_;
  const std::span<const tree::NodeID> order_;
  const std::size_t total_;
  directoryBatch slots_[2];
  std::size_t taken_ = 0;  // batches handed out; the caller's alone
  std::mutex mu_;
  std::condition_variable cv_;
  std::size_t built_ = 0;     // batches built
  std::size_t released_ = 0;  // batches the caller is done with
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

Status eachDirectory(const IndexInput& in, std::span<const tree::NodeID> order,
                     const std::function<Status(const bvx::Dir&)>& add) {
  Stats& stats = *in.stats;
  batchesAhead batches(in, order);
  while (const directoryBatch* batch = batches.next()) {
    stats.LargeFileBytes += batch->largeFileBytes;
    stats.LargeFiles += batch->largeFiles;
    for (const bvx::Dir& dir : batch->dirs) {
      if (Status st = add(dir); !st) return st;
    }
    if (!batch->status) return batch->status;
  }
  return {};
}

}  // namespace brevane::scan
