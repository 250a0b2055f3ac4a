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

}  // namespace brevane::growth
