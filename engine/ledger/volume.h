// The file-system facts of one path: which mount holds it, its type and
// its space. On this platform the space comes from statvfs and the mount
// point and type from the process's mount table.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::ledger {

struct Volume {
  std::string Path;             // the path asked about
  std::string Mount;            // the mount point of the file system holding it
  std::string FSType;           // such as "apfs", "ext4", "xfs"
  std::uint64_t Capacity = 0;   // total blocks x block size
  std::uint64_t Free = 0;       // free blocks x block size
  std::uint64_t Avail = 0;      // blocks available to the user x block size
  std::uint64_t FilesUsed = 0;  // file nodes in use
};

// One statvfs of the path, with its mount found in /proc/self/mountinfo.
// Fails with the statvfs error, or when the mount table cannot be read.
Result<Volume> Statfs(const std::string& path);

// Keys are the field names.
void to_json(nlohmann::ordered_json& out, const Volume& v);

}  // namespace brevane::ledger
