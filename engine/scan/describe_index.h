// A finished walk read as the index it would be written as, for a scan
// whose index nobody keeps (scan --no-save): the printers read the tree
// through report::ScanSource instead of a file, and the statistics show
// the figures of that index. Nothing is encoded to disk, synced or read
// back.
#pragma once

#include <vector>

#include "errors/error.h"
#include "scan/index_input.h"
#include "tree/tree.h"

namespace brevane::scan {

// Numbers the nodes as WriteIndex does (each node's index id in its
// scratch slot) and returns them in index order. Fills the statistics
// WriteIndex fills from the tree (rows path, wumps, large-file rows and
// bytes, references path, build time, and with measureSpool the row
// spool's size, which takes a pass encoding every folder); the encode time
// stays zero, as nothing is encoded. Fails as WriteIndex does on a closed
// result or a candidate store that fails to read.
Result<std::vector<tree::NodeID>> DescribeIndex(const IndexInput& in,
                                                bool measureSpool);

}  // namespace brevane::scan
