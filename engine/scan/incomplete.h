// A folder or a directory entry the walk could not read. The index keeps
// the list in its statistics ("incomplete"), so a report can say which
// parts of a total are missing and why.
#pragma once

#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::scan {

struct Incomplete {
  // The path as the walk formed it: the folder's path, or the folder's
  // path, "/" and the entry's name. Raw bytes, not necessarily UTF-8.
  std::string Path;
  // Why: the system's error (errno), "timed out", or "entry returned
  // without required attributes".
  Error Err;
};

using IncompleteList = std::vector<Incomplete>;

}  // namespace brevane::scan
