// brevane-recorder: keeps the event journal (bridge/events.h) of the
// devices that hold the store's indexed roots, so that incremental rescans
// have a history to replay.
//
// At start it claims the journal folder (one recorder per folder), removes
// the journals a previous run left (nobody recorded since), and chooses
// its watcher: fanotify file-system marks when it may (CAP_SYS_ADMIN), else
// an inotify watch per folder. It then follows the store: every few
// seconds it reads the indexed roots, watches the devices that gained
// roots (a new history starts once the device's watches are in place) and
// drops those that lost their last root (their journal is removed). Changes
// are coalesced per folder and appended at most once per flush interval;
// a kernel queue overflow is a drop; a mount or unmount under a root is
// recorded as such; journals past the size bound are trimmed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::recorder {

struct Options {
  // "auto" (fanotify when it can start, else inotify), "fanotify",
  // "inotify".
  std::string Backend = "auto";
  // How often the changes seen are appended (one append and fsync each).
  std::chrono::milliseconds FlushEvery{1000};
  // How often the store's roots are read again, and unwatched folders
  // retried.
  std::chrono::milliseconds RootsEvery{2000};
  // A journal larger than this is trimmed to half of it.
  std::uint64_t MaxJournalBytes = 64ull << 20;
  // inotify: at most this many watches (0: up to the system's limit).
  std::size_t MaxWatches = 0;
  // The indexed roots; the store's when not set.
  std::function<Result<std::vector<std::string>>()> Roots;
  // Where progress lines go (never null).
  std::function<void(const std::string&)> Log;
};

// The canonical roots of the store's indexes, once each.
Result<std::vector<std::string>> StoreRoots();

// Records until a signal arrives on stop_fd (a signalfd, or any descriptor
// that becomes readable). Errors that end recording are returned; the
// journals are then distrusted by readers.
Status Run(const Options& opt, int stop_fd);

}  // namespace brevane::recorder
