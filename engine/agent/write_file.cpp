/*
 * Replaces a file through a temporary one in the same folder, synced before it is published so
 * that a crash cannot leave the new name pointing at data never written.
 */
#include "agent/write_file.h"

#include "files/temp_file.h"

namespace brevane::agent {

Status WriteFileAtomic(const std::string& path, std::string_view data,
                       int mode) {
  const std::string dir = files::DirName(path);
  const std::string base = path.substr(path.find_last_of('/') + 1);
  auto tmp = files::TempFile::Create(dir, "." + base + "-", 0600);
  if (!tmp) return std::unexpected(tmp.error());
  if (Status s = tmp->WriteAll(data); !s) return s;
  if (Status s = tmp->Sync(); !s) return s;
  return tmp->Publish(path, mode);
}

}  // namespace brevane::agent
