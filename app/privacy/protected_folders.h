// The home folder's folders the system keeps private (a process that opens
// one without Full Disk Access makes the system ask the user) and the
// cloud-storage folders (listing one could download files): the engine's
// own tables, and the rule that says whether the app may look at a path,
// check that it exists or stat it, without opening such a folder.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/records/privacy_doc.h"

namespace brevane::kit::ProtectedFolders {

// Home-relative folders, in the order every rule walks them.
std::span<const std::string_view> tcc();
std::span<const std::string_view> cloud();

struct Holding {
  std::string label;  // "~/" and the table's entry
  bool cloud = false;
  friend bool operator==(const Holding&, const Holding&) = default;
};

// The protected or cloud folder that holds the path: the tcc entries
// first, then the cloud ones. Only paths inside a folder are held, never
// the folder itself: checking that it exists asks no one. The path is
// cleaned first ("~" is home, "." and empty components dropped, ".."
// resolved, no trailing slash); home is given without a trailing slash.
std::optional<Holding> holding(std::string_view path, std::string_view home);

// Whether the app may touch the path without making the system ask: any
// path no folder holds; never a path in a cloud folder; in a protected
// folder, with Full Disk Access or when its label is allowed.
bool mayLook(std::string_view path, bool fullDiskAccess, const Labels& allowed,
             std::string_view home);

}  // namespace brevane::kit::ProtectedFolders
