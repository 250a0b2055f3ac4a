// The index store: where saved indexes live and how processes share them.
//
//   <home>/index/<volume>/<root key>/<stamp>.bvx   one saved index of a root
//   <home>/index/<volume>/<root key>/<stamp>.bvs   its shared-objects file
//   <home>/index/<volume>/<root key>/<stamp>.bvi   its incremental sidecar
//   <home>/index/.scan-<root key>-<random>/        scratch of a scan
//   <home>/locks/<root key>.lock                   the root's lock and holder
//
// <home> is the store directory, <volume> the volume UUID as 32 lower-case
// hexadecimal digits, <stamp> the index's creation time in nanoseconds since
// the Unix epoch, zero-padded to 19 digits so that name order is time order.
// Names beginning with a dot inside a root's directory are never indexes:
// they are pending names or writers' temporary files.
//
// Every operation that takes a root computes its key from exactly the string
// it receives: callers pass roots in canonical form (Canonical).
//
// Processes coordinate only through the lock files; readers take no lock and
// rely on publication by rename, passing over files that vanish or do not
// open.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "store/root_lock.h"

namespace brevane::store {

using Time = std::chrono::sys_time<std::chrono::nanoseconds>;
using VolumeUUID = std::array<std::uint8_t, 16>;

// The error of Latest when no index of the root opens.
const Error& ErrNoIndex();

// One saved index, as List reports it.
struct Entry {
  std::string Path;             // the .bvx file
  std::string Root;             // the scanned root recorded in the index
  VolumeUUID Volume{};          // the volume UUID recorded in the index
  Time Created{};               // the index's creation time
  std::uint32_t Nodes = 0;      // directory count
  std::int64_t Size = 0;        // bytes of the .bvx; 0 if unreadable
  std::int64_t SharedSize = 0;  // bytes of the sibling .bvs; 0 if missing
};

class Store {
 public:
  // The store's index directory, <home>/index.
  std::string Base;

  // Base = the store directory joined with "index". Creates nothing.
  static Result<Store> Default();

  // Makes <Base>/<volume>/<root key> (mode 0700, with parents) and returns
  // the path of the index file named by the creation time in it. Creates no
  // file.
  Result<std::string> NewPath(std::string_view root, Time created,
                              const VolumeUUID& volume) const;

  // Every <Base>/<volume>/<root key> directory that exists, in name order.
  Result<std::vector<std::string>> RootDirs(std::string_view root) const;

  // The newest index file of the root that opens, across volumes; else
  // ErrNoIndex(). A file for which known_open says true is taken without
  // opening it again (a caller holding it open already knows).
  Result<std::string> Latest(std::string_view root) const;
  Result<std::string> Latest(
      std::string_view root,
      const std::function<bool(const std::string&)>& known_open) const;
  // The newest index file of the root by its stamp, whether it opens or
  // not; else ErrNoIndex(). What a check of the root's index must look at.
  Result<std::string> Newest(std::string_view root) const;
  // The creation time of a new generation of the root: now, or a
  // nanosecond after the newest existing stamp when the clock reads earlier
  // (it was set back), so that a new generation always sorts after every
  // existing one and is the one readers take.
  Result<Time> NextCreated(std::string_view root, Time now) const;
  // The newest two index files of the root that open, newest first.
  Result<std::vector<std::string>> Generations(std::string_view root) const;
  // Every index in the store that opens, newest first.
  Result<std::vector<Entry>> List() const;
  // Why no index answers for path when one should: the newest index of
  // path or of a folder above it exists but cannot be read (no permission,
  // damaged), so List leaves it out. "the index of ROOT could not be read:
  // <reason>"; nothing when there is no such index.
  std::optional<Error> Unreadable(std::string_view path) const;

  // Keeps the newest two generations that open in each volume directory of
  // the root, with their side files; removes older ones, files that are no
  // index at all, and side files whose index is not kept. A file that the
  // system would not open now (no permission, no memory) is left and does
  // not count. Stops at the first removal that fails other than by the
  // file being gone. Run under the root's lock.
  Status Prune(std::string_view root) const;
  // Removes what stopped scans of this root left: writers' temporary files
  // (".bvx-", ".bvs-", ".bvi-" names and fixed names ending in ".tmp") and
  // pending names in its directories, its scratch directories, and
  // day-old scratch directories of no particular root. Never fails. Run
  // under the root's lock.
  Status SweepTemps(std::string_view root) const;

  // Takes the root's exclusive lock, waiting for it or failing at once
  // with ErrLockBusy() when another open lock file holds it. The lock lasts
  // while the returned file stays open.
  Result<RootLock> LockRoot(std::string_view root, bool wait) const;
  // True only when the root's lock is held through another open lock file
  // (normally another process's scan). Holds the lock for an instant when
  // it is free.
  bool RootLocked(std::string_view root) const;
  // The holder record of the root's lock file, held or not; nothing when
  // the file is missing, unreadable or does not hold a valid line.
  std::optional<Holder> LockHolder(std::string_view root) const;

  // The root's lock file, <home>/locks/<root key>.lock, <home> being the
  // parent of Base.
  std::string LockPath(std::string_view root) const;
};

// The index files of one directory (names ending in ".bvx", not beginning
// with a dot), newest first (descending path order).
Result<std::vector<std::string>> Indexes(const std::string& dir);

// The sibling of an index file: the path without a trailing ".bvx" plus the
// given extension (".bvs", ".bvi").
std::string SiblingPath(std::string_view index_path, std::string_view ext);

// The 19-digit file stem of a creation time.
Result<std::string> Stamp(Time created);
// The creation time a file name "<19 digits>.bvx" stands for; nothing for
// any other name.
std::optional<Time> StampOf(std::string_view name);

}  // namespace brevane::store
