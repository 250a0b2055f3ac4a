// Directory helpers of the store: names are bytes, nothing follows a
// symbolic link it does not have to.
#pragma once

#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::store {

// Makes path and its missing parents with mode 0700.
Status MakeDirs(const std::string& path);
// The names in a directory ("." and ".." left out), in byte order.
Result<std::vector<std::string>> ReadDirNames(const std::string& path);
// Removes a file or an empty directory; errno in the error.
Status RemovePath(const std::string& path);
// Removes a directory with everything in it, following no links.
void RemoveTree(const std::string& path);

}  // namespace brevane::store
