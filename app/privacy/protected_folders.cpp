/*
 * Finds from a path's text which protected or cloud folder holds it, and from that whether the app
 * may look at it. mayLook relies on holding, which cleans the path before it searches the tables.
 */
#include "app/privacy/protected_folders.h"

#include "agent/paths.h"
#include "protect/tables.h"

namespace brevane::kit::ProtectedFolders {
namespace {

// The label of the first entry whose folder holds the cleaned path.
std::optional<std::string> Inside(std::span<const std::string_view> table,
                                  std::string_view path,
                                  std::string_view home) {
  for (std::string_view entry : table) {
    // The closing slash keeps out the folder itself and names that only begin alike, such as
    // Desktop2/x for Desktop.
    std::string prefix = std::string(home) + "/" + std::string(entry) + "/";
    if (path.starts_with(prefix)) return "~/" + std::string(entry);
  }
  return std::nullopt;
}

}  // namespace

std::span<const std::string_view> tcc() { return protect::kTCC; }
std::span<const std::string_view> cloud() { return protect::kCloud; }

std::optional<Holding> holding(std::string_view path, std::string_view home) {
  // The match is on text, so x/../Desktop/a has to be resolved first.
  const std::string clean = agent::CleanPath(agent::ExpandHome(path, home));
  if (auto label = Inside(tcc(), clean, home)) return Holding{*label, false};
  if (auto label = Inside(cloud(), clean, home)) return Holding{*label, true};
  return std::nullopt;
}

bool mayLook(std::string_view path, bool fullDiskAccess, const Labels& allowed,
             std::string_view home) {
  const std::optional<Holding> held = holding(path, home);
  if (!held) return true;
  // Comes before the grants, so neither Full Disk Access nor an allowed label opens a cloud
  // folder.
  if (held->cloud) return false;
  return fullDiskAccess || allowed.contains(held->label);
}

}  // namespace brevane::kit::ProtectedFolders
