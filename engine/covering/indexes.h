// What the read commands share about the saved indexes they answer from:
// the newest index of every root, sorted into outer and nested roots; how
// fresh an index is; the JSON facts of one index; the --max-age check; the
// disk space of the engine's own saved data.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bvx/reader.h"
#include "cli/time.h"
#include "errors/error.h"
#include "report/roots.h"
#include "store/store.h"

namespace brevane::covering {

// The open indexes of one report. The value owns the indexes; the Roots
// borrow them and stay valid until Close (or destruction), moves included.
struct Indexes {
  std::vector<store::Entry> Outer;  // newest of each root inside no other
  std::vector<store::Entry> Inner;  // newest of each root inside another
  std::vector<report::Root> OuterRoots;
  std::vector<report::Root> AllRoots;  // outer, then inner
  // Outer, then the nested entries that fill a folder an outer index did
  // not read.
  std::vector<store::Entry> Merged;
  std::vector<report::Root> MergedRoots;
  std::vector<std::unique_ptr<bvx::Index>> open;

  // Closes every index.
  void Close();
};

// Opens the newest index of every root in the index store directory. A
// missing directory is an empty store; any index that fails to open fails
// the whole (after closing the others).
Result<Indexes> openIndexes(const std::string& index_dir);

// The store-wide staleness threshold: 1.5 x the agent's scan interval;
// ok false when scans are manual. Never fails: unreadable settings give
// the defaults.
struct Threshold {
  std::chrono::nanoseconds after{};
  bool ok = false;
};
Threshold staleAfter();

// One root's threshold: at least the typical duration of its full scans
// plus the scan interval (two thirds of the threshold).
std::chrono::nanoseconds rootStaleAfter(const std::string& root,
                                        Threshold threshold);

// The facts of one index as a key-sorted JSON object: root, path, dirs,
// files, inaccessible_or_failed, scan_s, stale, stale_after_s, created,
// created_age_s.
nlohmann::json indexInfo(const bvx::Index& index, cli::Time now,
                         const store::Entry& entry);

// Exit status 4 "index from TIME is older than --max-age D" when max_age
// is positive and the index is older than it.
Status checkMaxAge(std::chrono::nanoseconds max_age, cli::Time created,
                   cli::Time now);

// Allocated bytes of every regular file below the index store directory
// and the growth directory beside it; nothing followed through links,
// unreadable entries skipped.
std::uint64_t storeBytes(const std::string& index_dir);

}  // namespace brevane::covering
