/*
 * Finds protected folders that a scan root reaches under a different path. Root and folders are
 * resolved and turned into places, a device plus a path inside that file system, and two places on
 * one device are compared as paths. Each folder is checked first against the root's own place,
 * then against the mounts below the root. Results are spelled with the root as the caller gave it,
 * not as resolved, and a root or folder that cannot be resolved adds nothing.
 */
#include "protect/aliases.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "agent/paths.h"
#include "protect/folders.h"

namespace brevane::protect {
namespace {

using agent::JoinPath;

std::optional<std::string> RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// A resolved folder's file system and its path inside that file system.
struct Place {
  dev_t dev = 0;
  std::string fs_path;
};

// The topmost mount holding a resolved path decides its place. Without a
// mount table, the device of the path and the path itself stand in.
std::optional<Place> PlaceOf(const std::string& resolved,
                             const std::vector<Mount>& mounts) {
  const Mount* best = nullptr;
  for (const Mount& m : mounts) {
    if (!Within(resolved, m.mount_point)) continue;
    // Every candidate holds the path, so the longest mount point is the innermost; on equal length
    // the later entry wins.
    if (best == nullptr || m.mount_point.size() >= best->mount_point.size()) {
      best = &m;
    }
  }
  if (best == nullptr) {
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0) return std::nullopt;
    return Place{st.st_dev, resolved};
  }
  return Place{best->dev,
               JoinPath(best->root, RelativeTo(resolved, best->mount_point))};
}

// lstat does not follow a link at the end of the path, so a symbolic link to the folder does not
// count as the folder.
bool SameFolder(const std::string& a, const struct stat& b) {
  struct stat st {};
  return ::lstat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_dev == b.st_dev && st.st_ino == b.st_ino;
}

void AddOnce(std::vector<Alias>& out, Alias alias) {
  if (std::ranges::find(out, alias) == out.end()) {
    out.push_back(std::move(alias));
  }
}

}  // namespace

std::vector<Alias> FindAliases(std::string_view home, const std::string& root,
                               const std::vector<Mount>& mounts) {
  std::vector<Alias> out;
  if (home.empty()) return out;
  const std::optional<std::string> resolved_root = RealPath(root);
  if (!resolved_root) return out;
  const std::optional<Place> root_place = PlaceOf(*resolved_root, mounts);
  if (!root_place) return out;

  // Mounts below the root can show a protected folder under a new name.
  std::vector<const Mount*> inner;
  for (const Mount& m : mounts) {
    if (m.mount_point != *resolved_root &&
        Within(m.mount_point, *resolved_root)) {
      inner.push_back(&m);
    }
  }

  for (const std::string& folder : Dirs(home)) {
    struct stat st {};
    // A protected folder that is itself a link is skipped; links in its parents are resolved
    // below.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const std::optional<std::string> resolved = RealPath(folder);
    if (!resolved) continue;
    const std::optional<Place> place = PlaceOf(*resolved, mounts);
    if (!place) continue;

    if (place->dev == root_place->dev) {
      // With /home/ann/Documents on the file system at "/" and bind mounted at /mnt/docs, the root
      // /mnt/docs/Projects has the place /home/ann/Documents/Projects and is listed under that
      // name.
      if (Within(root_place->fs_path, place->fs_path)) {
        // The root itself lies in the protected folder.
        if (!Within(root, folder)) {
          AddOnce(out, {JoinPath(folder, RelativeTo(root_place->fs_path,
                                                    place->fs_path)),
                        agent::CleanPath(root)});
        }
      } else if (Within(place->fs_path, root_place->fs_path)) {
        std::string at =
            JoinPath(root, RelativeTo(place->fs_path, root_place->fs_path));
        // Another mount may cover the derived path, so it is listed only if the disk shows the
        // same folder there.
        if (at != folder && SameFolder(at, st)) AddOnce(out, {folder, at});
      }
    }

    for (const Mount* m : inner) {
      if (m->dev != place->dev) continue;
      const std::string mount_at =
          JoinPath(root, RelativeTo(m->mount_point, *resolved_root));
      // A mount whose source is /home, placed at /srv/h, shows /home/ann/Documents as
      // /srv/h/ann/Documents.
      if (Within(place->fs_path, m->root)) {
        std::string at =
            JoinPath(mount_at, RelativeTo(place->fs_path, m->root));
        if (at != folder && SameFolder(at, st)) AddOnce(out, {folder, at});
      } else if (Within(m->root, place->fs_path)) {
        // The whole mount shows a folder inside the protected one.
        AddOnce(out, {JoinPath(folder, RelativeTo(m->root, place->fs_path)),
                      mount_at});
      }
    }
  }
  return out;
}

std::vector<Alias> FindAliases(std::string_view home, const std::string& root) {
  return FindAliases(home, root, ReadMountTable());
}

}  // namespace brevane::protect
