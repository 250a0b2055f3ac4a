// Listing one folder: open it by path without following links, check it is
// still the folder the walk found, read its entries in batches and stage
// them (staging.h). Up to three attempts; errors that another attempt
// cannot mend end them at once, and a bulk listing that failed twice is
// tried a third time with the readdir fallback.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "bridge/batch.h"
#include "bridge/open_dir.h"
#include "errors/error.h"
#include "scan/context.h"
#include "scan/options.h"
#include "scan/staging.h"
#include "sched/job.h"

namespace brevane::scan {

inline constexpr int kListAttempts = 3;
inline constexpr int kMinListerBuffer = 16384;
inline constexpr int kBeatEvery = 4096;  // entries between beats
// Batches of at least this many entries have their stat work split across
// the scan's stat pool (Options::statPool), when there is one.
inline constexpr std::size_t kSplitStatsFrom = 256;

// "timed out": what a folder that stayed silent for DirTimeout reports,
// wrapped as "timed out (no answer for 1m0s)".
const Error& ErrTimedOut();
Error TimedOut(Duration dirTimeout);
// "directory enumeration repeated a name".
const Error& ErrRepeatedName();

// The outcome of listing one job, sent to the aggregator, which owns it
// once received (the staged listing closes when the result goes).
struct listingResult {
  int worker = 0;
  sched::Job job;
  std::unique_ptr<stagedListing> staged;  // none when the listing failed
  // The listed folder, still open when it has subfolders and the cap of
  // held folders allows: their jobs open them relative to it.
  bridge::HeldDir dir;
  std::optional<Error> err;  // the last attempt's error
  bool mismatch = false;     // the last attempt met another folder at the path
  int retries = 0;           // attempts that failed with a non-final error
  bool fallback = false;     // switched to readdir
};

inline constexpr int kResultsPerWorker = 4;

// Where the workers deliver finished listings: exactly one per job popped.
// self is the delivering worker's number, or -1 for a delivery that comes
// from no worker (a folder given up).
class resultSink {
 public:
  virtual ~resultSink() = default;
  virtual void deliver(listingResult r, int self) = 0;
};

// A queue between the workers and a consumer on another thread (4 results
// per worker). Push waits while it is full. The consumer pops until Pop
// returns nothing, which happens once the queue is closed and drained; it
// must keep popping after an error of its own, or workers stay blocked in
// Push.
class resultsQueue : public resultSink {
 public:
  explicit resultsQueue(std::size_t capacity) : cap_(capacity ? capacity : 1) {}
  void deliver(listingResult r, int) override { Push(std::move(r)); }
  void Push(listingResult r);
  std::optional<listingResult> Pop();
  // No more results will come (after runWorkers has returned).
  void Close();

 private:
  std::mutex mu_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<listingResult> q_;
  std::size_t cap_;
  bool closed_ = false;
};

// True when another attempt is useless: a changed identity, EACCES, EPERM,
// ENOENT, ENOTDIR, ELOOP, EDEADLK, or a cancellation.
bool terminal(const Error& err);

// Lists job with the lister's buffers. The beat is opt.onProgress; the
// hooks opt.beforeOpen and opt.beforeBatch are called when set. The folder
// is opened relative to job.Parent when the job has it, else by its path.
listingResult listOne(const Context& ctx, bridge::Batch& batch, int worker,
                      const sched::Job& job, bool checkDuplicates,
                      const Options& opt);

// Opens the folder of a job: by its name relative to job.Parent when the
// job has it (its name is what follows the last "/" of its path), else by
// its whole path.
brevane::Result<bridge::OpenedDir> openJob(const sched::Job& job);

// Reads the entries of the open folder fd, on device dev, into a new
// staged listing. With checkDuplicates (volumes that may repeat a name
// mid-listing) a repeated name fails the listing.
brevane::Result<std::unique_ptr<stagedListing>> readListing(
    const Context& ctx, bridge::Batch& batch, int fd, std::uint64_t dev,
    const std::string& path, bool useReaddir, bool checkDuplicates,
    const Options& opt);

// Loop guard for the walk. Directories cannot be hard-linked, so a
// subfolder with the identity of a folder on its own path is a mount (a
// bind mount of an ancestor into its subtree) that the listing could not
// flag; entering it would walk the same folders forever. `tree` is
// anything with FileID(node) and Parent(node), the root being node 0;
// `folder` is the listed folder and fileID the subfolder's file id (both
// on the root's device, since mount points are never entered).
template <class Tree, class Node>
bool repeatsAncestor(const Tree& tree, Node folder, std::uint64_t fileID) {
  for (Node n = folder;; n = tree.Parent(n)) {
    if (tree.FileID(n) == fileID) return true;
    if (n == Node{0}) return false;
  }
}

}  // namespace brevane::scan
