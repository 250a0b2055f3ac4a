// What the recorder asks of a kernel notification interface: watch the
// indexed roots of a device, and turn what the kernel queued into changed
// folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"
#include "recorder/batch.h"

namespace brevane::recorder {

class Watcher {
 public:
  virtual ~Watcher() = default;
  // "fanotify" or "inotify".
  virtual const char* Name() const = 0;
  // The descriptor to poll for input.
  virtual int fd() const = 0;

  // Sets the roots watched on a device (canonical absolute paths, all on
  // dev). Returns the roots that were not covered before and are now: what
  // changed in them until now was not seen.
  virtual Result<std::vector<std::string>> Watch(
      std::uint64_t dev, const std::vector<std::string>& roots,
      Batch& batch) = 0;
  // Stops watching the device.
  virtual void Unwatch(std::uint64_t dev) = 0;
  // Reads what the kernel queued (without blocking) into the batch.
  Status virtual Read(Batch& batch) = 0;
  // Turns what Read kept aside (fanotify's file handles) into folders,
  // before the batch is appended.
  virtual void Resolve(Batch& batch) { (void)batch; }
  // Whether the root's watch stands: an inotify watch goes with the folder
  // when the root is moved away or deleted, even if a folder of that name
  // is back a moment later.
  virtual bool Covers(std::uint64_t dev, const std::string& root) const {
    (void)dev;
    (void)root;
    return true;
  }
  // The folders of the device no watch covers now, with their subtrees.
  virtual std::vector<std::string> Uncovered(std::uint64_t dev) const {
    (void)dev;
    return {};
  }
  // Tries again to watch the folders that could not be watched.
  virtual void Retry(Batch& batch) { (void)batch; }
  // Where the watches stand, for the log: watches, folders uncovered.
  virtual std::string Describe() const = 0;
};

// A watcher with one inotify watch per folder; folders under `skip` (the
// journal's own folder) are never watched. With max_watches above 0 it
// uses at most that many watches (each costs kernel memory), as if the
// system's limit were reached there.
Result<std::unique_ptr<Watcher>> NewInotifyWatcher(std::string skip,
                                                   std::size_t max_watches = 0);
// A watcher with fanotify file-system marks. Fails unless a file-system
// mark can be put on skip (the journal's folder; needs CAP_SYS_ADMIN) and a
// folder handle opened again (CAP_DAC_READ_SEARCH).
Result<std::unique_ptr<Watcher>> NewFanotifyWatcher(std::string skip);

// Whether path is root or lies under it (by path components).
bool AtOrUnder(std::string_view root, std::string_view path);

}  // namespace brevane::recorder
