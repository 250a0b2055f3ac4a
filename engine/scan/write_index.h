// Saving a finished scan as one index generation: the index file (.bvx),
// its shared-objects file (.bvs) and, when the scan started from a known
// file-system event id, its incremental sidecar (.bvi).
//
// All three are written under pending names (a leading dot on the base
// name) and published by rename, the .bvx last: a reader that finds an
// index also finds its side files. Whatever fails, the clean-up removes
// what this write made, side files already renamed into place included,
// so the previous generation stays in force.
#pragma once

#include <string>

#include "bvx/types.h"
#include "errors/error.h"
#include "scan/index_input.h"
#include "scan/scan.h"

namespace brevane::scan {

// Where the table held its rows during the walk ("memory", "split",
// "spill" or "file"): the RowsPath statistic.
std::string rowsPath(const account::Table& table);

// dir + "/." + base name of path.
std::string PendingPath(const std::string& path);

// Writes and publishes the index of in at path (normally ending ".bvx").
// meta carries the volume UUID and usually the root and creation time; its
// Stats, when not empty, a JSON object whose keys join the statistics
// document. Overwrites the tree's scratch values with index ids and fills
// the write statistics of *in.stats. Fails with "scan result is closed"
// when the table or candidate store is gone.
Status WriteIndex(const IndexInput& in, const std::string& path,
                  bvx::Meta meta);

// The writer's view of a walk's result.
IndexInput indexInput(ScanResult& r);

// WriteIndex of a walk's result.
Status WriteIndex(ScanResult& r, const std::string& path, bvx::Meta meta);

}  // namespace brevane::scan
