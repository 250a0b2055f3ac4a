// The front door of the scanner: Scan walks one folder tree with parallel
// listers under the throttle and the watchdog, each lister aggregating
// the listings in turn with the others (combine.h, aggregate.h), then
// settles shared blocks and large
// files and hands everything over in a Result for the index writer.
//
// The walk's outcome is ScanResult, not Result: a class of that name in
// this namespace would hide the error template brevane::Result<T> from
// every header of the package included after it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "account/key.h"
#include "account/table.h"
#include "bridge/record.h"
#include "errors/error.h"
#include "large/candidates.h"
#include "scan/context.h"
#include "scan/incomplete.h"
#include "scan/object_key.h"
#include "scan/options.h"
#include "scan/stats.h"
#include "tree/tree.h"

namespace brevane::scan {

// A finished walk. The caller owns it and calls Close (the destructor
// closes what Close was not called for).
class ScanResult {
 public:
  ScanResult() = default;
  ScanResult(ScanResult&&) noexcept = default;
  ScanResult& operator=(ScanResult&&) noexcept;
  ScanResult(const ScanResult&) = delete;
  ScanResult& operator=(const ScanResult&) = delete;
  ~ScanResult();

  // Closes the candidate store, then the shared-object table, each once;
  // returns the table's close error. A second call returns success.
  Status Close();

  std::unique_ptr<tree::Tree> Tree;  // stable: the table points to it
  tree::NodeID Root = 0;
  bridge::DirID RootID;        // the root's device and inode at its open
  std::int64_t RootCtime = 0;  // ns since the epoch
  scan::Stats Stats;
  IncompleteList Incomplete;  // folders and entries that were not read

  std::unique_ptr<account::Table> shared;
  std::unique_ptr<large::candidates> candidates;
  Options opt;  // effective options; beforeOpen and beforeBatch cleared
  // Names of large shared files an incremental scan had to look up.
  std::unordered_map<objectKey, std::string, objectKeyHash> ownerNames;
  // Folders whose listing timed out: scans in a row, this one included.
  std::unordered_map<tree::NodeID, std::uint32_t> timedOut;

 private:
  bool candidatesClosed_ = false;
  bool sharedClosed_ = false;
};

// Walks opt.Root. ctx may be null (nothing but the walk's own watchdog
// stops it). Errors: "scan root: %w" for a root that cannot be opened, a
// StalledError (ErrStalled) for a root or walk that stopped answering,
// the aggregator's first error, the cancellation error, the scheduler's
// error, the table's and the candidate store's errors. Every error path
// releases what the scan made.
Result<ScanResult> Scan(const std::shared_ptr<Context>& ctx,
                        const Options& opt);

// Lists one folder now with the scanner's own lister and calls fn with
// each entry in listing order; fn's error stops the listing and is
// returned. The record's Name is valid during the call only.
Status ListDir(const Context& ctx, const std::string& path,
               const std::string& spillDir,
               const std::function<Status(const bridge::Record&)>& fn);

// The lexically shortest equivalent of a path: repeated and trailing
// slashes, "." and resolvable ".." elements removed ("" becomes ".").
std::string cleanPath(std::string_view path);

// The mount holding path among the mount points: the longest that equals
// path, is "/", or is a prefix of path followed by "/". Empty when none.
std::string mountOf(std::string_view path,
                    const std::vector<std::string>& mounts);

// The mount points of every mounted file system, read without waiting on
// any of them (replaceable for tests). Empty on any error.
extern std::function<std::vector<std::string>()> mountPoints;

}  // namespace brevane::scan
