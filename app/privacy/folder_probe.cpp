/*
 * Tries to open a directory and sorts a failure by errno into refused or failed.
 */
#include "app/privacy/folder_probe.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace brevane::kit {

FolderOpening OpenFolderOnce(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir != nullptr) {
    ::closedir(dir);
    return {};
  }
  // Copied at once, since building the text below may change errno.
  const int error = errno;
  const bool refused = error == EACCES || error == EPERM;
  return {refused ? FolderOpening::Outcome::refused
                  : FolderOpening::Outcome::failed,
          path + ": " + std::strerror(error)};
}

}  // namespace brevane::kit
