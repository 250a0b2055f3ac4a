// The du breakdown of one directory of a saved index: the directory's three
// sizes and, level by level, its rows (Rows), each expanded directory again
// a node of the same shape. Built as key/value tables, so the JSON printer
// writes their keys in sorted order; every byte count K comes with K_h.
//
// Both printers walk the levels with a stack of their own and write as
// they go, so a chain of folders of any depth needs neither a deeper call
// stack nor subtree texts copied into their parents.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "bvx/reader.h"
#include "cli/json.h"
#include "errors/error.h"
#include "report/rows.h"

namespace brevane::report {

// Writes, at out's current place, the object of a directory node: name,
// kind, files, dirs, attributed, naive, exclusive and flags (when any is
// set); with depth above 0 also rows (dir rows expanded with depth - 1,
// others as duRow) and shared_among_rows, the bytes held by none of the
// rows alone. The members of extra join the top object in their sorted
// place. Returns the first error of the index or of writing; on an error
// the document is left unfinished.
Status streamDuJSON(cli::JSONStream& out, const bvx::Index& index,
                    bvx::NodeID node, int depth, std::int64_t top,
                    const nlohmann::json& extra = nlohmann::json::object());

// A row that is not expanded: name and kind as rowJSON gives them, files,
// attributed, naive, exclusive; dirs for dir rows (the child's own count)
// and rest rows; items for rest rows; shared for a clone or hard link.
nlohmann::json duRow(const Row& row);

// The rows of node, depth levels deep, as text lines
// "%12s %12s %12s  <indent><name>": expanded directories followed by
// their own rows one level deeper, and a "shared among these rows" line
// after the rows of a directory whose shared_among_rows is not 0.
Status writeDuRows(std::FILE* out, const bvx::Index& index, bvx::NodeID node,
                   int depth, std::int64_t top);

}  // namespace brevane::report
