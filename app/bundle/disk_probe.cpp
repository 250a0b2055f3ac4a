/*
 * A path that cannot be examined, whether missing or behind an unreadable folder, answers false in
 * both checks.
 */
#include "app/bundle/disk_probe.h"

#include <sys/stat.h>

namespace brevane::model {

bool ExistsAt(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool FolderAt(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace brevane::model
