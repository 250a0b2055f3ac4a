/*
 * Runs one tick of the agent: it samples the data volume, adds the sample to the history,
 * forecasts from that, warns if the gate allows it, refreshes the volume facts and the ledger, and
 * then lets the scheduler start a scan. A volume that cannot be sampled ends the tick with an
 * error before the lock is tried, and a lock held by another tick ends it quietly with success.
 * Later failures are logged or collected, so that one bad file does not stop the steps after it.
 */
#include "tick/tick.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "files/own_file.h"
#include "fmt/format.h"
#include "forecast/estimate.h"
#include "ledger/fake_volume.h"
#include "ledger/local_volumes.h"
#include "tick/warn.h"

namespace brevane::tick {
namespace {

// Floor rounds down on both sides of 1970, where a plain cast would round towards zero: half a
// second before the epoch gives -1, not 0.
std::int64_t UnixSeconds(cli::Time t) {
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

}  // namespace

// The variable can hold either figures or a path. Text that parses as figures is no path, so the
// real volume's path is returned for it; other non-empty text is used as the path itself.
std::string DataVolume() {
  if (const char* fake = std::getenv(ledger::kFakeDataVolumeVar);
      fake != nullptr && *fake != '\0' && !ledger::ParseFakeVolume(fake)) {
    return fake;
  }
  return ledger::DataVolumePath();
}

// The counterpart for figures: they replace the system call and take on the path that was asked
// for. When the variable holds a path, parsing fails and that path is measured for real.
Result<ledger::Volume> DataVolumeStatfs(const std::string& path) {
  if (const char* fake = std::getenv(ledger::kFakeDataVolumeVar);
      fake != nullptr) {
    if (auto figures = ledger::ParseFakeVolume(fake)) {
      figures->Path = path;
      return *figures;
    }
  }
  return ledger::Statfs(path);
}

// Creates the store folder if needed, but not its parents. The lock is the flock and not the
// file's existence, so the file can stay behind, and the kernel drops the lock when a tick dies.
// The caller must keep the returned descriptor for as long as it needs the lock.
Result<files::Fd> TickLock(const std::string& store_dir) {
  if (::mkdir(store_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + store_dir);
  }
  const std::string path = store_dir + "/tick.lock";
  auto opened = files::OpenOwnFile(path, O_RDWR | O_CREAT, 0600);
  if (!opened) return std::unexpected(opened.error());
  files::Fd fd(*opened);
  // LOCK_NB makes a busy lock fail at once with EWOULDBLOCK, which Tick tells apart from real
  // failures. Only an interrupted call is repeated.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return FailErrno(errno, "flock " + path);
  }
  return fd;
}

Status Tick(cli::Time now, const std::string& store_dir, const Ops& ops) {
  const Logger& log = ops.log;
  auto vol = ops.statfs(ops.data_volume);
  if (!vol) return Fail(vol.error().Wrap("sample Data volume"));

  auto lock = TickLock(store_dir);
  if (!lock) {
    // Only a busy lock stops the tick; other lock failures are logged and the tick carries on.
    if (lock.error().sys_errno() == EWOULDBLOCK) return {};
    log(fmt::format("tick lock: {}", lock.error().message()));
  }
  // Cut under the lock, so that two ticks never cut the log at once.
  if (Status s = CapLog(store_dir); !s) {
    log(fmt::format("log cap: {}", s.error().message()));
  }
  const std::int64_t t = UnixSeconds(now);
  if (!ops.home.empty() && ops.record_access) {
    ops.record_access(store_dir, ops.home, now);
  }

  std::vector<Error> errors;
  // Read before the new sample is appended, so the history does not hold it yet and it is not
  // counted twice when added by hand below.
  auto read = forecast::ReadSamples(store_dir, 0);
  std::vector<forecast::Sample> samples;
  std::optional<Error> read_error;
  if (read) {
    samples = std::move(*read);
  } else {
    read_error = read.error();
    log(fmt::format("sample history: {}", read.error().message()));
  }
  const forecast::Sample sample{t, vol->Capacity, vol->Free, vol->Avail,
                                vol->FilesUsed};
  if (Status s = forecast::appendRecord(store_dir, forecast::kSamplesFile,
                                        forecast::ToRecord(sample));
      !s) {
    log(fmt::format("append sample: {}", s.error().message()));
    errors.push_back(s.error());
  }
  if (read_error) errors.push_back(*read_error);
  // Added in memory whether or not the read and the append worked, so the forecast has at least
  // the current sample.
  samples.push_back(sample);
  const forecast::Result estimate = forecast::Estimate(samples, t);

  // The warning.
  LoadedGate gate = LoadGate(store_dir);
  if (!gate.status) {
    log(fmt::format("notification gate: {}", gate.status.error().message()));
  }
  if (ShouldWarn(estimate.Severity, gate, t)) {
    std::pair<std::string, std::string> culprit;
    // Looked up only once a warning is due, since it computes a growth report over the index.
    if (ops.culprit) culprit = ops.culprit();
    const std::string body =
        NotificationBody(culprit.first, culprit.second, estimate);
    // The gate records a warning only after it was sent; a failed send leaves the gate as it was.
    if (Status sent = ops.notify(kWarningTitle, body); !sent) {
      errors.push_back(sent.error());
    } else if (Status rec = gate.gate.RecordSent(estimate.Severity, t); !rec) {
      log(fmt::format("notification sent; gate not saved: {}",
                      rec.error().message()));
      errors.push_back(rec.error());
    }
  }

  // Volume facts and the hourly ledger sample.
  auto ledger = forecast::ReadLedger(store_dir, 0);
  if (!ledger) log(fmt::format("ledger history: {}", ledger.error().message()));
  // A last sample dated ahead of now (taken while the clock was ahead) is
  // due as a volume fact is: waiting for it would freeze the ledger as long.
  const bool ledger_due = !ledger || ledger->empty() || ledger->back().T > t ||
                          t >= ledger->back().T + 3600;
  auto facts = ReadVolume(store_dir);
  // The order matters: missing facts make a refresh due by themselves and must not be
  // dereferenced.
  const bool refresh_due = !facts || VolumeRefreshDue(now, ledger_due, *facts);
  if (refresh_due && ops.refresh) {
    auto refreshed = ops.refresh(now);
    // Failures in this block are logged but not added to errors, so they do not make the tick
    // fail.
    if (!refreshed) {
      log(fmt::format("ledger sample skipped: {}",
                      refreshed.error().message()));
    } else {
      if (!refreshed->replaced.empty()) {
        log(fmt::format("volume facts: replaced a damaged file: {}",
                        refreshed->replaced));
      }
      if (ledger_due) {
        forecast::LedgerSample ls = refreshed->sample;
        // Stamped with the tick's own time, the one the hourly check compares with.
        ls.T = t;
        if (Status s = forecast::appendRecord(store_dir, forecast::kLedgerFile,
                                              forecast::ToRecord(ls));
            !s) {
          log(fmt::format("ledger sample skipped: {}", s.error().message()));
        }
      }
    }
  }

  ScheduledScans(now, store_dir, ops.home, log, ops.scans);

  log(fmt::format("sample t={} avail={} severity={} confidence={}", t,
                  estimate.Avail, estimate.Severity, estimate.Confidence));
  if (errors.empty()) return {};
  std::string joined;
  // One message per line, in the order the errors were collected.
  for (const Error& e : errors) {
    joined += (joined.empty() ? "" : "\n") + e.message();
  }
  return Fail(joined);
}

}  // namespace brevane::tick
