// The base of an incremental scan: the root's newest index in the store,
// opened and checked against the volume's event history.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bvx/reader.h"
#include "cli/time.h"
#include "errors/error.h"
#include "scan/incremental_base.h"
#include "store/store.h"

namespace brevane::scanrun {

struct incrementalStart {
  std::shared_ptr<scan::Base> base;      // none: the run is a full scan
  std::shared_ptr<bvx::Index> previous;  // closed by the caller
};

// The replay bound: the walk's default for a manual scan; for a scheduled
// one 1.5 minutes per hour since the previous index, between 2 and 15
// minutes, since a longer history takes longer to replay.
scan::Duration replayBound(bool scheduled, std::int64_t previousCreatedNs,
                           cli::Time now);

// Finds, opens and prepares the base. The error (a FullScanNeeded, a
// ReplayIncomplete, or another error) comes with whatever was opened.
struct incrementalOutcome {
  incrementalStart start;
  Status status;
};
incrementalOutcome incrementalBase(const store::Store& st,
                                   const std::string& root,
                                   std::uint64_t eventID, bool scheduled);

}  // namespace brevane::scanrun
