// The privacy object of the serve protocol's status reply: one row per
// protected or cloud folder of the user that exists, with its measured or
// last-known size and whether the newest indexes measured it, left it out
// or do not cover it, plus the counts the app needs to ask for Full Disk
// Access.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cli/time.h"
#include "covering/indexes.h"

namespace brevane::status {

struct Measured {
  std::uint64_t bytes = 0;
  cli::Time at{};  // the measuring index's creation time
  bool found = false;
};

// What the deepest open index holding the path measured of it: nothing
// when it does not hold the path, the path is missing, or the folder or
// one above it was not read.
Measured measuredIn(const covering::Indexes& indexes, std::string_view path);

// The privacy object (keys sorted). Never fails.
nlohmann::json privacyDoc(const covering::Indexes& indexes,
                          const std::string& store_dir, bool full_disk_access,
                          bool full_disk_access_known);

// privacyDoc with the user's home folder given (empty when unknown).
nlohmann::json privacyDocFor(const covering::Indexes& indexes,
                             const std::string& store_dir,
                             const std::string& home, bool full_disk_access,
                             bool full_disk_access_known);

}  // namespace brevane::status
