/*
 * Loads and saves a list of entries as JSON in the folder of an index. Read and Write both get the
 * path from Sidecar, so indexes in one folder share one file. An empty list is stored as no file
 * at all, which Read turns back into an empty list.
 */
#include "carry/carried.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/own_file.h"
#include "files/temp_file.h"

namespace brevane::carry {

std::string Sidecar(const std::string& index_path) {
  return files::DirName(index_path) + "/carried.json";
}

Result<std::vector<Entry>> Read(const std::string& index_path) {
  const std::string path = Sidecar(index_path);
  auto text = files::ReadFile(path, kMaxEntriesFileBytes);
  if (!text) {
    if (text.error().sys_errno() == ENOENT) return std::vector<Entry>{};
    return std::unexpected(text.error());
  }
  auto entries = DecodeEntries(*text);
  if (!entries) return std::unexpected(entries.error().Wrap(path));
  return entries;
}

Status Write(const std::string& index_path, const std::vector<Entry>& entries) {
  const std::string path = Sidecar(index_path);
  if (entries.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return FailErrno(errno, "remove " + path);
    }
    return {};
  }
  const std::string tmp = path + ".tmp";
  const std::string text = EncodeEntries(entries);
  auto opened = files::OpenOwnFile(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  Status st = files::WriteFd(fd, text.data(), text.size());
  // Syncing before the rename keeps the final name from pointing at data that has not reached the
  // disk.
  if (st && ::fsync(fd) != 0) st = FailErrno(errno, "sync " + tmp);
  // The mode given to open counts for a new file only; a leftover temporary file would keep its
  // old bits.
  if (st && ::fchmod(fd, 0600) != 0) st = FailErrno(errno, "chmod " + tmp);
  // The descriptor is closed even after a failure, but the earlier error is the one returned.
  if (::close(fd) != 0 && st) st = FailErrno(errno, "close " + tmp);
  if (st && ::rename(tmp.c_str(), path.c_str()) != 0) {
    st = FailErrno(errno, "rename " + tmp);
  }
  if (!st) ::unlink(tmp.c_str());
  return st;
}

}  // namespace brevane::carry
