// The roots of the store that lie on the Data volume, as the disk ledger
// counts them: the merged entries of the report commands' open indexes
// whose volume is the cached Data volume (every entry when that volume is
// unknown, or when an index recorded no volume). The server's disk history
// lists its stops over these roots.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::covering {

// A root whose newest index lies on the Data volume, and that index's
// creation time (ns since the epoch).
struct DataRoot {
  std::string Root;
  std::int64_t Created = 0;
};

// A UUID as the system prints it turned into the 32 lower-case hex digits
// an index records: dashes removed, lower case.
std::string uuidHex(std::string_view text);

// Whether an index's volume counts as the Data volume data_uuid names.
bool onDataVolume(const std::string& data_uuid,
                  const std::array<std::uint8_t, 16>& volume);

// The roots for the index directory (<store>/index); fails when an index
// or a counted root directory cannot be read.
Result<std::vector<DataRoot>> dataVolumeRoots(const std::string& index_dir);

}  // namespace brevane::covering
