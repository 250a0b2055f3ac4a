// The du breakdown of one directory of a saved index: the directory's three
// sizes and, level by level, its rows (Rows), each expanded directory again
// a node of the same shape. Built as key/value tables, so the JSON printer
// writes their keys in sorted order; every byte count K comes with K_h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "bvx/reader.h"
#include "errors/error.h"
#include "report/rows.h"

namespace brevane::report {

// The node of a directory whose record the caller has read: name, kind,
// files, dirs, attributed, naive, exclusive and flags (when any is set);
// with depth above 0 also rows (dir rows expanded with depth - 1, others
// as duRow) and shared_among_rows, the bytes held by none of the rows
// alone. The first error of the index is returned.
Result<nlohmann::json> duTree(const bvx::Index& index, bvx::NodeID node,
                              int depth, std::int64_t top, const bvx::Dir& dir);

// A row that is not expanded: name and kind as rowJSON gives them, files,
// attributed, naive, exclusive; dirs for dir rows (the child's own count)
// and rest rows; items for rest rows; shared for a clone or hard link.
nlohmann::json duRow(const Row& row);

// The rows of a node as text lines "%12s %12s %12s  <indent><name>",
// expanded directories followed by their own rows one level deeper, and
// a "shared among these rows" line when shared_among_rows is not 0.
std::string printDuRows(const nlohmann::json& node, int depth);

}  // namespace brevane::report
