// Protected folders reached under another name. The rules in rules.h go by
// path text, so a root that reaches a protected folder through a bind mount
// or through a symbolic link in a parent (home under /home -> /data/home,
// resolved when the root is made canonical) would escape them. This finds
// such roots by the folders' identity on disk: the file system (device) and
// the folder's place in it (the mount's source folder joined with the path
// below the mount), confirmed by device and inode where a path is derived.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protect/mount_table.h"

namespace brevane::protect {

// A protected folder, or a folder below one, that shows at another path.
struct Alias {
  std::string folder;  // in home form, e.g. /home/ann/Documents/Projects
  std::string at;      // the same folder under the root's name
  bool operator==(const Alias&) const = default;
};

// The aliases that matter for a scan of root (absolute): those the root is
// inside (at == root; folder is the root's home form) and those inside the
// root (at below root). Folders reached by their own name are left to the
// text rules and not listed. Existing protected folders only; nothing for
// an empty home or a root that cannot be resolved.
std::vector<Alias> FindAliases(std::string_view home, const std::string& root,
                               const std::vector<Mount>& mounts);

// FindAliases with the current mount table.
std::vector<Alias> FindAliases(std::string_view home, const std::string& root);

}  // namespace brevane::protect
