// How far a scan has come and how long it will still take, as the scan
// command reports it on standard error: one compact JSON line per event
// with --progress (the serve protocol relays them with the root added), or
// one live line rewritten in place on a terminal.
//
// The time left rests on the root's previous scan when its index recorded
// one (duration and folder count), else on the previous index's folder
// count, else, for a scan of a whole volume, on the volume's used inodes
// scaled by the folders per entry seen so far (eta/estimator.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cli/time.h"
#include "errors/error.h"
#include "eta/estimator.h"

namespace brevane::scanrun {

inline constexpr std::string_view kPhaseScanning = "scanning";
inline constexpr std::string_view kPhaseWritingIndex = "writing index";

// One progress line.
struct progressEvent {
  std::string Event = "progress";
  std::int64_t Dirs = 0;
  std::int64_t Entries = 0;
  std::uint64_t Bytes = 0;
  std::string BytesH;
  std::int64_t DirsDone = 0;
  std::int64_t EntriesDone = 0;
  std::optional<std::int64_t> EstimatedTotal;
  // "previous_scan", "previous_index", "used_inodes" or empty.
  std::string TotalSource;
  std::optional<double> ETASeconds;
  std::string ETAH;
  std::optional<double> Rate;  // folders per second, smoothed
  bool Stalled = false;
  double ElapsedS = 0;
  // Null, the folder as a plain string, or {"b64": ...} (cli::encodeName).
  nlohmann::json CurrentPath;
  std::string Phase;
  std::string Mode;

  // The 17 keys in field order: the --progress line.
  nlohmann::ordered_json json() const;
  // The keys with "root" added, as a key/value object (sorted keys): what
  // the serve protocol relays from a child scan.
  nlohmann::json wire(std::string_view root) const;
  // The live terminal line for a terminal of `width` columns: status,
  // then the current folder (shortened in the middle) when room is left;
  // never reaching the last column.
  std::string line(int width) const;
};

// A folder count for people: 999, 1,234, 12.3 K, 123 K, 1.2 M.
std::string countH(std::int64_t count);

// The columns of the terminal on standard error; 0 when it is not a
// terminal, 80 when the terminal reports no width.
int terminalWidth();
int terminalWidthOf(int fd);

// The inode figures of the volume that holds a path.
struct VolumeInodes {
  std::string MountPoint;
  std::uint64_t Inodes = 0;
  std::uint64_t FreeInodes = 0;
};
using VolumeProbe = std::function<Result<VolumeInodes>(const std::string&)>;
// statvfs of the path with its mount point from /proc/self/mountinfo.
Result<VolumeInodes> statVolume(const std::string& path);

// The progress state of one scan. Every method holds the state's lock.
class scanProgress {
 public:
  scanProgress(cli::Time start, std::optional<eta::Previous> prev, double total,
               std::string source, double inodes);

  // The event for one walk report. A missing path means the folder of the
  // previous report. Phase kPhaseScanning feeds the estimator; any other
  // phase is the final "saving the index" event.
  progressEvent event(std::int64_t dirs, std::int64_t entries,
                      std::uint64_t bytes, int shared,
                      std::optional<std::string> path, std::string_view phase,
                      cli::Time now);
  void setMode(std::string mode);
  // An incremental walk gave way to a full one: count and estimate from
  // now as a full scan.
  void fallback(cli::Time now);

 private:
  struct Report {
    std::int64_t dirs = 0;
    std::int64_t entries = 0;
    std::uint64_t bytes = 0;
    int shared = 0;
    std::optional<std::string> path;
  };

  std::mutex mu_;
  eta::Estimator est_;
  cli::Time start_;
  std::string source_;
  double inodes_ = 0;  // used inodes of the volume, 0 when not used
  Report last_;
  std::string mode_ = "full";
  std::optional<eta::Previous> prev_;
  double total_ = 0;  // the previous index's folder count, 0 when absent
};

// The progress state of a scan of `root` started at `start`: estimates
// from the root's newest index in the store, else from the volume's used
// inodes when the root is the volume's mount point (probe within 5 s).
std::unique_ptr<scanProgress> newScanProgress(
    const std::string& index_store_dir, const std::string& root,
    cli::Time start, const VolumeProbe& probe = statVolume);

// Where the scan command sends its events.
class progressSink {
 public:
  virtual ~progressSink() = default;
  virtual void send(const progressEvent& ev) = 0;
  // The end of the scan, on every way out: the live line clears itself
  // (once); JSON lines write nothing.
  virtual void finish() {}
};

// One compact JSON line per event; lines never interleave.
std::unique_ptr<progressSink> jsonProgressSink(std::FILE* out);
// "\r", ESC [ K and the live line for `width` columns, without newline.
std::unique_ptr<progressSink> liveProgressSink(std::FILE* out, int width);

}  // namespace brevane::scanrun
