// The tree printers of the scan command's output: the root and its rows,
// depth levels deep, as indented text (writeLegend) or as a jsonNode tree
// (legendJSON).
#pragma once

#include <cstdint>
#include <cstdio>

#include "bvx/reader.h"
#include "cli/json.h"
#include "errors/error.h"
#include "report/dir_source.h"
#include "report/json_node.h"

namespace brevane::report {

// Node as a "dir" jsonNode with its subtree figures and flag names; with
// depth above 0 its rows (at most n per directory) as children, dir rows
// expanded with depth - 1. On an error *out holds what was built so far.
Status legendJSON(const bvx::Index& index, bvx::NodeID node, int depth,
                  std::int64_t n, jsonNode* out);

// What legendJSON builds, written piece by piece to out at its current
// place without holding the tree: memory grows with the depth printed, not
// with the size of the document. Returns the first error of the index; on
// an error the document is left unfinished.
Status streamLegendJSON(cli::JSONStream& out, const bvx::Index& index,
                        bvx::NodeID node, int depth, std::int64_t n);
Status streamLegendJSON(cli::JSONStream& out, const DirSource& source,
                        bvx::NodeID node, int depth, std::int64_t n);

// "<root>  <size>", then the rows of the root (at most n per directory) as
// "<indent><size, 10 columns>  <label>", two blanks of indent per level,
// dir rows expanded while their level is below depth. Returns the first
// error of the index or of writing.
Status writeLegend(std::FILE* out, const bvx::Index& index, int depth,
                   std::int64_t n);
Status writeLegend(std::FILE* out, const DirSource& source, int depth,
                   std::int64_t n);

}  // namespace brevane::report
