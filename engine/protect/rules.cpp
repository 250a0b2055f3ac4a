/*
 * Decides by path text what a scan leaves out and whether it may start at all. Excludes builds its
 * list from the tables and the allow list, while Refused goes through RefusedAs, which finds the
 * holding folder and picks the message. Without Full Disk Access both keep media libraries closed
 * inside an allowed folder.
 */
#include "protect/rules.h"

#include <algorithm>

#include "agent/paths.h"
#include "protect/folders.h"
#include "protect/guarded.h"
#include "protect/tables.h"

namespace brevane::protect {
namespace {

bool Allowed(const std::vector<std::string>& allow, const std::string& dir) {
  // Only the entry is cleaned, so dir must already be in clean form: "/h/Pictures/" then matches
  // "/h/Pictures".
  return std::ranges::any_of(allow, [&](const std::string& entry) {
    return agent::CleanPath(entry) == dir;
  });
}

}  // namespace

std::vector<std::string> Excludes(std::string_view home, bool full_disk_access,
                                  bool include_protected,
                                  const std::vector<std::string>& allow) {
  std::vector<std::string> out;
  if (include_protected || home.empty()) return out;
  if (!full_disk_access) {
    const GuardedTables guarded = Guarded();
    for (std::string_view rel : guarded.TCC) {
      std::string dir = agent::JoinPath(home, rel);
      if (!Allowed(allow, dir)) out.push_back(std::move(dir));
    }
    // The allow list is not consulted here: an allow entry cannot open a kVault folder.
    for (std::string_view rel : guarded.Vault) {
      out.push_back(agent::JoinPath(home, rel));
    }
    // A folder that is not allowed already covers its libraries with its own entry above.
    for (std::string& media : MediaIn(home, allow)) {
      out.push_back(std::move(media));
    }
  }
  for (std::string_view rel : kCloud) {
    out.push_back(agent::JoinPath(home, rel));
  }
  return out;
}

std::string RefusedAs(std::string_view home, std::string_view path,
                      std::string_view shown, bool full_disk_access,
                      bool include_protected,
                      const std::vector<std::string>& allow) {
  FolderMatch match = Folder(home, path);
  if (match.folder.empty() || include_protected) return "";
  // This must come before the allow check, or allowing /h/Pictures would also open the photo
  // library in it.
  if (!match.cloud && !full_disk_access && InMedia(home, path)) {
    return std::string(shown) +
           " is in a media library (Photos, Music or TV): it needs Full Disk "
           "Access (without it macOS would ask for permission)";
  }
  if (!match.cloud && IsTCC(home, match.folder) &&
      Allowed(allow, match.folder)) {
    return "";
  }
  // Full Disk Access is not looked at here, since it does not prevent downloads.
  if (match.cloud) {
    return match.folder +
           " is a cloud folder: scanning it could download files";
  }
  if (!full_disk_access) {
    return match.folder +
           " is privacy-protected: it needs Full Disk Access (without it "
           "macOS would ask for permission)";
  }
  return "";
}

std::string Refused(std::string_view home, std::string_view path,
                    bool full_disk_access, bool include_protected,
                    const std::vector<std::string>& allow) {
  return RefusedAs(home, path, path, full_disk_access, include_protected,
                   allow);
}

}  // namespace brevane::protect
