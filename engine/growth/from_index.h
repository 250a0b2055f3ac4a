// Building the growth summary of a saved index.
#pragma once

#include "bvx/reader.h"
#include "errors/error.h"
#include "growth/summary.h"

namespace brevane::growth {

// The summary of an opened index: its root, volume and creation time, the
// root's record and one record for every directory of at least 16 MiB,
// sorted by file id (stable). Records of directories in the index's
// phantom set are unsure.
Result<Summary> FromIndex(const bvx::Index& index);

// FromIndex for an index this process has just written, whose subtree
// sizes never exceed their parent's (they are sums up the tree): once the
// walk is past the children of the last kept directory no later one can
// be kept, and the rest is not read. A scan's summary then reads the few
// levels of large directories instead of every record.
Result<Summary> FromWrittenIndex(const bvx::Index& index);

}  // namespace brevane::growth
