// Whether something is on the disk at a path, asked with the path's bytes
// (never its display text, which a name that is not UTF-8 or holds a line
// feed does not survive).
#pragma once

#include <string>

namespace brevane::model {

// Something exists at path; a symbolic link counts as itself.
bool ExistsAt(const std::string& path);
// path names a directory, following symbolic links.
bool FolderAt(const std::string& path);

}  // namespace brevane::model
