// The k-way merge of sorted runs of an external sort.
#pragma once

#include <span>
#include <string>

#include "spool/file.h"
#include "spool/sort.h"

namespace brevane::spool {

// Merges up to kFanIn sorted runs, each read from offset 0, into a new
// spool file in scratch_dir (its position is left at its end). The inputs
// are closed after a successful merge. A run that ends inside a record
// fails with "spool: run ends inside a record".
Result<File> MergeRuns(const Cancel& cancel, std::span<File> runs,
                       const std::string& scratch_dir, std::size_t record_size,
                       const Compare& compare);

}  // namespace brevane::spool
