// What follows the walk: the shared-object table places every hard-linked
// file and clone into the tree (once, at its owner folder), large shared
// files become candidate rows of their owner folders, and the candidate
// store is sorted for the index writer.
#pragma once

#include <memory>

#include "errors/error.h"
#include "scan/aggregate.h"
#include "scan/context.h"

namespace brevane::scan {

// Resolves the aggregator's table. Clone sizes are approximate unless the
// walk started at a volume's root and read every folder. ctx (may be
// null) cancels the resolution.
Status resolveShared(aggregator& agg, bool volumeRoot,
                     const std::shared_ptr<Context>& ctx);

// Offers one resolved object to its owner folder's large-file rows (when
// at or above the floor and the folder still takes rows).
Status offerSharedRow(aggregator& agg, const account::Object& obj);

// Sorts the candidate store for the tree's nodes; fills
// Stats.CandidateSpillBytes.
Status prepareCandidates(aggregator& agg);

}  // namespace brevane::scan
