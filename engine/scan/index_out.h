// An index written to a path the user names (scan --index-out) lands in a
// folder that is not the store's: the write must neither make folders nor
// replace or remove anything there that is not an index file of ours.
#pragma once

#include <string>

#include "errors/error.h"

namespace brevane::scan {

// Checks that WriteIndex may write an index to path: its folder exists,
// and every file the write would replace or clean up (the index, its
// .bvs, and their pending names) is missing or a file of ours of the same
// kind by its magic. A symbolic link, a folder, a FIFO or any other file
// is refused with an error that names it.
Status CheckIndexOut(const std::string& path);

}  // namespace brevane::scan
