// The options of one scan. Scan works on its own copy: it fills the
// defaults, applies the throttle (throttle.h) and sets the internal fields
// (lower-case names) that the listers read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/policy.h"
#include "bridge/stat_pool.h"
#include "errors/error.h"
#include "scan/progress.h"
#include "scan/staging_budget.h"

namespace brevane::scan {

struct Base;  // the previous index of an incremental rescan
class pacer;

using Duration = std::chrono::nanoseconds;

inline constexpr int kDefaultBufSize = 65536;
inline constexpr std::int64_t kDefaultMemLimit = 450ll << 20;
inline constexpr int kDefaultGCPercent = 25;
inline constexpr std::uint64_t kDefaultLargeFileFloor = 1 << 20;
inline constexpr std::uint32_t kDefaultLargeDivisor = 1000;
inline constexpr std::uint8_t kDefaultFileCoveragePct = 90;
inline constexpr std::int64_t kDefaultCandidateSpillCap = 256ll << 20;
inline constexpr Duration kDefaultDirTimeout = std::chrono::seconds(60);
inline constexpr Duration kDefaultStallTimeout = std::chrono::minutes(5);
inline constexpr int kDefaultMaxAbandoned = 16;
inline constexpr int kDefaultStagingBytes = 128 << 10;
inline constexpr Duration kDefaultStallGrace = std::chrono::seconds(30);

struct Options {
  std::string Root;  // cleaned lexically by Scan
  int Workers = 0;   // DefaultWorkers when at most 0; reduced by the throttle
  int BufSize = 0;   // bulk-listing buffer bytes; 65,536 when at most 0
  bridge::QoS QoS = bridge::kQoSUserInitiated;  // any throttle forces utility
  bool ForceReaddir = false;
  std::string SpillDir;  // DefaultSpillDir() when empty
  std::vector<std::string> Exclude;
  std::int64_t MemLimit = 0;         // soft heap budget; 450 MiB when at most 0
  int GCPercent = 0;                 // 25 when at most 0
  std::uint64_t LargeFileFloor = 0;  // 1 MiB when 0
  std::uint32_t LargeDivisor = 0;    // 1000 when 0
  std::uint8_t FileCoveragePct = 0;  // 90 when 0 or above 100
  std::int64_t CandidateSpillCap = 0;  // 256 MiB when at most 0
  std::uint64_t FSEventID = 0;
  std::string FSEventsUUID;
  std::shared_ptr<scan::Base> Base;  // none: a full scan
  int Throttle = 0;                  // 0, or a level of kThrottleLevels
  Duration DirTimeout{0};            // 60 s when at most 0
  Duration StallTimeout{0};          // 5 min when at most 0
  int MaxAbandoned = 0;              // 16 when at most 0
  // Warnings and stop messages, already formatted.
  std::function<void(const std::string& message)> Logf;
  // A stopped scan that has not returned within the stall grace.
  std::function<void(const Error& err)> OnWedged;
  // Every watchdog tick while the scan is not stalled.
  std::function<void()> Alive;

  int stagingBytes = 0;  // free in-memory allowance of a listing
  std::shared_ptr<stagingBudget> staging;
  Duration stallGrace{0};  // 30 s when at most 0
  std::function<void(const scan::Progress&)> Progress;
  std::function<void()> onProgress;  // the lister's beat
  int ioPolicy = 0;                  // lister threads' disk I/O policy
  std::shared_ptr<pacer> pace;       // the CPU pacer of a throttled scan
  // Splits the stat work of wide folders across threads; shared by every
  // lister of a scan, given-up ones included (none: each lister stats
  // alone).
  std::shared_ptr<bridge::StatPool> statPool;
  // Replaces the pacer's CPU clock: CPU time used, given the time since
  // the pacer started.
  std::function<Duration(Duration elapsed)> paceUsage;
  std::function<void(std::string_view path)> beforeOpen;
  std::function<void()> beforeRoot;
  std::function<void()> listerStart;
  int cpus = 0;  // CPUs the pacer assumes; 0: the machine's logical CPUs
  bool volumeRoot = false;
  // The listers sum plain files (fileSums) instead of staging them: the
  // walk's aggregation takes the sums; a caller that wants every entry
  // leaves this off.
  bool foldFiles = false;
  std::function<void(std::string_view path)> beforeBatch;

  // Fills the defaults of MemLimit, GCPercent, LargeFileFloor,
  // LargeDivisor, FileCoveragePct, CandidateSpillCap, DirTimeout,
  // StallTimeout, MaxAbandoned and stallGrace.
  void defaults();
  // Applies MemLimit and GCPercent to the process and returns the function
  // that restores the previous values.
  std::function<void()> memorySettings() const;

  // Logf, when set.
  void logf(const std::string& message) const {
    if (Logf) Logf(message);
  }
};

// TMPDIR, or "/tmp" when that is unset or empty.
std::string DefaultSpillDir();

}  // namespace brevane::scan
