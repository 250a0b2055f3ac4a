// carried.json: the carried sizes of one root, in the folder of its index
// files, always belonging to the newest saved index there. Written only by
// the scan that holds the root's lock, so a fixed temporary name suffices.
#pragma once

#include <string>
#include <vector>

#include "carry/entry.h"
#include "errors/error.h"

namespace brevane::carry {

// carried.json in the index's folder.
std::string Sidecar(const std::string& index_path);

// The entries beside the index; none when the file is missing.
Result<std::vector<Entry>> Read(const std::string& index_path);

// Replaces the file by rename; with no entries removes it (a missing file
// is no error).
Status Write(const std::string& index_path, const std::vector<Entry>& entries);

}  // namespace brevane::carry
