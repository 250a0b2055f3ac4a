// The agent's tick, run by the service manager every 300 seconds: one
// free-space sample of the Data volume, the forecast, a low-space warning
// when due, the volume facts and the hourly ledger sample when due, the
// agent's Full Disk Access record, and at most one scheduled scan. A tick
// never waits for a scan, and every outside probe has its time limit.
// One tick runs at a time per store (flock on <store>/tick.lock).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "cli/time.h"
#include "errors/error.h"
#include "files/fd.h"
#include "forecast/samples.h"
#include "ledger/volume.h"
#include "notify/notify.h"
#include "tick/log.h"
#include "tick/schedule.h"
#include "tick/volume.h"

namespace brevane::tick {

struct Ops {
  std::function<Result<ledger::Volume>(const std::string& path)> statfs;
  // The volume facts' refresh and its ledger sample.
  std::function<Result<Refreshed>(cli::Time now)> refresh;
  notify::Sender notify;
  Logger log;
  // The window and culprit texts of a warning; may be empty.
  std::function<std::pair<std::string, std::string>()> culprit;
  // Records the agent's Full Disk Access; may be empty.
  std::function<void(const std::string& store_dir, const std::string& home,
                     cli::Time now)>
      record_access;
  ScanOps scans;
  // The path sampled as the Data volume.
  std::string data_volume;
  std::string home;  // "" when unknown
};

// Opens <store>/tick.lock (made 0600, the store 0700 when needed) and takes
// its exclusive lock without waiting. Held by another tick: EWOULDBLOCK.
Result<files::Fd> TickLock(const std::string& store_dir);

// One tick at now. The error joins those of reading and appending the
// sample and of sending and recording a warning; every other problem is
// logged and the tick goes on. A tick that finds the lock held returns at
// once, with no error and no line.
Status Tick(cli::Time now, const std::string& store_dir, const Ops& ops);

// The path that stands for the Data volume: BREVANE_FAKE_DATA_VOLUME when
// it is set to a path (tests), else /System/Volumes/Data where it exists,
// else "/".
std::string DataVolume();

// The figures of the Data volume's sample: those BREVANE_FAKE_DATA_VOLUME
// fixes when it holds "capacity,free,avail" (tests), else statfs of the path.
Result<ledger::Volume> DataVolumeStatfs(const std::string& path);

}  // namespace brevane::tick
