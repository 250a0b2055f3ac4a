/*
 * Makes, lists and removes store directories through direct system calls, turning errno into an
 * error that names the path. MakeDirs climbs to the nearest existing parent by recursion and
 * creates folders on the way back down. RemoveTree is the exception: it drops its error, so
 * callers cannot learn of a partial removal.
 */
#include "store/dirs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "files/temp_file.h"

namespace brevane::store {

Status MakeDirs(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  int err = errno;
  if (err == EEXIST) {
    // EEXIST does not say what is there: an existing directory counts as success, while a plain
    // file gives ENOTDIR.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return FailErrno(ENOTDIR, "mkdir " + path);
  }
  if (err != ENOENT) return FailErrno(err, "mkdir " + path);
  std::string parent = files::DirName(path);
  // Ends the recursion where no shorter parent is left to make.
  if (parent == path || parent == "." || parent == "/") {
    return FailErrno(err, "mkdir " + path);
  }
  if (auto made = MakeDirs(parent); !made) return made;
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return FailErrno(errno, "mkdir " + path);
}

Result<std::vector<std::string>> ReadDirNames(const std::string& path) {
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(::opendir(path.c_str()));
  if (!dir) return FailErrno(errno, "open " + path);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure, so only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    struct dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return FailErrno(errno, "read " + path);
      break;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  std::ranges::sort(names);
  return names;
}

Status RemovePath(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  int err = errno;
  // Systems differ in the errno unlink gives for a directory, so both lead to rmdir.
  if (err == EISDIR || err == EPERM) {
    if (::rmdir(path.c_str()) == 0) return {};
    // ENOTDIR means path was no directory after all, so unlink's own error is the one worth
    // reporting.
    if (errno != ENOTDIR) err = errno;
  }
  return FailErrno(err, "remove " + path);
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace brevane::store
