// The names in a folder, read through a descriptor the caller opened (with
// O_NOFOLLOW where a link must not be entered), so that listing never
// follows a path again after the folder was opened.
#pragma once

#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::files {

// The entries of the folder open at fd except "." and "..", sorted by
// their bytes; fd stays open and its position is not used. path names the
// folder in errors ("read <path>: ...").
Result<std::vector<std::string>> FolderNames(int fd, const std::string& path);

}  // namespace brevane::files
